// Counts the a and area elements that a read in this world can reach: those of every document this
// frame may enter and of their open shadow trees. The DevTools protocol's search counts the same
// elements in every tree of the frame's process, closed shadow trees included, so a larger count
// there means that closed shadow trees (or documents this frame may not enter) hold links. With
// `lightOnly` only the light trees' elements are counted, without a walk: when even that is the
// search's count, no shadow tree holds a link. A frame that the frame above may enter counts
// nothing (the count there takes it in), so that the counts of the frames that read themselves add
// up to their process's. With `tagNames` (names joined by commas) the elements of those tags are
// counted instead of a and area. Gives -1 when the count cannot be taken.
(function (maxDepth, lightOnly, tagNames) {
    'use strict';
    if (window.parent !== window) {
        try {
            if (window.parent.document)
                return 0;
        } catch (e) {
        }
    }
    function getter(proto, name) {
        return Object.getOwnPropertyDescriptor(proto, name).get;
    }
    var elementShadowRoot = getter(Element.prototype, 'shadowRoot');
    var collectionLength = getter(HTMLCollection.prototype, 'length');
    var nodeListLength = getter(NodeList.prototype, 'length');
    var getElementsByTagName = Document.prototype.getElementsByTagName;
    var fragmentQuerySelectorAll = DocumentFragment.prototype.querySelectorAll;
    var documentCreateTreeWalker = Document.prototype.createTreeWalker;
    var walkerNextNode = TreeWalker.prototype.nextNode;
    var tags = tagNames === undefined ? ['a', 'area'] : tagNames.split(',');
    var selector = tags.join(', ');
    function inLightTree(doc) {
        var count = 0;
        for (var i = 0; i < tags.length; ++i)
            count += collectionLength.call(getElementsByTagName.call(doc, tags[i]));
        return count;
    }
    function inShadowTrees(doc, root, depth) {
        var count = 0;
        var walker = documentCreateTreeWalker.call(doc, root, 1, null);
        for (var element = walkerNextNode.call(walker); element !== null; element = walkerNextNode.call(walker)) {
            var shadow = elementShadowRoot.call(element);
            if (shadow !== null && depth < maxDepth)
                count += nodeListLength.call(fragmentQuerySelectorAll.call(shadow, selector)) +
                    inShadowTrees(doc, shadow, depth + 1);
        }
        return count;
    }
    function inDocument(doc, win, depth) {
        var count = inLightTree(doc) + (lightOnly ? 0 : inShadowTrees(doc, doc, 0));
        for (var i = 0, frames = win.length; depth < maxDepth && i < frames; ++i) {
            var child = win[i];
            var childDocument = null;
            try {
                childDocument = child ? child.document : null;
            } catch (e) {
                childDocument = null;
            }
            if (childDocument)
                count += inDocument(childDocument, child, depth + 1);
        }
        return count;
    }
    try {
        return inDocument(document, window, 0);
    } catch (e) {
        return -1;
    }
})
