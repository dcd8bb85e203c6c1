// The crawl's figures: `anchortrawler-dump --crawl -j 8` (the headless shell) beside crawlee's
// PlaywrightCrawler on Debian's Chromium (crawl-peer.mjs), both whole processes from the same state
// (a fresh HOME and XDG folders, a fresh crawl) crawling the generated site of crawl-site.mjs from
// the root of each of its two hosts, to the same depth, within each host, obeying robots.txt, eight
// pages at once. The links found should be the same on both sides, page by page: a run that differs
// from the first is run once more, and the table says how many runs still differed. Prints the table
// and ends with
//   crawl-<pages read>: X pages/s, peer Y pages/s, ratio R, links N (the same), peak X MB, peer Y MB
// --pages and --depth make a larger site (--sides ours: without the peer), for the memory of a long
// crawl, which must not grow with the pages read.
//
//   node crawl.mjs --dump PATH [--runs 3] [--warmup 1] [--work DIR] [--out crawl.json]
//                  [--pages 1000] [--depth 4] [--sides ours,peer]

import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { measureProcess } from './process-run.mjs';

function option(name, fallback) {
    const i = process.argv.indexOf(`--${name}`);
    return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const here = dirname(fileURLToPath(import.meta.url));
const dumpProgram = option('dump', '');
const runs = Math.max(1, Number(option('runs', '3')));
const warmup = Math.max(0, Number(option('warmup', '1')));
const workDir = option('work', tmpdir());
const outPath = option('out', 'crawl.json');
if (!dumpProgram) {
    console.error('crawl: --dump is required');
    process.exit(2);
}
mkdirSync(workDir, { recursive: true });

const treePages = Math.max(1, Number(option('pages', '1000')));
const DEPTH = Math.max(0, Number(option('depth', '4')));
const JOBS = 8;
// Well above what the site holds within the depth: the crawl ends by its depth, not by the cap.
const MAX_PAGES = 3 * 2 * treePages + 1000;
const sideNames = option('sides', 'ours,peer').split(',');

const site = spawn(process.execPath, [join(here, 'crawl-site.mjs'), '--pages', String(treePages), '--lifetime', '3600'],
    { stdio: ['ignore', 'pipe', 'inherit'] });
const port = await new Promise((resolve, reject) => {
    let text = '';
    site.stdout.on('data', (chunk) => {
        text += chunk;
        const m = /port (\d+)/.exec(text);
        if (m) resolve(Number(m[1]));
    });
    site.on('exit', () => reject(new Error('crawl: the site did not start')));
});
const seeds = ['127.0.0.1', '127.0.0.2'].map((host) => `http://${host}:${port}/p/0.html`);

// Each side's links as "PAGE<TAB>LINK" lines, sorted, and the pages it read.
const sides = {
    ours: {
        // Every host may take all eight, as crawlee has no per-host bound of its own.
        argv: [dumpProgram, '--engine', 'chromium', '--crawl', '--json', '--progress', '--depth', String(DEPTH),
            '--max-pages', String(MAX_PAGES), '-j', String(JOBS), '--per-host', String(JOBS), ...seeds],
        links: (r) => r.output.split('\n').filter(Boolean).map((line) => {
            const link = JSON.parse(line);
            return `${link.page}\t${link.url}`;
        }),
        pages: (r) => Number(/crawl: (\d+) read, 0 in the frontier/.exec(r.stderr.split('\n').filter(Boolean).pop())?.[1]),
    },
    peer: {
        argv: [process.execPath, join(here, 'crawl-peer.mjs'), '--depth', String(DEPTH), '--max-pages', String(MAX_PAGES),
            '--jobs', String(JOBS), '--out', '/dev/stdout', ...seeds],
        env: { CRAWLEE_STORAGE_DIR: '{root}/crawlee' },
        links: (r) => r.output.split('\n').filter((line) => line.includes('\t')),
        // As ours counts them: every page asked for, those that failed (the 404s) too.
        pages: (r) => {
            const m = /crawl-peer: (\d+) pages read, (\d+) failed/.exec(r.stderr);
            return m ? Number(m[1]) + Number(m[2]) : NaN;
        },
    },
};

const result = { runs, warmup, treePages, depth: DEPTH, jobs: JOBS, samples: Object.fromEntries(sideNames.map((n) => [n, []])) };
let reference = null;
const order = (i, names) => names.map((_, k) => names[(i + k) % names.length]);
// The pages whose links one side found and the other did not, for the message of a failed run.
function differingPages(links, expected) {
    const count = (list) => list.reduce((m, l) => m.set(l.split('\t')[0], (m.get(l.split('\t')[0]) ?? 0) + 1), new Map());
    const [a, b] = [count(links), count(expected)];
    return [...new Set([...a.keys(), ...b.keys()])].filter((page) => a.get(page) !== b.get(page)).slice(0, 10);
}
// A run whose links differ from the first one's is run once more, and said so on stderr; a second
// such run is kept, with the pages that differ, and the table says so.
async function run(name, label) {
    const side = sides[name];
    for (let attempt = 1; ; ++attempt) {
        const r = await measureProcess(side.argv, workDir, side.env ?? {});
        const links = side.links(r).sort();
        const pages = side.pages(r);
        reference ??= links;
        const same = links.length === reference.length && links.every((l, k) => l === reference[k]);
        process.stderr.write(`crawl: ${label}: ${pages} pages, ${links.length} links, ${(r.ms / 1000).toFixed(1)} s, ` +
            `peak ${r.peakPssMB.toFixed(0)} MB${same ? '' : ', not the links of the first run'}\n`);
        if (!Number.isFinite(pages))
            throw new Error(`crawl: ${label}: no count of pages read\n${r.stderr.split('\n').slice(-20).join('\n')}`);
        const differing = same ? [] : differingPages(links, reference);
        if (same || attempt === 2)
            return { ms: r.ms, pages, links: links.length, peakPssMB: r.peakPssMB, differing };
        process.stderr.write(`crawl: ${label}: pages whose links differ: ${differing.join(' ')}; run once more\n`);
        const [have, want] = [new Set(links), new Set(reference)];
        const missing = reference.filter((l) => !have.has(l)).slice(0, 5);
        const extra = links.filter((l) => !want.has(l)).slice(0, 5);
        process.stderr.write(`crawl: ${label}: missing ${JSON.stringify(missing)}, extra ${JSON.stringify(extra)}\n`);
    }
}
for (let i = 0; i < warmup + runs; ++i) {
    for (const name of order(i, sideNames)) {
        const sample = await run(name, `${i < warmup ? 'warm-up' : `run ${i - warmup + 1}`} ${name}`);
        if (i >= warmup) result.samples[name].push(sample);
    }
}
site.kill();
writeFileSync(outPath, JSON.stringify(result, null, 1) + '\n');

function median(values) {
    const sorted = [...values].sort((a, b) => a - b);
    const mid = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}
const med = (name, key) => median(result.samples[name].map((s) => s[key]));
const rate = (name) => median(result.samples[name].map((s) => (s.pages * 1000) / s.ms));
const table = (rows) => {
    const widths = rows[0].map((_, c) => Math.max(...rows.map((r) => r[c].length)));
    return rows.map((r) => r.map((cell, c) => (c === 0 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join('  ').trimEnd());
};
const lines = [];
const what = `crawl of ${med('ours', 'pages')} pages on two hosts, depth ${DEPTH}, ${JOBS} at once`;
if (!sideNames.includes('peer')) {
    lines.push(...table([
        ['figure', 'ours', 'target', ''],
        [`${what}: pages per second`, rate('ours').toFixed(1), '', ''],
        [`${what}: links found`, String(med('ours', 'links')), '', ''],
        [`${what}: peak memory of all processes (MB)`, med('ours', 'peakPssMB').toFixed(0), '< 1024 MB',
            med('ours', 'peakPssMB') < 1024 ? 'met' : 'MISSED'],
    ]));
    lines.push('', `crawl: medians of ${runs} runs after ${warmup} warm-up; each process with a fresh HOME and XDG folders`);
    process.stdout.write(lines.join('\n') + '\n');
    process.exit(0);
}
const differingRuns = [...result.samples.ours, ...result.samples.peer].filter((s) => s.differing.length).length;
const [oursRate, peerRate] = [rate('ours'), rate('peer')];
const [oursPeak, peerPeak] = [med('ours', 'peakPssMB'), med('peer', 'peakPssMB')];
lines.push(...table([
    ['figure', 'ours', 'peer', 'ours/peer', 'target', ''],
    [`${what}: pages per second`, oursRate.toFixed(1), peerRate.toFixed(1), (oursRate / peerRate).toFixed(2),
        'ratio >= 2', oursRate / peerRate >= 2 ? 'met' : 'MISSED'],
    ['the same: whole process, exec to exit (s)', (med('ours', 'ms') / 1000).toFixed(1), (med('peer', 'ms') / 1000).toFixed(1),
        (med('ours', 'ms') / med('peer', 'ms')).toFixed(2), '', ''],
    ['the same: links found', String(med('ours', 'links')), String(med('peer', 'links')), '', 'the same, page by page',
        differingRuns === 0 ? 'met' : `MISSED on ${differingRuns} of ${2 * runs} runs`],
    ['the same: peak memory of all processes (MB)', oursPeak.toFixed(0), peerPeak.toFixed(0), (oursPeak / peerPeak).toFixed(2),
        '< 1024 MB', oursPeak < 1024 ? 'met' : 'MISSED'],
]));
lines.push('', `crawl: medians of ${runs} runs after ${warmup} warm-up, the sides alternating; each process with a fresh HOME and XDG folders`);
lines.push(`crawl-${med('ours', 'pages')}: ${oursRate.toFixed(1)} pages/s, peer ${peerRate.toFixed(1)} pages/s, ratio ${(oursRate / peerRate).toFixed(2)}, ` +
    `links ${med('ours', 'links')} (${differingRuns ? `not the same on ${differingRuns} runs` : 'the same'}), peak ${oursPeak.toFixed(0)} MB, peer ${peerPeak.toFixed(0)} MB`);
process.stdout.write(lines.join('\n') + '\n');
