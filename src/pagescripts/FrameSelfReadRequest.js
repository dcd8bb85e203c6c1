// Starts, at the DevTools protocol's request, the read of a frame that the frame above it may not
// enter (so that the read of the frame above leaves it out): the protocol asks each frame itself
// while the page is frozen, which delivers no message. Its reply is the frame's report; null where
// the frame above may enter it (its read takes this one in), or where the frame has no frame script
// (an engine error page). `lightOnly` as for the frame's read.
(function (secret, readId, lightOnly) {
    'use strict';
    var read = window['read_' + secret];
    if (!read)
        return null;
    if (window.parent !== window) {
        try {
            if (window.parent.document)
                return null;
        } catch (e) {
        }
    }
    return read(readId, false, undefined, lightOnly);
})
