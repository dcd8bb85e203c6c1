#pragma once

#include "companion/core/DumpedPage.h"
#include "harvesting/RunHeader.h"
#include "pagemodel/PageObjects.h"

#include <functional>
#include <string>
#include <vector>

namespace anchortrawler::companion {

class FrameTree;

// Which of the window's runs gathers a page, and whether its block starts with the run's header.
struct GatheringChoice {
    bool frameWalk = false; // the frame-aware run, whose links keep the frames they came from
    bool header = false;
    bool linkDetails = false; // each link gets the details its record holds for it
};

// What a page gave, as both engines hand it to the run: its block's content, and the lines for
// stderr that are no failure (UTF-8).
struct GatheredPage {
    DumpedPage page;
    std::vector<std::string> notices;
};

// The window's gathering run over a page's record, without a window. Every run starts with its
// header line; the lines after it are the page's links, each in the top document or, after the
// frame walk, in the frame it came from. A walk that ended at a frame it may not read says so.
// `address` is asked once the run is over, for the page as it then stands.
GatheredPage gatherRecord(const GatheringChoice &choice, pagemodel::PageRecordSource source,
                          std::function<bool()> hasDocument, const harvesting::DateTimeFormats &formats,
                          const std::function<std::u16string()> &address);

// Every frame's read of itself put together: the tree's links in pre-order, the header line of now
// when asked for, a line for each frame that did not answer, and one for the frames the engine did
// not load.
GatheredPage gatherFrameTree(const FrameTree &tree, bool header, const harvesting::DateTimeFormats &formats,
                             std::u16string address);

// Gives each link of the window's frame walk the address of its frame, from a read of the frames
// that the walk could enter; a frame the tree does not hold leaves it empty.
void addFrameAddresses(std::vector<DumpedLink> &links, const FrameTree &tree);

} // namespace anchortrawler::companion
