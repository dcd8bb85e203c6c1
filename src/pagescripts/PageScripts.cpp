#include "pagescripts/PageScripts.h"

#include "pagescripts/ScriptCall.h"

namespace anchortrawler::pagescripts {

std::string_view canonicalAddressPattern() {
    // Lower-case http or https, a host of lower-case letter-led labels (never a number, so never
    // an IPv4 form, and never "xn--", which the engine may check as punycode), no user, no port,
    // a path without dot segments, and only characters that the engine keeps as they are in the
    // path, query and fragment: no percent sign (the engine decodes some escapes), no quotes, no
    // spaces, no brackets.
    return R"RE(^https?:\/\/(?!xn--)[a-z][a-z0-9-]*(?:\.(?!xn--)[a-z][a-z0-9-]*)*)RE"
           R"RE((?:\/(?!\.\.?(?:[\/?#]|$))[A-Za-z0-9._~!$&()*+,;=:@-]*)+)RE"
           R"RE((?:\?[A-Za-z0-9._~!$&()*+,;=:@\/?-]*)?(?:#[A-Za-z0-9._~!$&()*+,;=:@\/?-]*)?$)RE";
}

std::string pageReadScript(bool full) {
    return callExpression(pageReadFunction(),
                          {ScriptArgument::boolean(full), ScriptArgument::number(kMaxFrameDepth),
                           ScriptArgument::string(canonicalAddressPattern())});
}

int LinkReach::flags() const {
    return (details ? 1 : 0) | (shadow ? 2 : 0) | (media ? 4 : 0) | (media && mediaOnly ? 8 : 0);
}

std::vector<std::string> reachedTagNames(const LinkReach &reach) {
    if (!reach.media)
        return {"a", "area"};
    return {"a", "area", "img", "source", "track", "video", "audio", "embed", "object", "input", "link"};
}

namespace {

ScriptArgument linkReachArgument(const LinkReach &reach, bool closedRootsFromArguments) {
    if (!reach.any())
        return ScriptArgument::undefined();
    // The media's reader takes the canonical addresses as written, as the read does the links.
    if (reach.media)
        return ScriptArgument::call(callExpression(
            linkReachFunction(),
            {ScriptArgument::number(reach.flags()), ScriptArgument::number(kMaxFrameDepth),
             closedRootsFromArguments ? ScriptArgument::enclosingArguments() : ScriptArgument::undefined(),
             ScriptArgument::string(canonicalAddressPattern())}));
    if (!closedRootsFromArguments)
        return ScriptArgument::call(
            callExpression(linkReachFunction(),
                           {ScriptArgument::number(reach.flags()), ScriptArgument::number(kMaxFrameDepth)}));
    return ScriptArgument::call(callExpression(linkReachFunction(), {ScriptArgument::number(reach.flags()),
                                                                     ScriptArgument::number(kMaxFrameDepth),
                                                                     ScriptArgument::enclosingArguments()}));
}

} // namespace

std::string pageReadScript(const LinkReach &reach, bool closedRootsFromArguments) {
    return callExpression(pageReadFunction(),
                          {ScriptArgument::boolean(true), ScriptArgument::number(kMaxFrameDepth),
                           ScriptArgument::string(canonicalAddressPattern()),
                           linkReachArgument(reach, closedRootsFromArguments)});
}

std::string reachableLinkCountScript(bool lightOnly, const LinkReach &reach) {
    if (!reach.media)
        return callExpression(reachableLinkCountFunction(),
                              {ScriptArgument::number(kMaxFrameDepth), ScriptArgument::boolean(lightOnly)});
    std::string tags;
    for (const std::string &tag : reachedTagNames(reach))
        tags += (tags.empty() ? "" : ",") + tag;
    return callExpression(reachableLinkCountFunction(),
                          {ScriptArgument::number(kMaxFrameDepth), ScriptArgument::boolean(lightOnly),
                           ScriptArgument::string(tags)});
}

std::string frameSelfReadScript(std::string_view secret, std::string_view requestKey,
                                const LinkReach &reach) {
    if (reach.any())
        return callExpression(
            frameSelfReadFunction(),
            {ScriptArgument::string(secret), ScriptArgument::string(requestKey),
             ScriptArgument::number(kMaxFrameDepth), ScriptArgument::string(canonicalAddressPattern()),
             ScriptArgument::call(std::string(linkReachFunction())), ScriptArgument::number(reach.flags())});
    return callExpression(frameSelfReadFunction(),
                          {ScriptArgument::string(secret), ScriptArgument::string(requestKey),
                           ScriptArgument::number(kMaxFrameDepth),
                           ScriptArgument::string(canonicalAddressPattern())});
}

std::string frameTreeRequestScript(std::string_view secret, std::string_view readId, bool askOthers,
                                   bool closedRootsFromArguments, bool lightOnly) {
    if (lightOnly)
        return callExpression(frameTreeRequestFunction(),
                              {ScriptArgument::string(secret), ScriptArgument::string(readId),
                               ScriptArgument::boolean(askOthers), ScriptArgument::undefined(),
                               ScriptArgument::boolean(true)});
    if (closedRootsFromArguments)
        return callExpression(frameTreeRequestFunction(),
                              {ScriptArgument::string(secret), ScriptArgument::string(readId),
                               ScriptArgument::boolean(askOthers), ScriptArgument::enclosingArguments()});
    return callExpression(
        frameTreeRequestFunction(),
        {ScriptArgument::string(secret), ScriptArgument::string(readId), ScriptArgument::boolean(askOthers)});
}

std::string frameSelfReadRequestScript(std::string_view secret, std::string_view readId, bool lightOnly) {
    return callExpression(
        frameSelfReadRequestFunction(),
        {ScriptArgument::string(secret), ScriptArgument::string(readId), ScriptArgument::boolean(lightOnly)});
}

std::string frameClosedRootsScript(std::string_view secret) {
    return callExpression(frameClosedRootsFunction(),
                          {ScriptArgument::string(secret), ScriptArgument::enclosingArguments()});
}

std::string unrenderedDocumentScript() {
    return callExpression(unrenderedDocumentFunction(), {});
}

std::string renderedFramesScript() {
    return callExpression(renderedFramesFunction(), {});
}

std::string renderedFramesSeenScript() {
    return "window.anchortrawlerRenderedFrames === true";
}

std::string documentReportScript(std::string_view token) {
    return callExpression(documentReportFunction(), {ScriptArgument::string(token)});
}

std::string documentCreatedMessage(std::string_view token) {
    return std::string(token) + " created";
}

std::string documentCreatedScript(std::string_view token) {
    return callExpression(documentCreatedFunction(), {ScriptArgument::string(documentCreatedMessage(token))});
}

} // namespace anchortrawler::pagescripts
