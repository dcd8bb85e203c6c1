#include "companion/core/FrameReport.h"

namespace anchortrawler::companion {

namespace {

// No field is longer than a JavaScript string can be.
constexpr std::size_t kLongestField = std::size_t(1) << 30;

FramePath parsePath(std::u16string_view text) {
    FramePath path;
    if (text.empty())
        return path;
    long long index = -1;
    for (char16_t c : text) {
        if (c == u'.') {
            if (index < 0)
                throw FrameReportError("an empty index in a frame path");
            path.push_back(static_cast<int>(index));
            index = -1;
        } else if (c >= u'0' && c <= u'9') {
            index = (index < 0 ? 0 : index * 10) + (c - u'0');
            if (index > 0x7FFFFFFF)
                throw FrameReportError("a frame index out of range");
        } else {
            throw FrameReportError("a frame path that is no list of indexes");
        }
    }
    if (index < 0)
        throw FrameReportError("an empty index in a frame path");
    path.push_back(static_cast<int>(index));
    return path;
}

std::size_t parseCount(std::u16string_view text) {
    if (text.empty() || text.size() > 10)
        throw FrameReportError("a count that is no number");
    std::size_t count = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            throw FrameReportError("a count that is no number");
        count = count * 10 + static_cast<std::size_t>(c - u'0');
    }
    return count;
}

LinkDetails readDetails(std::u16string_view report, std::size_t &at) {
    LinkDetails details;
    std::u16string text(readReportField(report, at));
    details.tag = std::u16string(readReportField(report, at));
    std::u16string rel(readReportField(report, at));
    std::u16string title(readReportField(report, at));
    std::u16string download(readReportField(report, at));
    const std::u16string_view marks = readReportField(report, at);
    const bool media = !marks.empty() && marks.front() == u'm';
    for (char16_t mark : media ? marks.substr(1) : marks) {
        if (mark == u'd' && !media)
            details.download = std::move(download);
        else if (mark == u'a' && media)
            details.alt = text;
        else if (mark == u'w' && media)
            details.descriptor = title;
        else if (mark == u's')
            details.inShadowTree = true;
        else
            throw FrameReportError("a link's marks are unknown");
    }
    if (!media) {
        details.text = std::move(text);
        details.rel = std::move(rel);
        details.title = std::move(title);
    } else if (rel.empty()) {
        throw FrameReportError("a media address without its attribute");
    } else {
        details.attribute = std::move(rel);
    }
    return details;
}

} // namespace

std::u16string_view readReportField(std::u16string_view report, std::size_t &at) {
    std::size_t length = 0;
    std::size_t digits = 0;
    while (at < report.size() && report[at] >= u'0' && report[at] <= u'9') {
        length = length * 10 + static_cast<std::size_t>(report[at] - u'0');
        if (length > kLongestField)
            throw FrameReportError("a field longer than any string");
        ++at;
        ++digits;
    }
    if (digits == 0 || at >= report.size() || report[at] != u':')
        throw FrameReportError("a field without its length");
    ++at;
    if (length > report.size() - at)
        throw FrameReportError("a field cut short");
    const std::u16string_view field = report.substr(at, length);
    at += length;
    return field;
}

std::vector<FrameEntry> decodeFrameReport(std::u16string_view report) {
    std::vector<FrameEntry> entries;
    std::size_t at = 0;
    while (at < report.size()) {
        const std::u16string_view kind = readReportField(report, at);
        FrameEntry entry;
        entry.path = parsePath(readReportField(report, at));
        if (kind == u"R") {
            entry.readsItself = true;
        } else if (kind == u"U") {
            entry.unloadedFrames = parseCount(readReportField(report, at));
            if (entry.unloadedFrames == 0)
                throw FrameReportError("no frame counted as not loaded");
        } else if (kind == u"D" || kind == u"T") {
            const bool detailed = kind == u"T";
            entry.url = std::u16string(readReportField(report, at));
            const std::size_t count = parseCount(readReportField(report, at));
            // Each field takes at least two code units, so a count beyond that is a lie.
            const std::size_t fieldsPerLink = detailed ? 7 : 1;
            if (count > (report.size() - at) / (2 * fieldsPerLink))
                throw FrameReportError("more links counted than the report holds");
            entry.links.reserve(count);
            if (detailed)
                entry.details.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                entry.links.emplace_back(readReportField(report, at));
                if (detailed)
                    entry.details.push_back(readDetails(report, at));
            }
        } else {
            throw FrameReportError("an entry of unknown kind");
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace anchortrawler::companion
