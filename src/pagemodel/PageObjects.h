#pragma once

#include "automation/AutomationObject.h"
#include "pagemodel/PageRecord.h"

#include <functional>
#include <memory>

namespace anchortrawler::pagemodel {

// Supplies the page record for the current read. It may fetch it from the renderer or return the
// one already fetched for this handler run; it throws automation::AutomationError when the page
// cannot be read (no reply in time, a crashed renderer, a garbled reply).
using PageRecordSource = std::function<std::shared_ptr<const PageRecord>()>;

// The browser's own automation object: its member "Document" gives the top document.
automation::ObjectRef makeBrowserObject(PageRecordSource source);

// The top document, read lazily: the record is asked for on the first late-bound call, which then
// goes to the record's top document. When the record holds no document, every call fails as a call
// on a null reference does.
automation::ObjectRef makeTopDocument(PageRecordSource source);

// A document of a decoded record, with the members "body", "links"/"Links" and "frames"/"Frames".
// The object keeps the record alive.
automation::ObjectRef makeDocumentObject(std::shared_ptr<const PageRecord> record,
                                         const DocumentRecord &document);

} // namespace anchortrawler::pagemodel
