// Starts a read in the top frame; its reply is the top frame's report, or null when the page has no
// frame script (an engine error page).
(function (secret, readId, askOthers) {
    var read = window['read_' + secret];
    return read ? read(readId, askOthers) : null;
})
