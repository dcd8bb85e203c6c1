#pragma once

#include "automation/AutomationError.h"
#include "pagemodel/PageRecord.h"

#include <memory>
#include <string_view>

namespace anchortrawler::pagemodel {

// Raised for a record that is not in the wire format (PageRecord.h). It is an automation error, so
// a garbled reply fails the late-bound call that needed it like any other failing call.
class PageRecordError : public automation::AutomationError {
public:
    using automation::AutomationError::AutomationError;
};

// Nesting deeper than this many JSON levels is refused rather than recursed into.
inline constexpr int kMaxRecordNesting = 1024;

// Decodes the renderer's reply. The input is the reply's UTF-16 text exactly as received; strings
// keep lone surrogates and NUL characters (JSON \u escapes) unchanged. The record's links are views
// into `json`, which `owner` must keep alive and unchanged: the record holds `owner`.
PageRecord decodePageRecord(std::u16string_view json, std::shared_ptr<const void> owner);

// The same over a copy of `json` that the record holds.
PageRecord decodePageRecord(std::u16string_view json);

} // namespace anchortrawler::pagemodel
