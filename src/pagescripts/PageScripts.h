#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace anchortrawler::pagescripts {

// The scripts both engines run in a page, each the text of one function expression from its .js
// file beside this header ("(function (a, b) { ... })"), and each called with its arguments ready
// to run. The engines run them in an isolated world of their own, where the page's scripts can
// neither see nor change them.

// Frames nested deeper than this are reported as unreadable instead of being entered.
inline constexpr int kMaxFrameDepth = 200;

// A regular expression (its source text) that matches only absolute addresses whose href the
// engine gives exactly as written. The reads take those as written instead of resolving them.
std::string_view canonicalAddressPattern();

// What a read takes in beyond the window's: each link's details, the links of shadow trees, and the
// media addresses, in one document order with the links or alone.
struct LinkReach {
    bool details = false;
    bool shadow = false;
    bool media = false;
    bool mediaOnly = false;

    bool any() const { return details || shadow || media; }
    // As the read script takes it.
    int flags() const;
};

// The elements a read that reaches as far as `reach` counts (lower-case tag names): those of links,
// and with the media those that may hold media addresses. The DevTools protocol's search counts the
// same ones.
std::vector<std::string> reachedTagNames(const LinkReach &reach);

// (full, maxDepth, canonicalAddressPattern, linkReach): the page record's wire text of the top
// document and, for a full read, every document below it; only the link and frame counts otherwise.
// The window's read passes no `linkReach` and reads the link collections as they are.
std::string_view pageReadFunction();
std::string pageReadScript(bool full);
// A full read with `reach`. With `closedRootsFromArguments` the call takes the closed shadow roots
// from the arguments of the function it is written in (a DevTools call that hands them over).
std::string pageReadScript(const LinkReach &reach, bool closedRootsFromArguments = false);

// (flags, maxDepth, closedRoots): makes the reader that the page read and the frames' reads take
// for a LinkReach.
std::string_view linkReachFunction();

// (maxDepth, lightOnly, tagNames): the number of a and area elements (or of those `tagNames` lists) a
// read in the isolated world can reach (with `lightOnly`, of those outside shadow trees), for telling
// whether closed shadow trees hold links.
std::string_view reachableLinkCountFunction();
std::string reachableLinkCountScript(bool lightOnly = false, const LinkReach &reach = {});

// (secret, requestKey, maxDepth, canonicalAddressPattern, makeLinkReach, reachFlags): run in every
// document, frames included, as it is created; gives each frame a read of itself (frame reports, led
// by the read's id), its links taken as far as `reach` says.
std::string_view frameSelfReadFunction();
std::string frameSelfReadScript(std::string_view secret, std::string_view requestKey,
                                const LinkReach &reach = {});

// (secret, readId, askOthers, closedRoots, lightOnly): starts a read in the top frame. `askOthers`
// false reads only what the top frame may enter itself. Its value is the top frame's report, or null
// when the page has no frame script (an engine error page). With `closedRootsFromArguments` the closed
// shadow roots come from the arguments of the function the call is written in; `lightOnly` looks for
// no shadow tree (and takes no closed roots).
std::string_view frameTreeRequestFunction();
std::string frameTreeRequestScript(std::string_view secret, std::string_view readId, bool askOthers,
                                   bool closedRootsFromArguments = false, bool lightOnly = false);

// (secret, readId, lightOnly): starts the read of a frame that the frame above it may not enter, at
// the engine's request instead of a message's; its value is the frame's report, or null where the
// frame above reads this one or the frame has no frame script.
std::string_view frameSelfReadRequestFunction();
std::string frameSelfReadRequestScript(std::string_view secret, std::string_view readId, bool lightOnly);

// (secret, closedRoots): leaves with a frame's read of itself the closed shadow roots the DevTools
// protocol found in its documents, for the read a message starts there. The roots come from the
// arguments of the function the call is written in.
std::string_view frameClosedRootsFunction();
std::string frameClosedRootsScript(std::string_view secret);

// (): run in every document as it is created; keeps a document that is never shown from being
// laid out.
std::string_view unrenderedDocumentFunction();
std::string unrenderedDocumentScript();

// (): run in a laid-out page's top document once it has loaded; its value is a promise that the
// page has rendered, and renderedFramesSeenScript() tells the same where a promise cannot be waited on.
std::string_view renderedFramesFunction();
std::string renderedFramesScript();
std::string renderedFramesSeenScript();

// (token): run in every document, sub-frames included, once it is ready; reports it by writing the
// session token to the console.
std::string_view documentReportFunction();
std::string documentReportScript(std::string_view token);

// (message): run in the top document as soon as it is created, which is when a navigation has
// committed; writes documentCreatedMessage(token) to the console.
std::string_view documentCreatedFunction();
std::string documentCreatedMessage(std::string_view token);
std::string documentCreatedScript(std::string_view token);

} // namespace anchortrawler::pagescripts
