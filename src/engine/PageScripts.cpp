#include "engine/PageScripts.h"

namespace anchortrawler::engine {

QString documentReportScript(const QString &token) {
    // The token is a plain hexadecimal text, so it needs no escaping inside the literal. The mark
    // is kept on the document (a frame's window outlives its first, blank document) and in the
    // isolated world's own view of it, where the page cannot set or clear it.
    return QStringLiteral("if (!document.reported_%1) { document.reported_%1 = true; console.log('%1'); }")
        .arg(token);
}

QString documentCreatedMessage(const QString &token) {
    return token + QStringLiteral(" created");
}

QString documentCreatedScript(const QString &token) {
    // The message is the token and plain ASCII, so it needs no escaping inside the literal.
    return QStringLiteral("console.log('%1');").arg(documentCreatedMessage(token));
}

QString canonicalAddressPattern() {
    // Lower-case http or https, a host of lower-case letter-led labels (never a number, so never
    // an IPv4 form, and never "xn--", which the engine may check as punycode), no user, no port,
    // a path without dot segments, and only characters that the engine keeps as they are in the
    // path, query and fragment: no percent sign (the engine decodes some escapes), no quotes, no
    // spaces, no brackets.
    return QStringLiteral(
        R"RE(^https?:\/\/(?!xn--)[a-z][a-z0-9-]*(?:\.(?!xn--)[a-z][a-z0-9-]*)*)RE"
        R"RE((?:\/(?!\.\.?(?:[\/?#]|$))[A-Za-z0-9._~!$&()*+,;=:@-]*)+)RE"
        R"RE((?:\?[A-Za-z0-9._~!$&()*+,;=:@\/?-]*)?(?:#[A-Za-z0-9._~!$&()*+,;=:@\/?-]*)?$)RE");
}

QString pageReadScript(bool full) {
    // Everything is read through the prototypes' own getters, so named elements that shadow
    // document members ("<form name=links>", "<img name=body>") cannot change what is read. The
    // world is isolated: the page's redefinitions of String, JSON, Array and the DOM prototypes
    // live in the main world and are not seen here.
    static const QString script = QStringLiteral(R"JS(
(function () {
    'use strict';
    var full = %1;
    var maxDepth = %2;
    function getter(proto, name) {
        return Object.getOwnPropertyDescriptor(proto, name).get;
    }
    var documentLinks = getter(Document.prototype, 'links');
    var documentBody = getter(Document.prototype, 'body');
    var elementTagName = getter(Element.prototype, 'tagName');
    var elementGetAttribute = Element.prototype.getAttribute;
    // An address written in the form the engine would give it anyway is taken as written; only
    // the others are resolved. On a large page the resolving costs more than the rest of a
    // link's read together.
    var canonicalAddress = /%3/;
    function message(e) {
        try {
            return String(e && e.message !== undefined ? e.message : e);
        } catch (x) {
            return 'The value could not be read';
        }
    }
    function failure(e) {
        return { error: message(e) };
    }
    function readBody(doc) {
        try {
            var body = documentBody.call(doc);
            return body === null ? null : { tagName: String(elementTagName.call(body)) };
        } catch (e) {
            return failure(e);
        }
    }
    function readLinks(doc) {
        try {
            var links = documentLinks.call(doc);
            var count = links.length;
            if (!full)
                return { count: count };
            // A link's default value is its href.
            var out = new Array(count);
            for (var i = 0; i < count; ++i) {
                var link = links[i];
                var written = elementGetAttribute.call(link, 'href');
                out[i] = written !== null && canonicalAddress.test(written) ? written : String(link.href);
            }
            return out;
        } catch (e) {
            return failure(e);
        }
    }
    function readFrames(win, depth) {
        try {
            var count = win.length;
            if (!full)
                return { count: count };
            var out = [];
            for (var i = 0; i < count; ++i) {
                if (depth >= maxDepth) {
                    out.push({ error: 'Frames are nested too deeply to be read' });
                    continue;
                }
                var child = win[i];
                if (child === undefined || child === null) {
                    out.push({ doc: null });
                    continue;
                }
                var doc;
                try {
                    doc = child.document;
                } catch (e) {
                    out.push(failure(e));
                    continue;
                }
                out.push({ doc: doc ? readDocument(doc, child, depth + 1) : null });
            }
            return out;
        } catch (e) {
            return failure(e);
        }
    }
    function readDocument(doc, win, depth) {
        return { body: readBody(doc), links: readLinks(doc), frames: readFrames(win, depth) };
    }
    return JSON.stringify({ v: 1, top: readDocument(document, window, 0) });
})()
)JS");
    return script.arg(full ? QStringLiteral("true") : QStringLiteral("false"),
                      QString::number(kMaxFrameDepth), canonicalAddressPattern());
}

} // namespace anchortrawler::engine
