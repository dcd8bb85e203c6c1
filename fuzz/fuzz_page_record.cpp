#include "automation/AutomationError.h"
#include "harvesting/LinkGathering.h"
#include "pagemodel/PageObjects.h"
#include "pagemodel/PageRecordDecoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace anchortrawler;
using automation::AutomationError;
using automation::AutomationValue;

namespace {

// Each byte is one code unit, so the seeds stay readable JSON; 0xFF followed by two bytes gives any
// code unit (surrogates and NUL included).
std::u16string codeUnits(const std::uint8_t *data, std::size_t size) {
    std::u16string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            text.push_back(static_cast<char16_t>((data[i + 1] << 8) | data[i + 2]));
            i += 2;
        } else {
            text.push_back(static_cast<char16_t>(data[i]));
        }
    }
    return text;
}

template <typename Walk> void walkQuietly(Walk walk) {
    try {
        walk();
    } catch (const AutomationError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::shared_ptr<const pagemodel::PageRecord> record;
    try {
        record =
            std::make_shared<const pagemodel::PageRecord>(pagemodel::decodePageRecord(codeUnits(data, size)));
    } catch (const pagemodel::PageRecordError &) {
        return 0;
    }
    const pagemodel::PageRecordSource source = [record] { return record; };
    const AutomationValue browser = AutomationValue::object(pagemodel::makeBrowserObject(source));

    harvesting::Lines lines;
    walkQuietly([&] { harvesting::gatherPageLinks(browser, lines); });
    walkQuietly([&] {
        harvesting::GatherDocumentLinks(AutomationValue::object(pagemodel::makeTopDocument(source)), lines);
    });
    if (record->top) {
        walkQuietly([&] {
            harvesting::GatherDocumentLinks(
                AutomationValue::object(pagemodel::makeDocumentObject(record, *record->top)), lines);
        });
    }
    harvesting::readNavigationCaptions(browser);
    return 0;
}
