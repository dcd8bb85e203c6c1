// Starts a read in the top frame; its reply is the top frame's report, or null when the page has no
// frame script (an engine error page). `closedRoots`, when given, are the closed shadow roots the
// DevTools protocol found, for a read that takes in shadow trees; `lightOnly` reads none.
(function (secret, readId, askOthers, closedRoots, lightOnly) {
    var read = window['read_' + secret];
    return read ? read(readId, askOthers, closedRoots, lightOnly) : null;
})
