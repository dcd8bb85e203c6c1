// The peer: Debian's Chromium, headless, scripted with playwright-core the way a power user would
// gather a page's links. One fresh browser per job: launch, goto until "load", the first evaluate
// of document.links over every frame, the list written to a file, close; after the job's own figures,
// the same page loaded again over it and gathered, as our window's second Enter does. Then the big
// page from /cached/ twice on one profile, in two launches: from an empty profile, and from the
// disk cache the first filled.
//
//   node peer.mjs --base http://127.0.0.1:PORT --expected DIR --out peer.json
//                 [--pages a,b,c] [--runs 5] [--warmup 1] [--work DIR] [--cached-page links-100000]

import { chromium } from 'playwright-core';
import { peerLaunchOptions } from './peer-launch.mjs';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { descendantsOf, PeakSampler } from './procmem.mjs';

function option(name, fallback) {
    const i = process.argv.indexOf(`--${name}`);
    return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const base = option('base', '');
const expectedDir = option('expected', '');
const outPath = option('out', 'peer.json');
const runs = Math.max(1, Number(option('runs', '5')));
const warmup = Math.max(0, Number(option('warmup', '1')));
const workDir = option('work', tmpdir());
const wanted = option('pages', 'links-1000,links-10000,links-100000,frameset,nested,script-links-100000').split(',');
if (!base || !expectedDir) {
    console.error('peer: --base and --expected are required');
    process.exit(2);
}

const index = new Map(
    readFileSync(join(expectedDir, 'pages.tsv'), 'utf8')
        .trim()
        .split('\n')
        .map((line) => line.split('\t'))
        .map(([name, path]) => [name, path]),
);
const expectedLines = (name) => readFileSync(join(expectedDir, `${name}.frames.txt`), 'utf8').split('\n').slice(0, -1);


async function gatherEveryFrame(page) {
    let links = [];
    for (const frame of page.frames()) links = links.concat(await frame.evaluate(() => Array.from(document.links, String)));
    return links;
}

// The browser's own user's folders (HOME and the XDG base folders) in `home`, as our jobs get theirs:
// nothing of the user's is read or kept.
const userFolders = (home) => ({
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, '.local', 'share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_STATE_HOME: join(home, '.local', 'state'),
    XDG_CONFIG_HOME: join(home, '.config'),
});

// A navigation may take longer than Playwright's 30 s on a machine loaded by other work; the time
// allowed changes no figure, only whether a slow run ends the benchmark.
const kNavigationTimeoutMs = 180000;

async function launch(userDataDir) {
    const context = await chromium.launchPersistentContext(
        userDataDir,
        peerLaunchOptions({ env: userFolders(join(userDataDir, 'home')) }),
    );
    context.setDefaultTimeout(kNavigationTimeoutMs);
    return context;
}

function matches(links, name) {
    const expected = expectedLines(name);
    const inOrder = links.length === expected.length && links.every((l, i) => l === expected[i]);
    return { inOrder, complete: inOrder || [...links].sort().join('\n') === [...expected].sort().join('\n') };
}

async function job(name) {
    const userDataDir = mkdtempSync(join(workDir, 'peer-profile-'));
    const listPath = join(userDataDir, '..', `peer-links-${process.pid}.txt`);
    const sampler = new PeakSampler(() => descendantsOf(process.pid));
    const t0 = performance.now();
    const context = await launch(userDataDir);
    const page = context.pages()[0] ?? (await context.newPage());
    const tLaunch = performance.now();
    await page.goto(base + index.get(name), { waitUntil: 'load' });
    const tLoad = performance.now();
    const links = await gatherEveryFrame(page);
    const tGather = performance.now();
    writeFileSync(listPath, links.map((l) => l + '\r\n').join(''));
    const tWrite = performance.now();
    sampler.sample();
    // The warm repeat is timed for reference only and kept out of the job.
    await gatherEveryFrame(page);
    const tWarm = performance.now();
    const peakPssMB = sampler.peakKiB / 1024;
    // The same second navigation as our window's (the page loaded again over the loaded one, then
    // gathered), kept out of the job as well; the memory of both loads is its own figure.
    await page.goto(base + index.get(name), { waitUntil: 'load' });
    const tLoadAgain = performance.now();
    const linksAgain = await gatherEveryFrame(page);
    const tGatherAgain = performance.now();
    sampler.sample();
    await context.close();
    const tClose = performance.now();
    const peakPssTwoLoadsMB = sampler.stop();
    rmSync(userDataDir, { recursive: true, force: true });
    rmSync(listPath, { force: true });

    const { inOrder, complete } = matches(links, name);
    return {
        launch: tLaunch - t0,
        load: tLoad - tLaunch,
        gather: tGather - tLoad,
        write: tWrite - tGather,
        gatherWarm: tWarm - tWrite,
        loadAgain: tLoadAgain - tWarm,
        gatherAgain: tGatherAgain - tLoadAgain,
        close: tClose - tGatherAgain,
        job: tClose - t0 - (tGatherAgain - tWrite),
        peakPssMB,
        peakPssTwoLoadsMB,
        links: links.length,
        inOrder,
        complete: complete && matches(linksAgain, name).complete,
    };
}

// A launch of its own that loads the page and then reads the two counts our captions show. At `load`
// the renderer may still have the page's layout ahead of it, which a first evaluate waits for; our
// captions come after their read, so this is the peer's side of the same moment.
async function countJob(name) {
    const userDataDir = mkdtempSync(join(workDir, 'peer-profile-'));
    const context = await launch(userDataDir);
    const page = context.pages()[0] ?? (await context.newPage());
    const t0 = performance.now();
    await page.goto(base + index.get(name), { waitUntil: 'load' });
    const tLoad = performance.now();
    await page.evaluate(() => [document.links.length, window.frames.length]);
    const tCounted = performance.now();
    await context.close();
    rmSync(userDataDir, { recursive: true, force: true });
    return { loadInCountJob: tLoad - t0, loadThenCount: tCounted - t0 };
}

// One launch on `userDataDir` that loads the page from the server's /cached/ (headers that let the
// browser keep it), gathers it and closes.
async function cachedJob(name, userDataDir) {
    const t0 = performance.now();
    const context = await launch(userDataDir);
    const page = context.pages()[0] ?? (await context.newPage());
    const tLaunch = performance.now();
    await page.goto(base + '/cached' + index.get(name), { waitUntil: 'load' });
    const tLoad = performance.now();
    const links = await gatherEveryFrame(page);
    await context.close();
    return { launch: tLaunch - t0, load: tLoad - tLaunch, complete: matches(links, name).complete };
}

const result = { runs, warmup, pages: {} };
// One job before all others warms the file cache and the browser's files, whatever --warmup says.
await job(wanted[0]);
for (const name of wanted) {
    if (!index.has(name)) throw new Error(`peer: unknown page ${name}`);
    const samples = [];
    for (let i = 0; i < warmup + runs; ++i) {
        const r = { ...(await job(name)), ...(await countJob(name)) };
        if (!r.complete) throw new Error(`peer: ${name}: ${r.links} links gathered, not the expected ones`);
        if (i >= warmup) samples.push(r);
        process.stderr.write(`peer: ${name} ${i < warmup ? 'warm-up' : `run ${i - warmup + 1}`}: ` +
            `gather ${r.gather.toFixed(0)} ms, job ${r.job.toFixed(0)} ms\n`);
    }
    const series = {};
    for (const key of Object.keys(samples[0])) series[key] = samples.map((s) => s[key]);
    result.pages[name] = series;
}
// The big page twice on one profile, each in a launch of its own: from an empty profile, then from
// the disk cache the first launch filled.
const cachedPage = option('cached-page', 'links-100000');
const first = [];
const again = [];
for (let i = 0; i < warmup + runs; ++i) {
    const userDataDir = mkdtempSync(join(workDir, 'peer-profile-'));
    const empty = await cachedJob(cachedPage, userDataDir);
    const kept = await cachedJob(cachedPage, userDataDir);
    rmSync(userDataDir, { recursive: true, force: true });
    if (!empty.complete || !kept.complete) throw new Error(`peer: ${cachedPage} from /cached/: not the expected links`);
    process.stderr.write(`peer: ${cachedPage} from the disk cache ${i < warmup ? 'warm-up' : `run ${i - warmup + 1}`}: ` +
        `load ${empty.load.toFixed(0)} ms, then ${kept.load.toFixed(0)} ms\n`);
    if (i >= warmup) {
        first.push(empty);
        again.push(kept);
    }
}
const seriesOf = (samples) => Object.fromEntries(Object.keys(samples[0]).map((key) => [key, samples.map((s) => s[key])]));
result.cacheFirst = seriesOf(first);
result.cacheAgain = seriesOf(again);
writeFileSync(outPath, JSON.stringify(result, null, 1) + '\n');
