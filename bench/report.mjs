// Prints the benchmark's table: every figure, ours, the peer's, the ratio, and the target.
//   node report.mjs ours.json peer.json [listview.json...]
// Each listview.json is one run of listview_bench (the list view alone); their medians join the table.
// The closing lines read:
//   gather-100k after the page has settled: <ours> ms, peer <theirs> ms, ratio <ours/theirs>
//   gather-100k: <ours> ms, peer <theirs> ms, ratio <ours/theirs>
//   load-100k: first <ours> ms, again <ours> ms, peer <theirs> ms
//   memory-peak: <the highest of the jobs' peaks> MB

import { readFileSync } from 'node:fs';

const [oursPath, peerPath, ...listViewPaths] = process.argv.slice(2);
const ours = JSON.parse(readFileSync(oursPath, 'utf8'));
const peer = JSON.parse(readFileSync(peerPath, 'utf8'));
const listViewRuns = listViewPaths.map((path) => JSON.parse(readFileSync(path, 'utf8')));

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
// peerWarm: the peer's warm repeat of its evaluate, given beside the first one for the gathering rows.
function row(figure, oursValue, peerValue, unit, target = '', met = null, peerWarm = NaN) {
    rows.push({ figure, oursValue, peerValue, unit, target, met, peerWarm, pair: false });
}
// Two figures of ours side by side in the ours and peer columns ("a / b" in the label): no ratio.
function pairRow(figure, first, second, unit) {
    rows.push({ figure, oursValue: first, peerValue: second, unit, target: '', met: null, peerWarm: NaN, pair: true });
}
// A figure of ours alone that can be well under a millisecond (a paint): shown to the microsecond.
function fineRow(figure, value, unit) {
    rows.push({ figure, oursValue: value, peerValue: NaN, unit, target: '', met: null, peerWarm: NaN, pair: false, fine: true });
}
const within = (value, limit) => Number.isFinite(value) && value <= limit;

const pages = Object.keys(ours.pages);
const big = 'links-100000';
// Every job of ours runs on the program's persistent profile in user's folders of its own, and every
// launch of the peer on a profile of its own: both start empty, with no disk cache, unless a row says
// otherwise (the rows "from the disk cache").
const startup = allOurs('startup');
row('start-up to window shown, persistent profile, empty (peer: browser launch, empty profile)', startup, allPeer('launch'),
    'ms', '< 700 ms', startup < 700);
const startupKept = median(series(ours.cacheAgain, 'startup'));
row('start-up to window shown, persistent profile kept from an earlier process (peer: its second launch on one profile)',
    startupKept, median(series(peer.cacheAgain, 'launch')), 'ms', '< 700 ms', within(startupKept, 700));

// The load targets hold for the pages of 10,000 and 100,000 links: at most 0.8 of the peer's goto
// until load, for the first page of the window and for the same page entered again over it (the
// browser panel open by then), and again at most 1.1 of first.
const loadTargets = new Set(['links-10000', 'links-100000']);
for (const page of pages) {
    const first = oursPage(page, 'linksEnter');
    const again = oursPage(page, 'framesEnter');
    const peerFirst = peerPage(page, 'load');
    const peerAgain = peerPage(page, 'loadAgain');
    const targeted = loadTargets.has(page);
    row(`${page}: Enter to captions updated, first page of the window (peer: goto until load)`, first, peerFirst, 'ms',
        targeted ? 'ratio <= 0.8' : '', targeted ? within(first / peerFirst, 0.8) : null);
    row(`${page}: Enter to load finished (peer: goto until load)`, oursPage(page, 'linksLoad'), peerFirst, 'ms');
    // The moment the peer's figure stops at: both engines lay the whole document out in the task
    // that fires `load`, right after it, and answer no read before that layout is done.
    row(`${page}: Enter to the page's load event, first page (peer: goto until load)`,
        oursPage(page, 'linksToLoadEvent'), peerFirst, 'ms');
    row(`${page}: Enter again to the page's load event (peer: its own second goto, until load)`,
        oursPage(page, 'framesToLoadEvent'), peerAgain, 'ms');
    row(`${page}: Enter to captions updated, first page (peer: goto until load, then the same two counts read)`, first,
        peerPage(page, 'loadThenCount'), 'ms');
    row(`${page}: Enter again, the panel open after the first page, to captions updated (peer: goto until load)`, again,
        peerFirst, 'ms', targeted ? 'ratio <= 0.8' : '', targeted ? within(again / peerFirst, 0.8) : null);
    row(`${page}: Enter again, to captions updated (peer: its own second goto on its page, until load)`, again, peerAgain,
        'ms');
    row(`${page}: Enter again / Enter first (peer: second goto / first)`, again / first, peerAgain / peerFirst, 'x',
        targeted ? '<= 1.1' : '', targeted ? within(again / first, 1.1) : null);
    pairRow(`${page}: CPU time of all processes from Enter to captions updated, first / again`,
        oursPage(page, 'linksEnterCpu'), oursPage(page, 'framesEnterCpu'), 'ms');
}

