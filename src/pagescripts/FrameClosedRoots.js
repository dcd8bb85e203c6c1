// Leaves with a frame's read of itself the closed shadow roots that the DevTools protocol found in
// the frame's documents (`closedRoots`, ShadowRoot objects of this world), for the read that a
// message starts there: a frame the reading frame above it may not enter reads itself. Gives false
// when the frame has no read of itself (an engine error page).
(function (secret, closedRoots) {
    var keep = window['keepClosedRoots_' + secret];
    return keep ? keep(closedRoots) : false;
})
