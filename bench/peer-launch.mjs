// How the peer starts Debian's Chromium, the same for the window's peer (peer.mjs) and the
// companion's (dump-peer.mjs): headless, no GPU, none of the browser's own background traffic, and
// without its sandbox only as root, which Chromium refuses it to.
export const asRoot = Boolean(process.getuid && process.getuid() === 0);

export const peerFlags = [
    '--headless',
    '--disable-gpu',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    ...(asRoot ? ['--no-sandbox'] : []),
];

// The launch options playwright takes, for either kind of launch.
export const peerLaunchOptions = (extra = {}) => ({
    executablePath: '/usr/bin/chromium',
    headless: true,
    chromiumSandbox: !asRoot,
    args: peerFlags,
    ...extra,
});