const gatherTargets = {
    'links-100000': ['< 500 ms, ratio <= 0.25', (v, p) => v < 500 && v / p <= 0.25],
    'links-10000': ['< 80 ms', (v) => v < 80],
};
// Each click is timed at two moments, each in job processes of its own and on a fresh document:
// right after the engine's load finished (the renderer may still be busy with the page's first layout
// and paint), and after the page has settled (the engine drew a frame of the page, then ~100 ms
// idle; that wait is not in the figure).
// The peer's figures beside them: its first evaluate after "load", and its warm repeat.
const moments = [
    ['', 'right after load'],
    ['Settled', 'after the page has settled'],
];
for (const [button, key, targets] of [
    ['cmdGetLinks', 'links', gatherTargets],
    ['cmdGetFrameLinks', 'frames', { frameset: ['< 60 ms', (v) => v < 60] }],
]) {
    for (const page of pages) {
        for (const [suffix, moment] of moments) {
            const value = oursPage(page, `${key}${suffix}Painted`);
            const [target, check] = targets[page] ?? ['', null];
            row(`${page}: ${button} click ${moment}, to last line shown`, value, peerPage(page, 'gather'), 'ms',
                target, check ? check(value, peerPage(page, 'gather')) : null, peerPage(page, 'gatherWarm'));
        }
    }
}
for (const page of pages) {
    pairRow(`${page}: click until the handler returned, cmdGetLinks / cmdGetFrameLinks (right after load)`,
        oursPage(page, 'linksHandler'), oursPage(page, 'framesHandler'), 'ms');
}
for (const page of pages) {
    pairRow(`${page}: the settle wait before a settled click (kept out of it), cmdGetLinks / cmdGetFrameLinks`,
        oursPage(page, 'linksSettledSettleWait'), oursPage(page, 'framesSettledSettleWait'), 'ms');
}
for (const page of pages) {
    const peerClose = median(sum(series(peer.pages[page], 'write'), series(peer.pages[page], 'close')));
    row(`${page}: closing with the list saved (peer: write the file, close)`, oursPage(page, 'close'), peerClose, 'ms');
}

const whole = median(series(ours.whole, 'wall'));
const peerWhole = peerPage(big, 'job');
row('whole job, 100,000 links: start, load, gather, close and save', whole, peerWhole, 'ms', 'ratio <= 0.6', whole / peerWhole <= 0.6);

// The whole job holds one load and one gather of the page, as the peer's job does.
const memory = median(series(ours.whole, 'peakPssMB'));
row('peak memory, 100,000-link page loaded and gathered, all processes (summed PSS)', memory, peerPage(big, 'peakPssMB'), 'MB',
    '< 600 MB', memory < 600);
// Every process role the job saw ("self" is the program, with the engine's browser side and its
// in-process GPU and network threads; renderers are the zygote's children).
const roleRank = (role) => ({ self: 0, renderer: 1 })[role] ?? 2;
const roles = [...new Set(Object.keys(ours.whole).filter((k) => k.startsWith('pss')).map((k) => k.split('.')[1]))]
    .sort((a, b) => roleRank(a) - roleRank(b) || a.localeCompare(b));
