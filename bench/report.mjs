// Prints the benchmark's table: every figure, ours, the peer's, the ratio, and the target.
//   node report.mjs ours.json peer.json
// The last line reads: gather-100k: <ours> ms, peer <theirs> ms, ratio <ours/theirs>

import { readFileSync } from 'node:fs';

const [oursPath, peerPath] = process.argv.slice(2);
const ours = JSON.parse(readFileSync(oursPath, 'utf8'));
const peer = JSON.parse(readFileSync(peerPath, 'utf8'));

function median(values) {
    if (!values || values.length === 0) return NaN;
    const sorted = [...values].sort((a, b) => a - b);
    const mid = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}
const series = (obj, key) => (obj && obj[key] ? obj[key] : []);
const oursPage = (page, key) => median(series(ours.pages[page], key));
const peerPage = (page, key) => median(series(peer.pages[page], key));
const sum = (a, b) => a.map((x, i) => x + b[i]);
const allOurs = (key) => median(Object.values(ours.pages).flatMap((p) => series(p, key)));
const allPeer = (key) => median(Object.values(peer.pages).flatMap((p) => series(p, key)));

const rows = [];
function row(figure, oursValue, peerValue, unit, target = '', met = null) {
    rows.push({ figure, oursValue, peerValue, unit, target, met });
}
const within = (value, limit) => Number.isFinite(value) && value <= limit;

const pages = Object.keys(ours.pages);
const startup = allOurs('startup');
row('start-up to window shown (peer: browser launch)', startup, allPeer('launch'), 'ms', '< 700 ms', startup < 700);

for (const page of pages) {
    row(`${page}: Enter to captions updated (peer: goto until load)`, oursPage(page, 'linksEnter'), peerPage(page, 'load'), 'ms');
    row(`${page}: Enter to load finished (peer: goto until load)`, oursPage(page, 'linksLoad'), peerPage(page, 'load'), 'ms');
    row(`${page}: Enter again on the loaded page, to captions updated`, oursPage(page, 'framesEnter'), peerPage(page, 'load'), 'ms');
}

const gatherTargets = {
    'links-100000': ['< 500 ms, ratio <= 0.25', (v, p) => v < 500 && v / p <= 0.25],
    'links-10000': ['< 80 ms', (v) => v < 80],
};
for (const page of pages) {
    const value = oursPage(page, 'linksPainted');
    const [target, check] = gatherTargets[page] ?? ['', null];
    row(`${page}: cmdGetLinks click to last line shown (peer: first evaluate, every frame)`, value, peerPage(page, 'gather'), 'ms',
        target, check ? check(value, peerPage(page, 'gather')) : null);
}
for (const page of pages) {
    const value = oursPage(page, 'framesPainted');
    const isFrameset = page === 'frameset';
    row(`${page}: cmdGetFrameLinks click to last line shown (peer: first evaluate, every frame)`, value, peerPage(page, 'gather'), 'ms',
        isFrameset ? '< 60 ms' : '', isFrameset ? value < 60 : null);
}
for (const page of pages) {
    row(`${page}: click until the handler returned, cmdGetLinks / cmdGetFrameLinks`,
        oursPage(page, 'linksHandler'), oursPage(page, 'framesHandler'), 'ms');
}
for (const page of pages) {
    row(`${page}: peer warm repeat of the evaluate`, NaN, peerPage(page, 'gatherWarm'), 'ms');
}
for (const page of pages) {
    const peerClose = median(sum(series(peer.pages[page], 'write'), series(peer.pages[page], 'close')));
    row(`${page}: closing with the list saved (peer: write the file, close)`, oursPage(page, 'close'), peerClose, 'ms');
}

const big = 'links-100000';
const whole = median(series(ours.whole, 'wall'));
const peerWhole = peerPage(big, 'job');
row('whole job, 100,000 links: start, load, gather, close and save', whole, peerWhole, 'ms', 'ratio <= 0.6', whole / peerWhole <= 0.6);

// The whole job holds one load and one gather of the page, as the peer's job does.
const memory = median(series(ours.whole, 'peakPssMB'));
row('peak memory, 100,000-link page loaded and gathered, all processes (summed PSS)', memory, peerPage(big, 'peakPssMB'), 'MB',
    '< 600 MB', memory < 600);
for (const [prefix, moment] of [['pssLoaded.', 'loaded'], ['pssGathered.', 'gathered']]) {
    for (const role of ['self', 'renderer', 'zygote']) {
        row(`  of which, page ${moment}: ${role === 'self' ? 'the program (with the engine\'s browser side)' : `the engine's ${role}`}`,
            median(series(ours.whole, prefix + role)), NaN, 'MB');
    }
}
for (const page of pages) {
    row(`${page}: peak memory, two loads and two gathers, all processes (summed PSS)`, oursPage(page, 'peakPssMB'),
        peerPage(page, 'peakPssMB'), 'MB');
}

