// The peer of `anchortrawler-dump --crawl`: crawlee's PlaywrightCrawler on Debian's Chromium through
// playwright-core, as its documentation sets one up, with the same bounds: breadth first from the
// seeds to --depth, each host's own pages (same-hostname), robots.txt obeyed, at most --max-pages
// requests and --jobs pages at once. Writes "PAGE<TAB>LINK" for every link of every page it read to
// --out (crawlee's own log takes stdout), and ends with "crawl-peer: N pages read" on stderr.
//
//   node crawl-peer.mjs --depth N --max-pages N --jobs N --out FILE SEED...

// The crawlee package's own part for Playwright: its index also loads the linkedom crawler, whose
// require() of an ES module fails on Debian 12's Node.js 18.
import { Configuration, PlaywrightCrawler } from '@crawlee/playwright';
import { chromium } from 'playwright-core';
import { closeSync, openSync, writeSync } from 'node:fs';
import { peerLaunchOptions } from './peer-launch.mjs';

const args = process.argv.slice(2);
const settings = { depth: 2, 'max-pages': 1000, jobs: 1, out: '/dev/stdout' };
const seeds = [];
for (let i = 0; i < args.length; ++i) {
    const name = args[i].startsWith('--') ? args[i].slice(2) : null;
    if (name && name in settings && i + 1 < args.length) settings[name] = name === 'out' ? args[++i] : Number(args[++i]);
    else seeds.push(args[i]);
}
const out = openSync(settings.out, 'w');

// Nothing kept on disk between runs: each run starts from the same state, as ours does.
const config = new Configuration({ persistStorage: false, purgeOnStart: true, systemInfoV2: true });
let failed = 0;
const crawler = new PlaywrightCrawler(
    {
        launchContext: { launcher: chromium, launchOptions: peerLaunchOptions() },
        browserPoolOptions: { useFingerprints: false },
        minConcurrency: settings.jobs,
        maxConcurrency: settings.jobs,
        maxRequestsPerCrawl: settings['max-pages'],
        maxRequestRetries: 0,
        respectRobotsTxtFile: true,
        async requestHandler({ request, page, enqueueLinks }) {
            const links = await page.evaluate(() => Array.from(document.links, String));
            const from = page.url();
            if (links.length) writeSync(out, links.map((l) => `${from}\t${l}\n`).join(''));
            const depth = request.userData.depth ?? 0;
            if (depth < settings.depth)
                await enqueueLinks({ strategy: 'same-hostname', userData: { depth: depth + 1 } });
        },
        failedRequestHandler() {
            ++failed;
        },
    },
    config,
);
await crawler.run(seeds.map((url) => ({ url, userData: { depth: 0 } })));
closeSync(out);
process.stderr.write(`crawl-peer: ${crawler.stats.state.requestsFinished} pages read, ${failed} failed\n`);
process.exit(0);
