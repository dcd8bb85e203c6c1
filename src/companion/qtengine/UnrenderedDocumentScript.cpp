#include "companion/qtengine/UnrenderedDocumentScript.h"

namespace anchortrawler::companion {

QString unrenderedDocumentScript() {
    // The constructor and the setter are the isolated world's own, which the page cannot replace. A
    // document that cannot adopt sheets (one of another kind than HTML's, say) is simply rendered.
    return QStringLiteral(R"JS(
(function () {
    'use strict';
    try {
        var sheet = new CSSStyleSheet();
        sheet.replaceSync(':root { display: none !important; }');
        document.adoptedStyleSheets = [sheet];
    } catch (e) {
    }
})();
)JS");
}

} // namespace anchortrawler::companion
