#include "harvesting/LinkGathering.h"

#include "automation/AutomationError.h"
#include "automation/ValueText.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace anchortrawler::harvesting {

namespace {

constexpr std::int64_t kLinesReservedAtMost = std::int64_t(1) << 20;

using automation::AutomationError;
using automation::AutomationValue;
using automation::countToText;
using automation::lastIndexOf;
using automation::valueToText;

// The one argument of "Item", made once for a loop and set to each index in turn.
class IndexArgument {
public:
    const std::vector<AutomationValue> &at(std::int64_t index) {
        m_arguments.front() = AutomationValue::integer(index);
        return m_arguments;
    }

private:
    std::vector<AutomationValue> m_arguments{AutomationValue::integer(0)};
};

bool isBodyTag(const AutomationValue &tagName) {
    // A tag name that is no value at all cannot equal "BODY"; anything else compares as text.
    if (tagName.isEmpty() || tagName.isNull())
        return false;
    if (tagName.kind() == AutomationValue::Kind::Text)
        return tagName.asText() == u"BODY";
    return valueToText(tagName) == u"BODY";
}

void gatherDocumentLinksAt(const AutomationValue &document, Lines &lines, int depth) {
    if (document.isEmpty())
        return;
    // The page model is a finite tree; a fake or broken model that nests forever must not take the
    // stack with it, so such a walk fails like any failing call.
    if (depth > kMaxFrameNesting)
        throw AutomationError("frames nested too deep");

    const AutomationValue body = document.get(u"body");
    const AutomationValue tagName = body.get(u"tagName");
    if (isBodyTag(tagName)) {
        const AutomationValue links = document.get(u"links");
        const std::int32_t lastLink = lastIndexOf(links.get(u"Length"));
        IndexArgument item;
        for (std::int64_t index = 0; index <= lastLink; ++index)
            lines.push_back(valueToText(links.call(u"item", item.at(index)).get(u"href")));
    }

    const AutomationValue frames = document.get(u"Frames");
    const std::int32_t lastFrame = lastIndexOf(frames.get(u"length"));
    IndexArgument item;
    for (std::int64_t index = 0; index <= lastFrame; ++index)
        gatherDocumentLinksAt(frames.call(u"Item", item.at(index)).get(u"Document"), lines, depth + 1);
}

std::u16string linkCountText(const AutomationValue &browserObject) {
    return countToText(browserObject.get(u"Document").get(u"links").get(u"Length"));
}

} // namespace

void gatherPageLinks(const AutomationValue &browserObject, Lines &lines) {
    const std::int32_t lastLink = lastIndexOf(browserObject.get(u"Document").get(u"links").get(u"Length"));
    // Room for the lines in one go rather than by doubling, which on a big page copies and frees
    // megabytes; a model whose count is far beyond its links gets no more than this.
    lines.reserve(lines.size() +
                  static_cast<std::size_t>(std::clamp<std::int64_t>(lastLink + 1, 0, kLinesReservedAtMost)));
    IndexArgument item;
    for (std::int64_t index = 0; index <= lastLink; ++index)
        lines.push_back(
            valueToText(browserObject.get(u"Document").get(u"Links").call(u"Item", item.at(index))));
}

void GatherDocumentLinks(AutomationValue document, Lines &lines) {
    gatherDocumentLinksAt(document, lines, 0);
}

NavigationCaptions readNavigationCaptions(const AutomationValue &browserObject) {
    NavigationCaptions captions;
    try {
        captions.getLinks = u"Получить ссылки (" + linkCountText(browserObject) + u")";
    } catch (const std::exception &) {
    }
    try {
        std::u16string links = linkCountText(browserObject);
        const std::u16string frames =
            countToText(browserObject.get(u"Document").get(u"frames").get(u"Length"));
        captions.getFrameLinks =
            u"Получить ссылки (" + std::move(links) + u") со страницы с фреймами (" + frames + u")";
    } catch (const std::exception &) {
    }
    return captions;
}

} // namespace anchortrawler::harvesting
