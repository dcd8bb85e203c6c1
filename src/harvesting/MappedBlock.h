#pragma once

#include <cstddef>

namespace anchortrawler::harvesting {

// A block of memory in a mapping of its own, outside the heap, given back to the system when the
// block goes. For what lives long beside short-lived megabytes (the link list's blocks beside a
// read's reply and record): inside the heap such a block would sit among the freed pieces of each
// read, and glibc could give back neither the pages below it nor, once its threshold has risen, keep
// the next read's buffers apart from it. Its pages are touched only as they are written.
class MappedBlock {
public:
    // Throws std::bad_alloc when the system has no room for it.
    explicit MappedBlock(std::size_t bytes);
    ~MappedBlock();
    MappedBlock(MappedBlock &&other) noexcept;
    MappedBlock &operator=(MappedBlock &&other) noexcept;
    MappedBlock(const MappedBlock &) = delete;
    MappedBlock &operator=(const MappedBlock &) = delete;

    unsigned char *data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    void release() noexcept;

    unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace anchortrawler::harvesting
