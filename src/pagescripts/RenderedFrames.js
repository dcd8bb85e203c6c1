// Tells when the page has rendered two frames since it was called: by then what the first frame's
// observers were told (what is on the first screen) has been delivered to them. Its value is a
// promise of that; the world's own window says it too, for an engine that cannot wait on a promise.
// A page that renders no frame counts as rendered after a second. Run in the isolated world, whose
// functions and window the page cannot reach.
(function () {
    'use strict';
    var world = window;
    world.anchortrawlerRenderedFrames = false;
    return new Promise(function (done) {
        function rendered() {
            world.anchortrawlerRenderedFrames = true;
            done(true);
        }
        requestAnimationFrame(function () {
            requestAnimationFrame(rendered);
        });
        setTimeout(rendered, 1000);
    });
})
