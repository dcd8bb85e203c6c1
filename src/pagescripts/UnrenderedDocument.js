// Keeps a document that is never shown from being laid out. The constructor and the setter are the
// isolated world's own, which the page cannot replace. A document that cannot adopt sheets (one of
// another kind than HTML's, say) is simply rendered.
(function () {
    'use strict';
    try {
        var sheet = new CSSStyleSheet();
        sheet.replaceSync(':root { display: none !important; }');
        document.adoptedStyleSheets = [sheet];
    } catch (e) {
    }
})
