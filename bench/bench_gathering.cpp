// Prints what the click's own steps cost over a page of many links, without the engine: the decode of
// the renderer's reply, the two gathering walks over the late-bound page model, the append to the
// link list; each as the median of several rounds, with the heap blocks it asked for.
#include "automation/AutomationValue.h"
#include "harvesting/LinkGathering.h"
#include "harvesting/LinkList.h"
#include "pagemodel/PageObjects.h"
#include "pagemodel/PageRecordDecoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<std::uint64_t> g_allocations{0};

} // namespace

// Counted so that a step's heap blocks per link can be printed beside its time.
void *operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void *block) noexcept {
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept {
    std::free(block);
}

namespace {

using namespace anchortrawler;
using Clock = std::chrono::steady_clock;

// The reply the window's read gives for the benchmark's links-N page.
std::u16string pageReply(int links) {
    std::u16string json = uR"({"v":1,"top":{"body":{"tagName":"BODY"},"links":[)";
    json.reserve(static_cast<std::size_t>(links) * 40 + 100);
    for (int i = 0; i < links; ++i) {
        const std::string link = (i ? ",\"" : "\"") + std::string("http://example.test/p") +
                                 std::to_string(i) + "?q=" + std::to_string(i) + "\"";
        json.append(link.begin(), link.end());
    }
    json += uR"(],"frames":[]}})";
    return json;
}

struct Step {
    const char *name;
    std::vector<double> ms;
    std::uint64_t allocations = 0;
};

template <typename Body> void timed(Step &step, Body body) {
    const std::uint64_t before = g_allocations.load(std::memory_order_relaxed);
    const auto start = Clock::now();
    body();
    step.ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    step.allocations = g_allocations.load(std::memory_order_relaxed) - before;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    const int links = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    if (links <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: bench_gathering [links [rounds]]\n");
        return 2;
    }
    const auto reply = std::make_shared<const std::u16string>(pageReply(links));
    std::printf("links: %d, reply: %zu characters, rounds: %d\n", links, reply->size(), rounds);

    Step decode{"decode", {}};
    Step page{"page walk", {}};
    Step frames{"frame walk", {}};
    Step append{"list append", {}};
    for (int round = 0; round < rounds; ++round) {
        std::shared_ptr<const pagemodel::PageRecord> record;
        timed(decode, [&] {
            record = std::make_shared<const pagemodel::PageRecord>(
                pagemodel::decodePageRecord(std::u16string_view(*reply), reply));
        });
        const pagemodel::PageRecordSource source = [record] { return record; };
        harvesting::Lines pageLines;
        timed(page, [&] {
            harvesting::gatherPageLinks(
                automation::AutomationValue::object(pagemodel::makeBrowserObject(source)), pageLines);
        });
        harvesting::Lines frameLines;
        timed(frames, [&] {
            harvesting::GatherDocumentLinks(
                automation::AutomationValue::object(pagemodel::makeTopDocument(source)), frameLines);
        });
        if (pageLines.size() != static_cast<std::size_t>(links) || frameLines != pageLines) {
            std::fprintf(stderr, "the walks gathered other lines than the page holds\n");
            return 1;
        }
        harvesting::LinkList list;
        timed(append, [&] { list.append(pageLines); });
        if (list.lineCount() != pageLines.size() || list.line(pageLines.size() - 1) != pageLines.back()) {
            std::fprintf(stderr, "the list does not hold the lines appended\n");
            return 1;
        }
    }
    for (const Step *step : {&decode, &page, &frames, &append})
        std::printf("%-12s %8.2f ms  (%.2f heap blocks a link)\n", step->name, median(step->ms),
                    static_cast<double>(step->allocations) / links);
    return 0;
}
