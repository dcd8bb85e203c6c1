// Makes the reader that takes a document's links further than its link collection goes, for the
// page read and the frames' reads of themselves: `flags` bit 1 gives each link's details, bit 2 takes
// in the links of every shadow tree. Open shadow roots are found here; closed ones only by the
// DevTools protocol, which hands them over in `closedRoots` (ShadowRoot objects of this world, or
// nothing). The reader gives, for a document, its links in document order (a host's shadow tree
// right after the host, before the host's own children) and, with bit 1, one details array per
// link: [text, tag, rel, title, download or null, in a shadow tree]. The getters are the isolated
// world's own, which the page cannot reach.
(function (flags, maxDepth, closedRoots) {
    'use strict';
    function getter(proto, name) {
        return Object.getOwnPropertyDescriptor(proto, name).get;
    }
    var withDetails = (flags & 1) !== 0;
    var withShadow = (flags & 2) !== 0;
    var documentLinks = getter(Document.prototype, 'links');
    var elementShadowRoot = getter(Element.prototype, 'shadowRoot');
    var shadowRootHost = getter(ShadowRoot.prototype, 'host');
    var nodeTextContent = getter(Node.prototype, 'textContent');
    var elementLocalName = getter(Element.prototype, 'localName');
    var elementNamespace = getter(Element.prototype, 'namespaceURI');
    var elementGetAttribute = Element.prototype.getAttribute;
    var elementHasAttribute = Element.prototype.hasAttribute;
    var documentCreateTreeWalker = Document.prototype.createTreeWalker;
    var walkerNextNode = TreeWalker.prototype.nextNode;
    var mapGet = Map.prototype.get;
    var mapSet = Map.prototype.set;
    var html = 'http://www.w3.org/1999/xhtml';
    var spaces = /[\t\n\f\r ]+/g;
    var longestText = 1000;
    var closedByHost = new Map();
    for (var i = 0; closedRoots && i < closedRoots.length; ++i) {
        try {
            mapSet.call(closedByHost, shadowRootHost.call(closedRoots[i]), closedRoots[i]);
        } catch (e) {
        }
    }
    function shadowOf(element) {
        var root = elementShadowRoot.call(element);
        return root !== null ? root : mapGet.call(closedByHost, element) || null;
    }
    function firstCharacters(text, count) {
        var end = 0;
        for (var n = 0; n < count && end < text.length; ++n) {
            var unit = text.charCodeAt(end);
            end += unit >= 0xd800 && unit <= 0xdbff && end + 1 < text.length ? 2 : 1;
        }
        return text.substring(0, end);
    }
    // What a person sees of a link in a document that is never laid out: its text content with
    // HTML's white space collapsed (an image map's area shows its alternative text instead).
    function textOf(link, isArea) {
        var text = isArea ? elementGetAttribute.call(link, 'alt') : nodeTextContent.call(link);
        text = String(text === null ? '' : text).replace(spaces, ' ');
        var start = text.charAt(0) === ' ' ? 1 : 0;
        var end = text.length > start && text.charAt(text.length - 1) === ' ' ? text.length - 1 : text.length;
        text = text.substring(start, end);
        return text.length <= longestText ? text : firstCharacters(text, longestText);
    }
    function attribute(link, name) {
        var value = elementGetAttribute.call(link, name);
        return value === null ? '' : value;
    }
    // A frame's elements come from its own realm, so they are told by name, not by class.
    function linkTag(element) {
        var name = elementLocalName.call(element);
        return (name === 'a' || name === 'area') && elementNamespace.call(element) === html ? name : null;
    }
    function detailsOf(link, inShadow) {
        var tag = linkTag(link);
        return [textOf(link, tag === 'area'), tag, attribute(link, 'rel'), attribute(link, 'title'),
                elementGetAttribute.call(link, 'download'), inShadow];
    }
    function isLink(element) {
        return linkTag(element) !== null && elementHasAttribute.call(element, 'href');
    }
    // The elements below `root` (a document or a shadow root) in tree order, shadow trees not entered.
    function walkerOf(doc, root) {
        return documentCreateTreeWalker.call(doc, root, 1, null);
    }
    function hasShadowTree(doc) {
        var walker = walkerOf(doc, doc);
        for (var element = walkerNextNode.call(walker); element !== null; element = walkerNextNode.call(walker)) {
            if (shadowOf(element) !== null)
                return true;
        }
        return false;
    }
    function collect(doc, root, inShadow, links, shadowFlags, depth) {
        var walker = walkerOf(doc, root);
        for (var element = walkerNextNode.call(walker); element !== null; element = walkerNextNode.call(walker)) {
            if (isLink(element)) {
                links.push(element);
                shadowFlags.push(inShadow);
            }
            var shadow = shadowOf(element);
            if (shadow !== null && depth < maxDepth)
                collect(doc, shadow, true, links, shadowFlags, depth + 1);
        }
    }
    return function (doc) {
        var links;
        var shadowFlags = null;
        // A document without shadow trees is read from its collection, as fast as without them.
        if (withShadow && hasShadowTree(doc)) {
            links = [];
            shadowFlags = [];
            collect(doc, doc, false, links, shadowFlags, 0);
        } else {
            links = documentLinks.call(doc);
        }
        var count = links.length;
        var elements = new Array(count);
        var details = withDetails ? new Array(count) : null;
        for (var k = 0; k < count; ++k) {
            elements[k] = links[k];
            if (details)
                details[k] = detailsOf(links[k], shadowFlags !== null && shadowFlags[k]);
        }
        return { links: elements, details: details };
    };
})
