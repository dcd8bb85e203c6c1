// Says that the top document was created, which is when a navigation has committed.
(function (message) {
    console.log(message);
})
