#include "companion/core/FrameReport.h"
#include "companion/core/FrameTree.h"
#include "companion/core/LinkWriter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace anchortrawler::companion;

namespace {

// Every byte of a JSON line is printable UTF-8: control characters and lone surrogates are escaped.
void checkJsonLines(const std::string &out) {
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F)
            std::abort();
        // A lone surrogate written raw would be ED A0..BF.
        if (byte == 0xED && i + 1 < out.size() && static_cast<unsigned char>(out[i + 1]) >= 0xA0)
            std::abort();
    }
}

} // namespace

// The input is UTF-16 little-endian: the frames' reports arrive as the engine's UTF-16 text, lone
// surrogates and all.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::u16string report;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        report += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    try {
        FrameTree tree;
        tree.add(decodeFrameReport(report));
        DumpedPage page;
        page.page = report.substr(0, 16);
        page.links = tree.links();
        checkJsonLines(writePage(page, OutputFormat::Json));
        writePage(page, OutputFormat::Lines);
    } catch (const FrameReportError &) {
    }
    return 0;
}
