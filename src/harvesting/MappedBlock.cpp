/*
 * Obtains a private anonymous mapping for each block and unmaps it when its one owner is destroyed
 * or assigned over.
 */
#include "harvesting/MappedBlock.h"

#include <new>
#include <sys/mman.h>
#include <utility>

namespace anchortrawler::harvesting {

MappedBlock::MappedBlock(std::size_t bytes)
    : m_size(bytes) {
    void *mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<unsigned char *>(mapped);
}

MappedBlock::~MappedBlock() {
    release();
}

// The source is left with a null pointer, so its destructor unmaps nothing.
MappedBlock::MappedBlock(MappedBlock &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0)) {}

MappedBlock &MappedBlock::operator=(MappedBlock &&other) noexcept {
    // Without this test, assigning a block to itself would unmap the memory it is about to keep.
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void MappedBlock::release() noexcept {
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
}

} // namespace anchortrawler::harvesting
