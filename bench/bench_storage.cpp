// Prints how long the link file of a large list takes to encode and to write.
#include "storage/FileReplacement.h"
#include "storage/TextEncoding.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::u16string benchmarkList(int lines) {
    std::u16string text;
    text.reserve(static_cast<std::size_t>(lines) * 40);
    for (int i = 0; i < lines; ++i) {
        const std::string line =
            "http://example.test/p" + std::to_string(i) + "?q=" + std::to_string(i) + "\r\n";
        text.append(line.begin(), line.end());
    }
    return text;
}

} // namespace

int main(int argc, char **argv) {
    using namespace anchortrawler::storage;
    const int lines = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::u16string text = benchmarkList(lines);
    std::printf("lines: %d, characters: %zu\n", lines, text.size());

    char folder[] = "/tmp/anchortrawler-bench-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) {
        std::perror("bench folder");
        return 1;
    }
    for (const char *codeset : {"UTF-8", "ANSI_X3.4-1968", "CP1251", "ISO-8859-1", "KOI8-R"}) {
        const auto startEncoding = Clock::now();
        const std::string bytes = encodeForCodeset(text, codeset);
        const double encoding = millisecondsSince(startEncoding);
        const auto startWriting = Clock::now();
        replaceFileWhole("links.txt", bytes);
        const double writing = millisecondsSince(startWriting);
        std::printf("%-15s encode %8.1f ms  write %8.1f ms  (%zu bytes)\n", codeset, encoding, writing,
                    bytes.size());
    }
    // One Cyrillic letter per line: every line takes the converter's path.
    std::u16string cyrillic = text;
    for (std::size_t i = 0; i < cyrillic.size(); ++i) {
        if (cyrillic[i] == u'p')
            cyrillic[i] = u'ж';
    }
    const auto startEncoding = Clock::now();
    const std::string bytes = encodeForCodeset(cyrillic, "CP1251");
    std::printf("%-15s encode %8.1f ms  (one Cyrillic letter a line, %zu bytes)\n", "CP1251",
                millisecondsSince(startEncoding), bytes.size());
    unlink("links.txt");
    rmdir(folder);
    return 0;
}
