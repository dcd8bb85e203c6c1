#include "companion/qtengine/FrameScripts.h"

#include "engine/PageScripts.h"

namespace anchortrawler::companion {

QString frameSelfReadScript(const QString &secret, const QString &requestKey) {
    // Secret and key are plain hexadecimal texts, so they need no escaping inside the literals. The
    // getters come from the isolated world's own prototypes, which the page cannot reach. The
    // message listener is the window's first (the script runs before any of the page's), so the
    // page cannot stop a request from reaching it.
    static const QString script = QStringLiteral(R"JS(
(function () {
    'use strict';
    var secret = '%1';
    var requestKey = '%2';
    var maxDepth = %3;
    var canonicalAddress = /%4/;
    var readName = 'read_' + secret;
    if (Object.prototype.hasOwnProperty.call(window, readName))
        return;
    function getter(proto, name) {
        return Object.getOwnPropertyDescriptor(proto, name).get;
    }
    var documentLinks = getter(Document.prototype, 'links');
    var documentUrl = getter(Document.prototype, 'URL');
    var elementGetAttribute = Element.prototype.getAttribute;
    function field(text) {
        text = String(text);
        return text.length + ':' + text;
    }
    function pathOf(win) {
        var path = [];
        for (var depth = 0; depth <= maxDepth; ++depth) {
            var parent = win.parent;
            if (parent === win)
                return path;
            var index = -1;
            for (var i = 0, n = parent.length; i < n; ++i) {
                if (parent[i] === win) {
                    index = i;
                    break;
                }
            }
            if (index < 0)
                return null;
            path.unshift(index);
            win = parent;
        }
        return null;
    }
    function readLinks(doc, out) {
        var links;
        try {
            links = documentLinks.call(doc);
        } catch (e) {
            out.push(field('0'));
            return;
        }
        var count = links.length;
        var texts = new Array(count);
        for (var i = 0; i < count; ++i) {
            var link = links[i];
            var written = elementGetAttribute.call(link, 'href');
            texts[i] = field(written !== null && canonicalAddress.test(written) ? written : String(link.href));
        }
        out.push(field(String(count)), texts.join(''));
    }
    function walk(win, doc, path, out, others, depth) {
        out.push(field('D'), field(path.join('.')), field(documentUrl.call(doc)));
        readLinks(doc, out);
        if (depth >= maxDepth)
            return;
        var count = win.length;
        for (var i = 0; i < count; ++i) {
            var child = win[i];
            if (!child)
                continue;
            var childPath = path.concat([i]);
            var childDocument = null;
            try {
                childDocument = child.document;
            } catch (e) {
                childDocument = null;
            }
            if (childDocument) {
                walk(child, childDocument, childPath, out, others, depth + 1);
            } else {
                out.push(field('R'), field(childPath.join('.')));
                others.push(child);
            }
        }
    }
    function read(id, askOthers) {
        var path = pathOf(window);
        if (path === null)
            return null;
        var out = [field(id)];
        var others = [];
        walk(window, document, path, out, others, path.length);
        if (askOthers) {
            var request = {};
            request[requestKey] = id;
            for (var i = 0; i < others.length; ++i) {
                try {
                    others[i].postMessage(request, '*');
                } catch (e) {
                }
            }
        }
        return out.join('');
    }
    Object.defineProperty(window, readName, { value: read });
    window.addEventListener('message', function (event) {
        var data = event.data;
        if (data === null || typeof data !== 'object' || !Object.prototype.hasOwnProperty.call(data, requestKey))
            return;
        var report = read(String(data[requestKey]), true);
        if (report !== null)
            console.log(secret + report);
    }, true);
})();
)JS");
    return script.arg(secret, requestKey, QString::number(engine::kMaxFrameDepth),
                      engine::canonicalAddressPattern());
}

QString frameTreeReadRequest(const QString &secret, const QString &readId, bool askOthers) {
    return QStringLiteral(
               "(function () { var read = window['read_%1']; return read ? read('%2', %3) : null; })()")
        .arg(secret, readId, askOthers ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace anchortrawler::companion
