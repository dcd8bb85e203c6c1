// Makes the reader that takes a document's links further than its link collection goes, for the
// page read and the frames' reads of themselves: `flags` bit 1 gives each link's details, bit 2 takes
// in the links of every shadow tree, bit 4 the media addresses as well (bit 8: the media alone). Open
// shadow roots are found here; closed ones only by the DevTools protocol, which hands them over in
// `closedRoots` (ShadowRoot objects of this world, or nothing). The reader gives, for a document, its
// links in document order (a host's shadow tree right after the host, before the host's own children)
// and, with bit 1, one details array per link: [text, tag, rel, title, download or null, in a shadow
// tree]. A media address is given as its text, resolved, in the links' order; its details are an
// object {tag, attribute, descriptor, alt, shadow}. An element's own addresses come in the order of its
// attributes, then (a video's or an audio's) those of its source and track children, then the address
// it currently shows when that is none of them. Addresses written the way the engine would give them
// (`canonicalAddressPattern`) are taken as written; the others are resolved by a detached link of the
// element's document, against the document's base and in its encoding, as the engine resolves any.
// The getters are the isolated world's own, which the page cannot reach.
(function (flags, maxDepth, closedRoots, canonicalAddressPattern) {
    'use strict';
    function getter(proto, name) {
        return Object.getOwnPropertyDescriptor(proto, name).get;
    }
    var withDetails = (flags & 1) !== 0;
    var withShadow = (flags & 2) !== 0;
    var withMedia = (flags & 4) !== 0;
    var withLinks = (flags & 8) === 0;
    var documentLinks = getter(Document.prototype, 'links');
    var elementShadowRoot = getter(Element.prototype, 'shadowRoot');
    var shadowRootHost = getter(ShadowRoot.prototype, 'host');
    var nodeTextContent = getter(Node.prototype, 'textContent');
    var elementLocalName = getter(Element.prototype, 'localName');
    var elementNamespace = getter(Element.prototype, 'namespaceURI');
    var elementGetAttribute = Element.prototype.getAttribute;
    var elementHasAttribute = Element.prototype.hasAttribute;
    var elementSetAttribute = Element.prototype.setAttribute;
    var documentCreateTreeWalker = Document.prototype.createTreeWalker;
    var documentQuerySelectorAll = Document.prototype.querySelectorAll;
    var documentCreateElementNS = Document.prototype.createElementNS;
    var nodeOwnerDocument = getter(Node.prototype, 'ownerDocument');
    var nodeParentNode = getter(Node.prototype, 'parentNode');
    var elementAttributes = getter(Element.prototype, 'attributes');
    var attributesLength = getter(NamedNodeMap.prototype, 'length');
    var attributesItem = NamedNodeMap.prototype.item;
    var attrLocalName = getter(Attr.prototype, 'localName');
    var attrNamespace = getter(Attr.prototype, 'namespaceURI');
    var attrValue = getter(Attr.prototype, 'value');
    var firstElementChild = getter(Element.prototype, 'firstElementChild');
    var nextElementSibling = getter(Element.prototype, 'nextElementSibling');
    var anchorHref = getter(HTMLAnchorElement.prototype, 'href');
    var imageCurrentSrc = getter(HTMLImageElement.prototype, 'currentSrc');
    var mediaCurrentSrc = getter(HTMLMediaElement.prototype, 'currentSrc');
    var walkerNextNode = TreeWalker.prototype.nextNode;
    var mapGet = Map.prototype.get;
    var mapSet = Map.prototype.set;
    var html = 'http://www.w3.org/1999/xhtml';
    var spaces = /[\t\n\f\r ]+/g;
    var asciiSpace = /^[\t\n\f\r ]$/;
    var canonicalAddress = withMedia ? new RegExp(canonicalAddressPattern) : null;
    var mediaSelector = 'a[href], area[href], img, source, track, video, audio, embed, object, input, link';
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

    // The media: each element's addresses, resolved, with what JSON says of each.
    var resolvers = new Map();
    function resolve(doc, written) {
        if (canonicalAddress.test(written))
            return written;
        var resolver = mapGet.call(resolvers, doc);
        if (resolver === undefined) {
            resolver = documentCreateElementNS.call(doc, html, 'a');
            mapSet.call(resolvers, doc, resolver);
        }
        elementSetAttribute.call(resolver, 'href', written);
        return anchorHref.call(resolver);
    }
    function isBlank(text) {
        for (var i = 0; i < text.length; ++i) {
            if (!asciiSpace.test(text.charAt(i)))
                return false;
        }
        return true;
    }
    // The HTML standard's srcset parsing: [address, descriptor or null] for each candidate.
    function srcsetCandidates(text) {
        var candidates = [];
        var at = 0;
        var length = text.length;
        while (true) {
            while (at < length && (asciiSpace.test(text.charAt(at)) || text.charAt(at) === ','))
                ++at;
            if (at >= length)
                return candidates;
            var start = at;
            while (at < length && !asciiSpace.test(text.charAt(at)))
                ++at;
            var address = text.substring(start, at);
            var descriptors = [];
            if (address.charAt(address.length - 1) === ',') {
                while (address.charAt(address.length - 1) === ',')
                    address = address.substring(0, address.length - 1);
            } else {
                var current = '';
                var inParens = false;
                while (at < length) {
                    var c = text.charAt(at);
                    if (inParens) {
                        current += c;
                        if (c === ')')
                            inParens = false;
                    } else if (asciiSpace.test(c)) {
                        if (current !== '')
                            descriptors.push(current);
                        current = '';
                    } else if (c === ',') {
                        ++at;
                        break;
                    } else {
                        current += c;
                        if (c === '(')
                            inParens = true;
                    }
                    ++at;
                }
                if (current !== '')
                    descriptors.push(current);
            }
            if (address !== '')
                candidates.push([address, descriptors.length > 0 ? descriptors.join(' ') : null]);
        }
    }
    function tokens(value) {
        return value === null ? [] : value.toLowerCase().split(spaces);
    }
    var imageAttributes = ['src', 'srcset'];
    var videoAttributes = ['src', 'poster'];
    var srcAttribute = ['src'];
    var dataAttribute = ['data'];
    var hrefAttribute = ['href'];
    var srcsetAttribute = ['srcset'];
    // The attributes of `element` that hold media addresses, by its tag: a name gives one address,
    // "srcset" a list.
    function mediaAttributes(element, tag) {
        switch (tag) {
        case 'img':
            return imageAttributes;
        case 'video':
            return videoAttributes;
        case 'audio':
        case 'embed':
            return srcAttribute;
        case 'object':
            return dataAttribute;
        case 'input':
            var type = elementGetAttribute.call(element, 'type');
            return type !== null && type.replace(spaces, '').toLowerCase() === 'image' ? srcAttribute : null;
        case 'link':
            var rel = tokens(elementGetAttribute.call(element, 'rel'));
            if (rel.indexOf('icon') >= 0 || rel.indexOf('apple-touch-icon') >= 0)
                return hrefAttribute;
            if (rel.indexOf('preload') >= 0) {
                var as = elementGetAttribute.call(element, 'as');
                as = as === null ? '' : as.replace(spaces, '').toLowerCase();
                return as === 'image' || as === 'video' || as === 'audio' ? hrefAttribute : null;
            }
            return null;
        case 'source':
            var parent = nodeParentNode.call(element);
            var parentTag = parent !== null && parent.nodeType === 1 ? htmlTag(parent) : null;
            return parentTag === 'picture' ? srcsetAttribute : null;
        default:
            return null;
        }
    }
    function htmlTag(element) {
        return elementNamespace.call(element) === html ? elementLocalName.call(element) : null;
    }
    function addMedia(found, doc, element, tag, attribute, written, inShadow) {
        if (attribute === 'srcset') {
            var candidates = srcsetCandidates(written);
            for (var i = 0; i < candidates.length; ++i)
                addAddress(found, element, tag, attribute, resolve(doc, candidates[i][0]), candidates[i][1], inShadow);
        } else if (!isBlank(written)) {
            addAddress(found, element, tag, attribute, resolve(doc, written), null, inShadow);
        }
    }
    function addAddress(found, element, tag, attribute, address, descriptor, inShadow) {
        found.entries.push(address);
        found.own.push(address);
        if (withDetails) {
            var alt = tag === 'img' || tag === 'input' ? elementGetAttribute.call(element, 'alt') : null;
            found.shadowFlags.push(inShadow);
            found.mediaDetails.push({ tag: tag, attribute: attribute, descriptor: descriptor, alt: alt, shadow: inShadow });
        }
    }
    // Whether `element`'s attribute `first` is written before its `second`.
    function writtenBefore(element, first, second) {
        var attributes = elementAttributes.call(element);
        for (var i = 0, n = attributesLength.call(attributes); i < n; ++i) {
            var attribute = attributesItem.call(attributes, i);
            if (attrNamespace.call(attribute) !== null)
                continue;
            var name = attrLocalName.call(attribute);
            if (name === first || name === second)
                return name === first;
        }
        return true;
    }
    // An element's own attributes that `names` (one or two) lists, in the order they are written.
    function addAttributes(found, doc, element, tag, names, inShadow) {
        var first = names[0];
        var firstValue = elementGetAttribute.call(element, first);
        if (names.length === 1) {
            if (firstValue !== null)
                addMedia(found, doc, element, tag, first, firstValue, inShadow);
            return;
        }
        var second = names[1];
        var secondValue = elementGetAttribute.call(element, second);
        if (firstValue !== null && secondValue !== null && !writtenBefore(element, first, second)) {
            addMedia(found, doc, element, tag, second, secondValue, inShadow);
            addMedia(found, doc, element, tag, first, firstValue, inShadow);
            return;
        }
        if (firstValue !== null)
            addMedia(found, doc, element, tag, first, firstValue, inShadow);
        if (secondValue !== null)
            addMedia(found, doc, element, tag, second, secondValue, inShadow);
    }
    function withoutFragment(address) {
        var hash = address.indexOf('#');
        return hash < 0 ? address : address.substring(0, hash);
    }
    // The address shown, unless it is one of the element's own. The engine may show an image another
    // element fetched under another fragment, which is the same resource: fragments are not compared.
    function addCurrentSource(found, element, tag, inShadow) {
        var current = tag === 'img' ? imageCurrentSrc.call(element) : mediaCurrentSrc.call(element);
        if (current === '' || found.own.indexOf(current) >= 0)
            return;
        var resource = withoutFragment(current);
        for (var i = 0; i < found.own.length; ++i) {
            if (withoutFragment(found.own[i]) === resource)
                return;
        }
        addAddress(found, element, tag, 'currentSrc', current, null, inShadow);
    }
    // What one element gives, links included; a video's or an audio's source and track children are
    // given with it, and passed over where the walk meets them.
    function visit(found, doc, element, inShadow) {
        var tag = htmlTag(element);
        if (tag === null)
            return;
        if (tag === 'a' || tag === 'area') {
            if (withLinks && elementHasAttribute.call(element, 'href')) {
                found.entries.push(element);
                // Only the details say where a link lies.
                if (withDetails) {
                    found.shadowFlags.push(inShadow);
                    found.mediaDetails.push(null);
                }
            }
            return;
        }
        if ((tag === 'source' || tag === 'track') && isPlayerChild(element))
            return;
        var names = mediaAttributes(element, tag);
        if (names === null)
            return;
        found.own.length = 0;
        addAttributes(found, doc, element, tag, names, inShadow);
        if (tag === 'video' || tag === 'audio') {
            for (var child = firstElementChild.call(element); child !== null; child = nextElementSibling.call(child)) {
                var childTag = htmlTag(child);
                if (childTag === 'source' || childTag === 'track')
                    addAttributes(found, doc, child, childTag, srcAttribute, inShadow);
            }
        }
        if (tag === 'img' || tag === 'video' || tag === 'audio')
            addCurrentSource(found, element, tag, inShadow);
    }
    function isPlayerChild(element) {
        var parent = nodeParentNode.call(element);
        if (parent === null || parent.nodeType !== 1)
            return false;
        var parentTag = htmlTag(parent);
        return parentTag === 'video' || parentTag === 'audio';
    }
    function collectMedia(doc, root, inShadow, found, depth, walk) {
        if (!walk) {
            var elements = documentQuerySelectorAll.call(doc, mediaSelector);
            for (var i = 0, n = elements.length; i < n; ++i)
                visit(found, doc, elements[i], false);
            return;
        }
        var walker = walkerOf(doc, root);
        for (var element = walkerNextNode.call(walker); element !== null; element = walkerNextNode.call(walker)) {
            visit(found, doc, element, inShadow);
            var shadow = shadowOf(element);
            if (shadow !== null && depth < maxDepth)
                collectMedia(doc, shadow, true, found, depth + 1, true);
        }
    }
    function readWithMedia(doc) {
        var found = { entries: [], shadowFlags: [], mediaDetails: withDetails ? [] : null, own: [] };
        collectMedia(doc, doc, false, found, 0, withShadow && hasShadowTree(doc));
        var count = found.entries.length;
        var details = withDetails ? new Array(count) : null;
        for (var k = 0; details !== null && k < count; ++k) {
            var entry = found.entries[k];
            details[k] = typeof entry === 'string' ? found.mediaDetails[k] : detailsOf(entry, found.shadowFlags[k]);
        }
        return { links: found.entries, details: details };
    }
    return function (doc) {
        if (withMedia)
            return readWithMedia(doc);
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
