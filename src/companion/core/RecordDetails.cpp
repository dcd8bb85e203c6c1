#include "companion/core/RecordDetails.h"

#include <map>

namespace anchortrawler::companion {

namespace {

const pagemodel::DocumentRecord *documentAt(const pagemodel::PageRecord &record, const FramePath &path) {
    const pagemodel::DocumentRecord *document = record.top.get();
    for (int index : path) {
        if (!document || index < 0)
            return nullptr;
        const auto *frames = std::get_if<std::vector<pagemodel::FrameRecord>>(&document->frames.content);
        if (!frames || static_cast<std::size_t>(index) >= frames->size())
            return nullptr;
        const auto *child = std::get_if<std::unique_ptr<pagemodel::DocumentRecord>>(
            &(*frames)[static_cast<std::size_t>(index)].document);
        document = child ? child->get() : nullptr;
    }
    return document;
}

std::u16string owned(std::u16string_view text) {
    return std::u16string(text);
}

LinkDetails ownedDetails(const pagemodel::LinkDetailsRecord &record) {
    LinkDetails details;
    details.text = owned(record.text);
    details.tag = owned(record.tag);
    details.rel = owned(record.rel);
    details.title = owned(record.title);
    details.inShadowTree = record.inShadowTree;
    if (record.download)
        details.download = owned(*record.download);
    details.attribute = owned(record.attribute);
    if (record.descriptor)
        details.descriptor = owned(*record.descriptor);
    if (record.alt)
        details.alt = owned(*record.alt);
    return details;
}

} // namespace

void addRecordDetails(std::vector<DumpedLink> &links, const pagemodel::PageRecord &record) {
    std::map<FramePath, std::size_t> nextIndex;
    for (DumpedLink &link : links) {
        const std::size_t index = nextIndex[link.frame]++;
        const pagemodel::DocumentRecord *document = documentAt(record, link.frame);
        if (document && index < document->details.size())
            link.details = ownedDetails(document->details[index]);
    }
}

} // namespace anchortrawler::companion
