// Reads the top document (and, for a full read, every document below it) in one go and returns the
// page record's wire text; `full` false reads the link and frame counts only. Everything is read
// through the prototypes' own getters, so named elements that shadow document members
// ("<form name=links>", "<img name=body>") cannot change what is read. It runs in the bridge's
// isolated world: the page's redefinitions of String, JSON, RegExp, Array and the DOM prototypes
// live in the main world and are not seen here.
// `linkReach` (absent for the window's read, which takes the link collection as it is) is the reader
// of LinkReach.js, for a read that takes in more: each document then gets the links it finds and,
// when it gives them, their details in a member of their own (a media address's an object).
(function (full, maxDepth, canonicalAddressPattern, linkReach) {
    'use strict';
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
    var canonicalAddress = new RegExp(canonicalAddressPattern);
    var reach = full && typeof linkReach === 'function' ? linkReach : null;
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
    function hrefOf(link) {
        var written = elementGetAttribute.call(link, 'href');
        return written !== null && canonicalAddress.test(written) ? written : String(link.href);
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
    function readReachedDocument(doc, win, depth) {
        var record = { body: readBody(doc), links: null };
        try {
            var reached = reach(doc);
            var count = reached.links.length;
            var out = new Array(count);
            for (var i = 0; i < count; ++i) {
                var entry = reached.links[i];
                // A media address comes resolved already.
                out[i] = typeof entry === 'string' ? entry : hrefOf(entry);
            }
            record.links = out;
            if (reached.details)
                record.details = reached.details;
        } catch (e) {
            record.links = failure(e);
        }
        record.frames = readFrames(win, depth);
        return record;
    }
    function readDocument(doc, win, depth) {
        if (reach !== null)
            return readReachedDocument(doc, win, depth);
        return { body: readBody(doc), links: readLinks(doc), frames: readFrames(win, depth) };
    }
    return JSON.stringify({ v: 1, top: readDocument(document, window, 0) });
})
