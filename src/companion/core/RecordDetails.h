#pragma once

#include "companion/core/DumpedPage.h"
#include "pagemodel/PageRecord.h"

#include <vector>

namespace anchortrawler::companion {

// Gives each link that the window's runs gathered from `record` the details the record holds for it.
// The runs read each document's links in order, so the n-th link of a frame path is that
// document's n-th; a document without details leaves its links without.
void addRecordDetails(std::vector<DumpedLink> &links, const pagemodel::PageRecord &record);

} // namespace anchortrawler::companion
