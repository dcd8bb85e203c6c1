// Records the peer's own engine trace of one `goto` until `load` followed by the captions' two
// counts, and prints, as trace.mjs does for ours, the main threads' long tasks and the moments of
// DOMContentLoaded and `load`, with the two figures the benchmark takes of the same launch:
//
//   node bench/peer-trace.mjs --base http://127.0.0.1:PORT --page links-100000 --out peer-trace.json
//
// Same launch as peer.mjs (peer-launch.mjs), on a fresh profile that is removed afterwards.

import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { peerLaunchOptions } from './peer-launch.mjs';
import { summary, traceCategories } from './trace-summary.mjs';

function options(argv) {
    const found = { base: '', page: 'links-100000', out: 'peer-trace.json', threshold: '20' };
    for (let i = 0; i < argv.length; i += 2) found[argv[i].replace(/^--/, '')] = argv[i + 1];
    if (!found.base) throw new Error('--base is required: the address of bench/server.mjs');
    return found;
}


const settings = options(process.argv.slice(2));
const profile = mkdtempSync(join(tmpdir(), 'anchortrawler-peer-trace-'));
try {
    const context = await chromium.launchPersistentContext(profile, peerLaunchOptions());
    const page = context.pages()[0] ?? (await context.newPage());
    const session = await context.newCDPSession(page);
    const events = [];
    session.on('Tracing.dataCollected', (message) => events.push(...message.value));
    const complete = new Promise((resolve) => session.on('Tracing.tracingComplete', resolve));
    await session.send('Tracing.start', {
        transferMode: 'ReportEvents',
        traceConfig: { includedCategories: traceCategories },
    });
    const start = performance.now();
    await page.goto(`${settings.base}/${settings.page}.html`, { waitUntil: 'load', timeout: 120000 });
    const loaded = performance.now();
    await page.evaluate(() => [document.links.length, window.frames.length]);
    const counted = performance.now();
    await session.send('Tracing.end');
    await complete;
    await context.close();

    writeFileSync(settings.out, JSON.stringify(events));
    console.log(`peer: goto until load ${(loaded - start).toFixed(0)} ms, then the two counts ` +
        `${(counted - loaded).toFixed(0)} ms; ${events.length} events in ${settings.out}`);
    for (const line of summary(events, Number(settings.threshold))) console.log(line);
} finally {
    rmSync(profile, { recursive: true, force: true });
}