const roleName = (role) => (role === 'self' ? 'the program (with the engine\'s browser side)' : `the engine's ${role}`);
for (const [prefix, moment] of [['pssLoaded.', 'page loaded'], ['pssGathered.', 'page gathered'], ['pss.', 'before closing']]) {
    for (const role of roles) row(`  of which, ${moment}: ${roleName(role)}`, median(series(ours.whole, prefix + role)), NaN, 'MB');
}
for (const page of pages) {
    const peak = oursPage(page, 'peakPssMB');
    row(`${page}: peak memory, two loads and two gathers (the right-after-load job), all processes (summed PSS)`, peak,
        peerPage(page, 'peakPssTwoLoadsMB'), 'MB', '< 600 MB', within(peak, 599.999));
}
// The first page's memory is given back once the second has loaded over it.
for (const page of pages) {
    pairRow(`${page}: memory of all processes once loaded, first page / the second over it`,
        oursPage(page, 'linksLoadedPssMB'), oursPage(page, 'framesLoadedPssMB'), 'MB');
}
// Once the second page has loaded, the window also holds the list of the first page's gather, which
// the user keeps: the target is set on what is held beside that list, as the list counts its bytes.
const givenBack = oursPage(big, 'framesLoadedPssMB') / oursPage(big, 'linksLoadedPssMB');
row(`${big}: memory once the second page has loaded / once the first had`, givenBack, NaN, 'x');
const secondLoaded = series(ours.pages[big], 'framesLoadedPssMB');
const listAtSecond = series(ours.pages[big], 'framesLoadedListMB');
const besideTheList = secondLoaded.length === listAtSecond.length
    ? median(secondLoaded.map((mb, i) => mb - listAtSecond[i])) / oursPage(big, 'linksLoadedPssMB') : NaN;
row(`${big}: the same, the first gather's list aside (${median(listAtSecond).toFixed(1)} MB as the list counts it)`,
    besideTheList, NaN, 'x', '<= 1.0', within(besideTheList, 1.0));
// The same split by process: the engine's side says whether the old page's memory was given back;
// the program's own grows by the list the first gather left in it, which the user keeps.
const rolesAt = (prefix) => [...new Set(Object.keys(ours.pages[big] ?? {}).filter((k) => k.startsWith(prefix))
    .map((k) => k.slice(prefix.length)))];
const engineAt = (prefix) => rolesAt(prefix).filter((role) => role !== 'self')
    .reduce((total, role) => total + oursPage(big, prefix + role), 0);
const engineBack = engineAt('pssSecondLoaded.') / engineAt('pssFirstLoaded.');
row(`${big}: the engine's processes once the second page has loaded / once the first had`, engineBack, NaN, 'x',
    '<= 1.0', within(engineBack, 1.0));
pairRow(`${big}: the program's own memory once loaded, first page / the second (with the first gather's list)`,
    oursPage(big, 'pssFirstLoaded.self'), oursPage(big, 'pssSecondLoaded.self'), 'MB');

// The big page from the server's /cached/ (headers that let it be kept), twice on one profile: a
// process on an empty profile, then a new process on the profile folders it left, from the disk cache.
const cacheFirst = median(series(ours.cacheFirst, 'cachedEnter'));
const cacheAgain = median(series(ours.cacheAgain, 'cachedEnter'));
const peerCacheFirst = median(series(peer.cacheFirst, 'load'));
const peerCacheAgain = median(series(peer.cacheAgain, 'load'));
row(`${big} from /cached/: Enter to captions updated, first process on an empty profile (peer: goto until load, first launch)`,
    cacheFirst, peerCacheFirst, 'ms');
row(`${big} from /cached/: the same in a new process on the kept profile, from the disk cache (peer: its second launch)`,
    cacheAgain, peerCacheAgain, 'ms');
row(`${big} from /cached/: from the disk cache / first (peer: the same)`, cacheAgain / cacheFirst, peerCacheAgain / peerCacheFirst, 'x');
// The highest of the jobs' peak memory (each the median over its runs), with the job it comes from.
const peaks = [
    ...pages.flatMap((page) => [
        [`${page} page job`, oursPage(page, 'peakPssMB')],
        [`${page} settled page job`, oursPage(page, 'settledJob.peakPssMB')],
    ]),
    ['whole job', median(series(ours.whole, 'peakPssMB'))],
    ['ten runs in one list', median(series(ours.growth, 'peakPssMB'))],
    ['save job', median(series(ours.save, 'peakPssMB'))],
    ['from the disk cache, first process', median(series(ours.cacheFirst, 'peakPssMB'))],
    ['from the disk cache, second process', median(series(ours.cacheAgain, 'peakPssMB'))],
].filter(([, value]) => Number.isFinite(value));
const [peakJob, peakValue] = peaks.reduce((a, b) => (b[1] > a[1] ? b : a));
row(`highest peak memory of any job, all processes (median of its runs): ${peakJob}`, peakValue, NaN, 'MB', '< 600 MB', peakValue < 600);