const saveTen = median(series(ours.growth, 'close'));
if (ours.save) {
    const save = median(series(ours.save, 'close'));
    row('saving a list of 1,000,000 lines (close with the list saved)', save, NaN, 'ms', '< 500 ms', save < 500);
}
row('saving the list after ten runs of 100,000 (1,000,010 lines)', saveTen, NaN, 'ms', '< 500 ms', saveTen < 500);

const g100 = oursPage(big, 'linksPainted');
const g10 = oursPage('links-10000', 'linksPainted');
row('growth: gather 100,000 / gather 10,000', g100 / g10, peerPage(big, 'gather') / peerPage('links-10000', 'gather'), 'x',
    '<= 11', within(g100 / g10, 11));
const first = median(series(ours.growth, 'growthFirst'));
const last = median(series(ours.growth, 'growthLast'));
row('growth: ten runs of 100,000 in one list, first run', first, NaN, 'ms');
row('growth: ten runs of 100,000 in one list, tenth run', last, NaN, 'ms');
const tenthRatio = median(series(ours.growth, 'growthRatio'));
row('growth: tenth run / first run (median of the per-process ratios)', tenthRatio, NaN, 'x', '<= 1.3', within(tenthRatio, 1.3));

if (ours.profile) {
    const steps = [
        ['bridgeFullCold', 'page read round trip, first in the document (the bridge\'s script)'],
        ['bridgeFullWarm', 'page read round trip, repeated'],
        ['decode', 'decode of the reply'],
        ['algorithmPage', 'cmdGetLinks algorithm over the decoded page'],
        ['algorithmFrames', 'cmdGetFrameLinks algorithm over the decoded page'],
        ['append', 'append to the list view (empty view)'],
        ['appendSecond', 'append to the list view (holding one run already)'],
        ['paint', 'paint of the list view'],
        ['click', 'the whole click, for comparison (warm renderer)'],
        ['bridgeCountsCold', 'read of the counts (navigation captions)'],
        ['bridgeWorkFromIsolatedCold', 'other reads, first in the document: the bridge\'s per-link work walked by Array.from'],
        ['indexedLoopIsolatedCold', '  ... an indexed loop reading href once, JSON'],
        ['hrefJsonIsolatedCold', '  ... Array.from reading href once, JSON'],
        ['hrefJoinIsolatedCold', '  ... Array.from reading href once, joined by line feeds'],
        ['hrefJoinMainCold', '  ... the same in the main world'],
    ];
    const growth = [
        ['bridgeFullRendererGrowthMB', 'renderer memory added by the bridge\'s read'],
        ['hrefJsonIsolatedRendererGrowthMB', '  ... by Array.from reading href once, JSON'],
        ['hrefJoinIsolatedRendererGrowthMB', '  ... by Array.from reading href once, joined'],
        ['appendSelfGrowthMB', 'program memory added by the append to the list view'],
    ];
    for (const [page, figures] of Object.entries(ours.profile)) {
        for (const [key, label] of steps) row(`breakdown ${page}: ${label}`, median(series(figures, key)), NaN, 'ms');
        for (const [key, label] of growth) row(`breakdown ${page}: ${label}`, median(series(figures, key)), NaN, 'MB');
    }
}

function fmt(value, unit) {
    if (!Number.isFinite(value)) return '-';
    if (unit === 'x') return value.toFixed(2);
    return value >= 100 ? value.toFixed(0) : value.toFixed(1);
}
const table = rows.map((r) => [
    r.figure,
    `${fmt(r.oursValue, r.unit)}${Number.isFinite(r.oursValue) ? ' ' + r.unit : ''}`,
    `${fmt(r.peerValue, r.unit)}${Number.isFinite(r.peerValue) ? ' ' + r.unit : ''}`,
    Number.isFinite(r.oursValue / r.peerValue) && r.unit !== 'x' ? (r.oursValue / r.peerValue).toFixed(2) : '-',
    r.target,
    r.met === null ? '' : r.met ? 'met' : 'NOT MET',
]);
const header = ['figure', 'ours', 'peer', 'ratio', 'target', ''];
const widths = header.map((h, i) => Math.max(h.length, ...table.map((t) => t[i].length)));
const line = (cells) => cells.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  ').trimEnd();
console.log(`runs: ours ${ours.runs} after ${ours.warmup} warm-up, peer ${peer.runs} after ${peer.warmup} warm-up (medians)`);
console.log(line(header));
console.log(widths.map((w) => '-'.repeat(w)).join('  '));
for (const t of table) console.log(line(t));
const peerGather = peerPage(big, 'gather');
console.log(`gather-100k: ${g100.toFixed(0)} ms, peer ${peerGather.toFixed(0)} ms, ratio ${(g100 / peerGather).toFixed(2)}`);
