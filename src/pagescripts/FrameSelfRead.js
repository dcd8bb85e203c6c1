// Gives each frame a read of itself, for a read of every frame of a page, each in its own context:
// it runs in every frame's isolated world as the frame's document is created (Qt WebEngine 6.4 runs
// a page's own scripts in its top frame only). A frame finds its own place in the tree by climbing
// its parents (a window of another origin may still be counted and indexed), reads its document and
// every frame below it that it may enter in one go, and asks each frame it may not enter, by a
// message, to read itself the same way. A frame that was asked reports on the console, behind
// `secret`, which only the isolated worlds know; the top frame's read is the reply to the request.
// Reports are in the frame report format of companion/core/FrameReport.h, led by the read's id as
// one field. A document that holds frames the engine did not load (it loads no more than a
// thousand a page) says how many. The getters come from the isolated world's own prototypes, which the page cannot
// reach. The message listener is the window's first (the script runs before any of the page's),
// so the page cannot stop a request from reaching it. With `makeLinkReach` (LinkReach.js's function,
// given `reachFlags`) each document's links are those its reader finds, and when it gives details
// the document's entry is a "T" one, each link with its details. A read may be handed the closed
// shadow roots (`closedRoots`) that only the DevTools protocol can find; a frame that reads itself
// (when a message asks it, or the protocol itself, FrameSelfReadRequest.js) takes those the protocol
// left with it beforehand (FrameClosedRoots.js), once. A read told `lightOnly` (the protocol found no
// link in any shadow tree of the frame's process) does not look for shadow trees.
(function (secret, requestKey, maxDepth, canonicalAddressPattern, makeLinkReach, reachFlags) {
    'use strict';
    var canonicalAddress = new RegExp(canonicalAddressPattern);
    var readName = 'read_' + secret;
    var keepName = 'keepClosedRoots_' + secret;
    if (Object.prototype.hasOwnProperty.call(window, readName))
        return;
    function getter(proto, name) {
        return Object.getOwnPropertyDescriptor(proto, name).get;
    }
    var documentLinks = getter(Document.prototype, 'links');
    var documentUrl = getter(Document.prototype, 'URL');
    var elementGetAttribute = Element.prototype.getAttribute;
    var documentQuerySelectorAll = Document.prototype.querySelectorAll;
    var iframeWindow = getter(HTMLIFrameElement.prototype, 'contentWindow');
    var frameWindow = getter(HTMLFrameElement.prototype, 'contentWindow');
    var elementLocalName = getter(Element.prototype, 'localName');
    var arraySlice = Array.prototype.slice;
    var keptRoots = null;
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
    function hrefOf(link) {
        var written = elementGetAttribute.call(link, 'href');
        return written !== null && canonicalAddress.test(written) ? written : String(link.href);
    }
    var linkReach = null;
    function readReachedLinks(doc, out) {
        var reached;
        try {
            reached = linkReach(doc);
        } catch (e) {
            out.push(field('0'));
            return 'D';
        }
        var links = reached.links;
        var details = reached.details;
        var count = links.length;
        var texts = new Array(count);
        for (var i = 0; i < count; ++i) {
            var entry = links[i];
            var text = field(typeof entry === 'string' ? entry : hrefOf(entry));
            if (details) {
                var d = details[i];
                if (Array.isArray(d))
                    text += field(d[0]) + field(d[1]) + field(d[2]) + field(d[3]) + field(d[4] === null ? '' : d[4]) +
                        field((d[4] === null ? '' : 'd') + (d[5] ? 's' : ''));
                else
                    text += field(d.alt === null ? '' : d.alt) + field(d.tag) + field(d.attribute) +
                        field(d.descriptor === null ? '' : d.descriptor) + field('') +
                        field('m' + (d.alt === null ? '' : 'a') + (d.descriptor === null ? '' : 'w') + (d.shadow ? 's' : ''));
            }
            texts[i] = text;
        }
        out.push(field(String(count)), texts.join(''));
        return details ? 'T' : 'D';
    }
    function readLinks(doc, out) {
        if (linkReach !== null)
            return readReachedLinks(doc, out);
        var links;
        try {
            links = documentLinks.call(doc);
        } catch (e) {
            out.push(field('0'));
            return 'D';
        }
        var count = links.length;
        var texts = new Array(count);
        for (var i = 0; i < count; ++i) {
            var link = links[i];
            var written = elementGetAttribute.call(link, 'href');
            texts[i] = field(written !== null && canonicalAddress.test(written) ? written : String(link.href));
        }
        out.push(field(String(count)), texts.join(''));
        return 'D';
    }
    // Frame elements without a window: the engine made no frame for them.
    function countUnloadedFrames(doc, path, out) {
        var elements;
        try {
            elements = documentQuerySelectorAll.call(doc, 'iframe, frame');
        } catch (e) {
            return;
        }
        var unloaded = 0;
        for (var i = 0, n = elements.length; i < n; ++i) {
            var element = elements[i];
            var contentWindow = elementLocalName.call(element) === 'frame' ? frameWindow.call(element)
                                                                           : iframeWindow.call(element);
            if (contentWindow === null)
                ++unloaded;
        }
        if (unloaded > 0)
            out.push(field('U'), field(path.join('.')), field(String(unloaded)));
    }
    // The engine's own page for a frame that did not load (a server that refused it, say) holds
    // the engine's links, none of the page's.
    var engineErrorPage = /^chrome-error:/;
    function walk(win, doc, path, out, others, depth) {
        var links = [];
        var address = documentUrl.call(doc);
        var kind = 'D';
        if (engineErrorPage.test(address))
            links.push(field('0'));
        else
            kind = readLinks(doc, links);
        out.push(field(kind), field(path.join('.')), field(address), links.join(''));
        countUnloadedFrames(doc, path, out);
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
    function read(id, askOthers, closedRoots, lightOnly) {
        var roots = closedRoots || keptRoots;
        keptRoots = null;
        linkReach = typeof makeLinkReach === 'function'
            ? makeLinkReach(lightOnly ? reachFlags & ~2 : reachFlags, maxDepth, roots, canonicalAddressPattern) : null;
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
    Object.defineProperty(window, keepName, {
        value: function (closedRoots) {
            keptRoots = arraySlice.call(closedRoots);
            return true;
        }
    });
    window.addEventListener('message', function (event) {
        var data = event.data;
        if (data === null || typeof data !== 'object' || !Object.prototype.hasOwnProperty.call(data, requestKey))
            return;
        var report = read(String(data[requestKey]), true);
        if (report !== null)
            console.log(secret + report);
    }, true);
})
