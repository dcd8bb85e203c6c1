// Reports a document by writing the session token to the console, once. The mark is kept on the
// document (a frame's window outlives its first, blank document) and in the isolated world's own
// view of it, where the page cannot set or clear it.
(function (token) {
    var mark = 'reported_' + token;
    if (!document[mark]) {
        document[mark] = true;
        console.log(token);
    }
})
