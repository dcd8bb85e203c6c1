#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace anchortrawler::companion::chromium {

// The page scripts this bridge runs, from the scripts' one source in pagescripts/ that the Qt
// engine runs too.
struct ReadScripts {
    QString pageRead;       // the full read of the top document and the frames it may enter
    QString unrendered;     // takes each document's root out of rendering
    QString renderedFrames; // a promise that a laid-out page has rendered since its load
    std::function<QString(const QString &secret, const QString &requestKey)> frameSelfRead;
    std::function<QString(const QString &secret, const QString &readId, bool askOthers)> frameTreeRequest;
    // For a read of shadow trees: the same reads, each taking the closed shadow roots that the
    // protocol found from the arguments of the function it is written in, and the count of the
    // links the isolated world reaches without them. Empty when shadow trees are not read. The top
    // frame's read of every frame asks no other frame: the bridge asks each itself
    // (frameSelfReadRequest), while the page is frozen. `lightOnly` reads look for no shadow tree.
    QString pageReadWithClosedRoots = {};
    std::function<QString(const QString &secret, const QString &readId, bool lightOnly)>
        frameTreeRequestWithClosedRoots = {};
    std::function<QString(const QString &secret, const QString &readId, bool lightOnly)>
        frameSelfReadRequest = {};
    // A function declaration that leaves its arguments, closed shadow roots, with a frame's read of
    // itself, for the read a message starts there.
    std::function<QString(const QString &secret)> keepClosedRoots = {};
    QString reachableLinkCount = {};
    // For a read of shadow trees on a page whose shadow trees hold no link: the count of the links
    // outside them, and the page read that does not look for shadow trees.
    QString lightLinkCount = {};
    QString pageReadOutsideShadowTrees = {};
    // The tags those counts count, for the protocol's search to count as well.
    QStringList searchedTags = {QStringLiteral("a"), QStringLiteral("area")};
};

} // namespace anchortrawler::companion::chromium