const saveTen = median(series(ours.growth, 'close'));
if (ours.save) {
    const save = median(series(ours.save, 'close'));
    row('saving a list of 1,000,000 lines (close with the list saved)', save, NaN, 'ms', '< 500 ms', save < 500);
}
row('saving the list after ten runs of 100,000 (1,000,010 lines)', saveTen, NaN, 'ms', '< 500 ms', saveTen < 500);

const g100 = oursPage(big, 'linksPainted');
const g10 = oursPage('links-10000', 'linksPainted');
const g100Settled = oursPage(big, 'linksSettledPainted');
const g10Settled = oursPage('links-10000', 'linksSettledPainted');
const peerGrowth = peerPage(big, 'gather') / peerPage('links-10000', 'gather');
row('growth: gather 100,000 / gather 10,000, clicks right after load', g100 / g10, peerGrowth, 'x', '<= 11', within(g100 / g10, 11));
row('growth: gather 100,000 / gather 10,000, clicks after the page has settled', g100Settled / g10Settled, peerGrowth, 'x',
    '<= 11', within(g100Settled / g10Settled, 11));
const first = median(series(ours.growth, 'growthFirst'));
const last = median(series(ours.growth, 'growthLast'));
row('growth: ten runs of 100,000 in one list, first run', first, NaN, 'ms');
row('growth: ten runs of 100,000 in one list, tenth run', last, NaN, 'ms');
const tenthRatio = median(series(ours.growth, 'growthRatio'));
row('growth: tenth run / first run (median of the per-process ratios)', tenthRatio, NaN, 'x', '<= 1.3', within(tenthRatio, 1.3));

// The list view alone (no engine, no window around it), at the size it has in the window.
if (listViewRuns.length > 0) {
    const listView = (key) => median(listViewRuns.map((run) => run[key]).filter(Number.isFinite));
    for (const [count, label] of [['10000', '10,000'], ['100000', '100,000']]) {
        row(`list view alone: append ${label} lines and paint`, listView(`append${count}`), NaN, 'ms');
        row(`list view alone: a second batch of ${label} onto them, append and paint`, listView(`appendSecond${count}`), NaN, 'ms');
        row(`list view alone: resident memory added by the first batch of ${label}`, listView(`append${count}ResidentMB`), NaN, 'MB');
    }
    row('list view alone: append 1,000,000 lines', listView('millionAppend'), NaN, 'ms');
    fineRow('list view alone: one paint holding 1,000,000 lines', listView('millionPaint'), 'ms');
    const longLine = listView('longLineLength').toLocaleString('en-US');
    fineRow(`list view alone: one paint at the start of a line of ${longLine} characters`, listView('longLineStartPaint'), 'ms');
    row('list view alone: End key on that line, with its paint', listView('longLineEndKey'), NaN, 'ms');
    row('list view alone: one paint at the end of that line', listView('longLineEndPaint'), NaN, 'ms');
}

if (ours.profile) {
    const steps = [
        ['bridgeFullCold', 'page read round trip, first in the document (the bridge\'s script)'],
        ['bridgeFullColdScript', '  ... of which the read script itself in the renderer'],
        ['bridgeFullWarm', 'page read round trip, repeated'],
        ['bridgeFullWarmScript', '  ... of which the read script itself in the renderer'],
        ['bridgeFullSettled', 'page read round trip, first in the document, after the page has settled (later in the process)'],
        ['bridgeFullSettledScript', '  ... of which the read script itself in the renderer'],
        ['settleWait', '  ... the settle wait before it'],
        ['decode', 'decode of the reply'],
        ['algorithmPage', 'cmdGetLinks algorithm over the decoded page'],
        ['algorithmFrames', 'cmdGetFrameLinks algorithm over the decoded page'],
        ['append', 'append to the list view (empty view)'],
        ['appendSecond', 'append to the list view (holding one run already)'],
        ['paint', 'paint of the list view'],
        ['click', 'the whole click right after load, for comparison (late in the process)'],
        ['clickSettled', 'the whole click after the page has settled, for comparison (late in the process)'],
        ['bridgeCountsCold', 'read of the counts (navigation captions)'],
        ['bridgeWorkFromIsolatedCold', 'other reads, first in the document: the bridge\'s per-link work walked by Array.from'],
        ['indexedLoopIsolatedCold', '  ... an indexed loop reading href once, JSON'],
        ['rawAttributeIsolatedCold', '  ... an indexed loop reading the written attribute instead (no resolving), JSON'],
        ['hrefJsonIsolatedCold', '  ... Array.from reading href once, JSON'],
        ['hrefJoinIsolatedCold', '  ... Array.from reading href once, joined by line feeds'],
        ['hrefJoinMainCold', '  ... the same in the main world'],
        ['hrefJoinMainColdScript', '  ... of which the script itself in the renderer'],
    ];
    const growth = [
        ['bridgeFullRendererGrowthMB', 'renderer memory added by the bridge\'s read'],
        ['hrefJsonIsolatedRendererGrowthMB', '  ... by Array.from reading href once, JSON'],
        ['hrefJoinIsolatedRendererGrowthMB', '  ... by Array.from reading href once, joined'],
        ['appendSelfGrowthMB', 'program memory added by the append to the list view'],
    ];
    for (const [page, figures] of Object.entries(ours.profile)) {
        for (const [key, label] of steps) row(`breakdown ${page}: ${label}`, median(series(figures, key)), NaN, 'ms');
        // The click's steps one after the other, against the whole click right after the load.
        const summed = ['bridgeFullCold', 'decode', 'algorithmPage', 'append', 'paint']
            .map((key) => median(series(figures, key)))
            .reduce((a, b) => a + b, 0);
        row(`breakdown ${page}: the steps summed (read round trip, decode, algorithm, append, paint)`, summed, NaN, 'ms');
        for (const [key, label] of growth) row(`breakdown ${page}: ${label}`, median(series(figures, key)), NaN, 'MB');
    }
}

function fmt(value, unit, fine = false) {
    if (!Number.isFinite(value)) return '-';
    if (fine && value < 10) return value.toFixed(3);
    if (unit === 'x') return value.toFixed(2);
    return value >= 100 ? value.toFixed(0) : value.toFixed(1);
}
const table = rows.map((r) => [
    r.figure,
    `${fmt(r.oursValue, r.unit, r.fine)}${Number.isFinite(r.oursValue) ? ' ' + r.unit : ''}`,
    `${fmt(r.peerValue, r.unit)}${Number.isFinite(r.peerValue) ? ' ' + r.unit : ''}`,
    Number.isFinite(r.oursValue / r.peerValue) && r.unit !== 'x' && !r.pair ? (r.oursValue / r.peerValue).toFixed(2) : '-',
    `${fmt(r.peerWarm, r.unit)}${Number.isFinite(r.peerWarm) ? ' ' + r.unit : ''}`,
    Number.isFinite(r.oursValue / r.peerWarm) ? (r.oursValue / r.peerWarm).toFixed(2) : '-',
    r.target,
    r.met === null ? '' : r.met ? 'met' : 'NOT MET',
]);
const header = ['figure', 'ours', 'peer', 'ratio', 'peer warm', 'ratio', 'target', ''];
const widths = header.map((h, i) => Math.max(h.length, ...table.map((t) => t[i].length)));
const line = (cells) => cells.map((c, i) => (i === 0 ? c.padEnd(widths[i]) : c.padStart(widths[i]))).join('  ').trimEnd();
console.log(`runs: ours ${ours.runs} after ${ours.warmup} warm-up, peer ${peer.runs} after ${peer.warmup} warm-up (medians)`);
console.log('peer: its first evaluate after "load" (gathering rows) or its own figure; peer warm: its warm repeat of the evaluate');
console.log(line(header));
console.log(widths.map((w) => '-'.repeat(w)).join('  '));
for (const t of table) console.log(line(t));
const peerGather = peerPage(big, 'gather');
const closing = (label, value) => `${label}: ${value.toFixed(0)} ms, peer ${peerGather.toFixed(0)} ms, ratio ${(value / peerGather).toFixed(2)}`;
// The click after the page has settled on the line before; the last line is the click right after
// the completed navigation, the one the job itself makes.
console.log(closing('gather-100k after the page has settled', g100Settled));
console.log(closing('gather-100k', g100));
// The page load of 100,000 links: the window's first page, the same page entered again over it, and
// the peer's goto until load (its own second goto is on its row of the table).
const loadFirst = oursPage(big, 'linksEnter');
const loadAgain = oursPage(big, 'framesEnter');
console.log(`load-100k: first ${loadFirst.toFixed(0)} ms, again ${loadAgain.toFixed(0)} ms, peer ${peerPage(big, 'load').toFixed(0)} ms`);

console.log(`memory-peak: ${peakValue.toFixed(0)} MB`);
