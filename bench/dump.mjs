// The companion's figures: anchortrawler-dump as a whole process (exec to exit, output to a file)
// beside the peer script doing the same job (dump-peer.mjs: Debian's Chromium through playwright-core)
// and, as the static reference that runs no script, `lynx -listonly -dump`. Every measured process
// starts from the same state: a fresh temporary HOME and XDG folders of its own, no display.
// Both of the companion's engines get their rows: "ours" is the default engine (the headless shell),
// "ours-qt" the other (Qt WebEngine). The reach rows time the options that take a page further than
// its link collection (--shadow, --scroll) against the same pages without them, ours alone. The
// layout rows read the generated pages with --no-layout beside the default (laid out); the real
// rows read Debian's documentation pages (REAL_PAGES) both ways on both engines beside the peer, all
// expected to give the peer's lines. Prints the table and ends with
//   dump-shadow-100k: X ms, without Y ms, ratio R
//   dump-scroll-500: X ms, N rounds that grew
//   dump-media-100k: X ms, links alone Y ms, ratio R
//   dump-filters-100k: X ms, without Y ms, ratio R
//   dump-100k: X ms, peer Y ms, ratio R
//   dump-100pages: X pages/s, peer Y pages/s, ratio R
//   dump-100k qt: X ms, peer Y ms, ratio R
//   dump-100pages qt: X pages/s, peer Y pages/s, ratio R
//
//   node dump.mjs --dump PATH --base http://127.0.0.1:PORT --expected DIR --out dump.json
//                 [--runs 5] [--warmup 1] [--many-runs 3] [--work DIR] [--parts main,reach,filters,layout,real]
// --parts: `main` (the pages and the 100 pages beside the peer and lynx), `reach` (the options),
// `filters` (--media on 100,000 images and the filters on 100,000 links, each beside links alone),
// `layout` (the generated pages with --no-layout), `real` (the documentation pages).

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { LIST_GREW_PATH, LIST_LINKS, MEDIA_IMAGES, REAL_PAGES } from './pages.mjs';
import { measureProcess } from './process-run.mjs';

function option(name, fallback) {
    const i = process.argv.indexOf(`--${name}`);
    return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const here = dirname(fileURLToPath(import.meta.url));
const dumpProgram = option('dump', '');
const base = option('base', '');
const expectedDir = option('expected', '');
const outPath = option('out', 'dump.json');
const runs = Math.max(1, Number(option('runs', '5')));
const warmup = Math.max(0, Number(option('warmup', '1')));
const manyRuns = Math.max(1, Number(option('many-runs', '3')));
const workDir = option('work', tmpdir());
const parts = new Set(option('parts', 'main,reach,filters,layout,real').split(','));
if (!dumpProgram || !base || !expectedDir) {
    console.error('dump: --dump, --base and --expected are required');
    process.exit(2);
}
mkdirSync(workDir, { recursive: true });

const PAGES = ['links-1000', 'links-10000', 'links-100000'];
const MANY_PAGES = 100;
const MANY_JOBS = 4;
const expectedText = (name) => readFileSync(join(expectedDir, `${name}.links.txt`), 'utf8');
const pageUrl = (name) => `${base}/${name}.html`;
const manyUrls = Array.from({ length: MANY_PAGES }, (_, i) => `${pageUrl('links-1000')}?page=${i}`);

// lynx numbers its references ("   1. http://…") under a heading: only the addresses count.
const lynxLinks = (text) =>
    text
        .split('\n')
        .map((line) => /^\s*\d+\.\s+(\S+)$/.exec(line))
        .filter(Boolean)
        .map((m) => m[1] + '\n')
        .join('');

const sides = {
    ours: {
        command: (urls, jobs, extra = []) =>
            [dumpProgram, '--engine', 'chromium', ...extra, ...(jobs > 1 ? ['-j', String(jobs)] : []), ...urls],
        links: (t) => t,
    },
    'ours-qt': {
        command: (urls, jobs, extra = []) =>
            [dumpProgram, '--engine', 'qt', ...extra, ...(jobs > 1 ? ['-j', String(jobs)] : []), ...urls],
        links: (t) => t,
    },
    peer: {
        command: (urls, jobs) => [process.execPath, join(here, 'dump-peer.mjs'), ...(jobs > 1 ? ['-j', String(jobs)] : []), ...urls],
        links: (t) => t,
    },
    lynx: { command: (urls) => ['lynx', '-listonly', '-dump', ...urls], links: lynxLinks },
};

const measure = (argv) => measureProcess(argv, workDir);

// A run that fails is run once more, and said so on stderr, as the window's jobs are: on a loaded
// machine a load of the big page can time out. A second failure ends the benchmark.
async function run(sideName, urls, jobs, expected, label, extra = []) {
    const side = sides[sideName];
    for (let attempt = 1; ; ++attempt) {
        const r = await measure(side.command(urls, jobs, extra));
        const links = side.links(r.output);
        if (r.code === 0 && links === expected) {
            process.stderr.write(`dump: ${label} ${sideName}: ${r.ms.toFixed(0)} ms, peak ${r.peakPssMB.toFixed(0)} MB\n`);
            return { ms: r.ms, peakPssMB: r.peakPssMB };
        }
        const got = links.split('\n').length - 1;
        const failure = `dump: ${label} ${sideName}: exit ${r.code ?? r.signal}, ${got} links` +
            `${links === expected ? '' : ' (not the expected ones)'}\n${r.stderr}`;
        if (attempt === 2)
            throw new Error(failure);
        process.stderr.write(`${failure}\ndump: ${label} ${sideName}: failed; run once more\n`);
    }
}

const result = { runs, warmup, manyRuns, pages: {}, many: {}, reach: {}, layout: {}, real: {} };
const push = (obj, key, sample) => {
    obj[key] ??= { ms: [], peakPssMB: [] };
    obj[key].ms.push(sample.ms);
    obj[key].peakPssMB.push(sample.peakPssMB);
};

// The sides take turns within each repetition, in an order that rotates, so that a change in the
// machine's load falls on all of them alike.
const order = (i, names) => names.map((_, k) => names[(i + k) % names.length]);
for (const name of parts.has('main') ? PAGES : []) {
    const expected = expectedText(name);
    result.pages[name] = {};
    for (let i = 0; i < warmup + runs; ++i) {
        for (const sideName of order(i, ['ours', 'ours-qt', 'peer', 'lynx'])) {
            const label = `${name} ${i < warmup ? 'warm-up' : `run ${i - warmup + 1}`}`;
            const sample = await run(sideName, [pageUrl(name)], 1, expected, label);
            if (i >= warmup) push(result.pages[name], sideName, sample);
        }
    }
}
const manyExpected = parts.has('main') ? expectedText('links-1000').repeat(MANY_PAGES) : '';
for (let i = 0; i < (parts.has('main') ? manyRuns : 0); ++i) {
    for (const sideName of order(i, ['ours', 'ours-qt', 'peer'])) {
        const sample = await run(sideName, manyUrls, MANY_JOBS, manyExpected, `${MANY_PAGES} pages -j ${MANY_JOBS} run ${i + 1}`);
        push(result.many, sideName, sample);
    }
}

// The layout rows: the generated pages unlaid (--no-layout), beside the same pages laid out in the
// same repetitions, on both engines.
const unlaid = ['--no-layout'];
for (const name of parts.has('layout') ? PAGES : []) {
    const expected = expectedText(name);
    result.layout[name] = {};
    const cases = { ours: [], 'ours-qt': [], 'ours unlaid': unlaid, 'ours-qt unlaid': unlaid };
    for (let i = 0; i < warmup + runs; ++i) {
        for (const caseName of order(i, Object.keys(cases))) {
            const label = `${name} ${i < warmup ? 'warm-up' : `run ${i - warmup + 1}`}`;
            const sample = await run(caseName.split(' ')[0], [pageUrl(name)], 1, expected, label, cases[caseName]);
            if (i >= warmup) push(result.layout[name], caseName, sample);
        }
    }
}

// The real pages: their lines are the peer's (the warm-up's, or the first run's), which every run of
// every side must give again.
for (const [name, path] of parts.has('real') ? Object.entries(REAL_PAGES) : []) {
    const address = `${base}${path}`;
    const first = await measure(sides.peer.command([address], 1));
    if (first.code !== 0) throw new Error(`dump: ${name} peer: exit ${first.code ?? first.signal}\n${first.stderr}`);
    const expected = first.output;
    result.real[name] = { links: expected.split('\n').length - 1 };
    const cases = { ours: [], 'ours-qt': [], 'ours unlaid': unlaid, 'ours-qt unlaid': unlaid, peer: [] };
    for (let i = 0; i < warmup + runs; ++i) {
        for (const caseName of order(i, Object.keys(cases))) {
            const label = `${name} ${i < warmup ? 'warm-up' : `run ${i - warmup + 1}`}`;
            const sample = await run(caseName.split(' ')[0], [address], 1, expected, label, cases[caseName]);
            if (i >= warmup) push(result.real[name], caseName, sample);
        }
    }
}

// The reach rows: each case a page read one way, its lines from the expected folder
// (<name>.<kind>.txt for the pages only the companion reads).
const LIST_STEP = 50;
const reachCases = {
    'chromium 100k': { side: 'ours', page: 'links-100000', kind: 'links', extra: [] },
    'chromium 100k --shadow': { side: 'ours', page: 'links-100000', kind: 'links', extra: ['--shadow'] },
    'qt 100k': { side: 'ours-qt', page: 'links-100000', kind: 'links', extra: [] },
    'qt 100k --shadow': { side: 'ours-qt', page: 'links-100000', kind: 'links', extra: ['--shadow'] },
    'chromium closed trees': { side: 'ours', page: 'shadow-closed-10000', kind: 'links', extra: [] },
    'chromium closed trees --shadow': { side: 'ours', page: 'shadow-closed-10000', kind: 'shadow', extra: ['--shadow'] },
    'chromium open trees --shadow': { side: 'ours', page: 'shadow-open-10000', kind: 'shadow', extra: ['--shadow'] },
    'qt open trees --shadow': { side: 'ours-qt', page: 'shadow-open-10000', kind: 'shadow', extra: ['--shadow'] },
    'chromium list --scroll': { side: 'ours', page: 'list-500', kind: 'scrolled', extra: ['--scroll'], countsGrowth: true },
};
// The rounds in which the list grew, as its page told the server, since the last ask.
async function listGrowthsSinceLast() {
    const answer = await fetch(`${base}${LIST_GREW_PATH}-count`);
    return Number((await answer.text()).trim());
}
if (parts.has('reach')) {
    const names = Object.keys(reachCases);
    const expected = Object.fromEntries(names.map((n) => {
        const c = reachCases[n];
        return [n, readFileSync(join(expectedDir, `${c.page}.${c.kind}.txt`), 'utf8')];
    }));
    for (let i = 0; i < warmup + runs; ++i) {
        for (const name of order(i, names)) {
            const c = reachCases[name];
            const label = `${name} ${i < warmup ? 'warm-up' : `run ${i - warmup + 1}`}`;
            if (c.countsGrowth) await listGrowthsSinceLast();
            const sample = await run(c.side, [pageUrl(c.page)], 1, expected[name], label, c.extra);
            if (i >= warmup) push(result.reach, name, sample);
            if (c.countsGrowth && i >= warmup) (result.reach[name].grew ??= []).push(await listGrowthsSinceLast());
        }
    }
}
// The media and filter rows: each beside links-100000 read without options, in the same rotation.
// The filters keep every line (none of the page's addresses repeats, has a fragment or a .png), so
// that both sides write the same output.
const FILTERS = ['--unique', '--no-fragment', '--match', '^http://example\\.test/', '--exclude', '\\.png$'];
const filterCases = {
    'chromium 100k links': { side: 'ours', page: 'links-100000', kind: 'links', extra: [] },
    'chromium 100k images --media': { side: 'ours', page: `images-${MEDIA_IMAGES}`, kind: 'media', extra: ['--media'] },
    'chromium 100k images': { side: 'ours', page: `images-${MEDIA_IMAGES}`, kind: 'links', extra: [] },
    'chromium 100k links --media': { side: 'ours', page: 'links-100000', kind: 'links', extra: ['--media'] },
    'chromium 100k filters': { side: 'ours', page: 'links-100000', kind: 'links', extra: FILTERS },
    'qt 100k links': { side: 'ours-qt', page: 'links-100000', kind: 'links', extra: [] },
    'qt 100k images --media': { side: 'ours-qt', page: `images-${MEDIA_IMAGES}`, kind: 'media', extra: ['--media'] },
    'qt 100k filters': { side: 'ours-qt', page: 'links-100000', kind: 'links', extra: FILTERS },
};
result.filters = {};
if (parts.has('filters')) {
    const names = Object.keys(filterCases);
    const expected = Object.fromEntries(names.map((n) => {
        const c = filterCases[n];
        const file = c.page === 'links-100000' ? `${c.page}.links.txt` : `${c.page}.${c.kind}.txt`;
        return [n, readFileSync(join(expectedDir, file), 'utf8')];
    }));
    for (let i = 0; i < warmup + runs; ++i) {
        for (const name of order(i, names)) {
            const c = filterCases[name];
            const label = `${name} ${i < warmup ? 'warm-up' : `run ${i - warmup + 1}`}`;
            const sample = await run(c.side, [pageUrl(c.page)], 1, expected[name], label, c.extra);
            if (i >= warmup) push(result.filters, name, sample);
        }
    }
}
writeFileSync(outPath, JSON.stringify(result, null, 1) + '\n');

function median(values) {
    if (!values || values.length === 0) return NaN;
    const sorted = [...values].sort((a, b) => a - b);
    const mid = Math.floor(sorted.length / 2);
    return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}
const med = (obj, side, key) => median(obj[side]?.[key]);
const fmt = (v, digits = 0) => (Number.isFinite(v) ? v.toFixed(digits) : '-');
const verdict = (met) => (met === null ? '' : met ? 'met' : 'MISSED');

const rows = [['figure', 'ours', 'peer', 'lynx', 'ours/peer', 'target', '']];
const ratioTargets = { 'links-1000': 0.6, 'links-100000': 0.5 };
// The headless shell's rows carry the targets; the Qt engine's stand beside them for comparison.
for (const [side, engine] of parts.has('main') ? [['ours', 'chromium'], ['ours-qt', 'qt']] : []) {
    const targeted = side === 'ours';
    for (const name of PAGES) {
        const [o, p, l] = [side, 'peer', 'lynx'].map((s) => med(result.pages[name], s, 'ms'));
        const limit = targeted ? ratioTargets[name] : undefined;
        rows.push([`${engine}: ${name}: whole process, exec to exit (ms)`, fmt(o), fmt(p), fmt(l), fmt(o / p, 2),
            limit ? `ratio <= ${limit}` : '', limit ? verdict(o / p <= limit) : '']);
    }
    for (const name of PAGES) {
        const [o, p, l] = [side, 'peer', 'lynx'].map((s) => med(result.pages[name], s, 'peakPssMB'));
        const last = targeted && name === 'links-100000';
        rows.push([`${engine}: ${name}: peak memory of all processes (MB)`, fmt(o), fmt(p), fmt(l), fmt(o / p, 2),
            last ? '< 500 MB' : '', last ? verdict(o < 500) : '']);
    }
    const manyMs = [side, 'peer'].map((s) => med(result.many, s, 'ms'));
    const [oursRate, peerRate] = manyMs.map((ms) => (MANY_PAGES * 1000) / ms);
    rows.push([`${engine}: ${MANY_PAGES} pages of 1,000 links, -j ${MANY_JOBS}: whole process (ms)`, fmt(manyMs[0]), fmt(manyMs[1]), '', fmt(manyMs[0] / manyMs[1], 2), '', '']);
    rows.push([`${engine}: ${MANY_PAGES} pages of 1,000 links, -j ${MANY_JOBS}: pages per second`, fmt(oursRate, 1), fmt(peerRate, 1), '', fmt(oursRate / peerRate, 2),
        targeted ? 'ratio >= 2' : '', targeted ? verdict(oursRate / peerRate >= 2) : '']);
    const manyPeak = [side, 'peer'].map((s) => med(result.many, s, 'peakPssMB'));
    rows.push([`${engine}: ${MANY_PAGES} pages of 1,000 links, -j ${MANY_JOBS}: peak memory (MB)`, fmt(manyPeak[0]), fmt(manyPeak[1]), '', fmt(manyPeak[0] / manyPeak[1], 2), '', '']);
}
if (parts.has('main')) {
    const [c, q] = ['ours', 'ours-qt'].map((s) => med(result.pages['links-100000'], s, 'ms'));
    rows.push(['chromium over qt: links-100000: whole process', fmt(c), fmt(q), '', fmt(c / q, 2), 'ratio <= 1.1', verdict(c / q <= 1.1)]);
}
const table = (tableRows) => {
    const widths = tableRows[0].map((_, c) => Math.max(...tableRows.map((r) => r[c].length)));
    return tableRows.map((r) => r.map((cell, c) => (c === 0 ? cell.padEnd(widths[c]) : cell.padStart(widths[c]))).join('  ').trimEnd());
};
const lines = [];
if (parts.has('main')) {
    lines.push(...table(rows), '');
    lines.push(`medians of ${runs} runs per page after ${warmup} warm-up, ${manyRuns} runs of the ${MANY_PAGES} pages; ` +
        'each process with a fresh HOME and XDG folders');
}
// The reach rows: each case beside the same page read without the option (or another way where the
// row says so), and the ratio of the two.
const reachMs = (name) => median(result.reach[name]?.ms);
const reachPeak = (name) => median(result.reach[name]?.peakPssMB);
// The rounds that grew, as counted by the server; two more that did not grow end the scrolling.
const grewRounds = median(result.reach['chromium list --scroll']?.grew);
if (parts.has('reach')) {
    const reachRows = [['figure', 'with', 'beside', 'with/beside', 'target', '']];
    const reachRow = (figure, withName, besideName, target, met) => {
        const [w, o] = [reachMs(withName), besideName ? reachMs(besideName) : NaN];
        reachRows.push([figure, fmt(w), besideName ? fmt(o) : '', besideName ? fmt(w / o, 2) : '', target ?? '',
            target ? verdict(met(w / o)) : '']);
    };
    reachRow('chromium: links-100000, --shadow beside without, whole process (ms)', 'chromium 100k --shadow',
        'chromium 100k', 'ratio <= 1.1', (r) => r <= 1.1);
    reachRow('qt: links-100000, --shadow beside without, whole process (ms)', 'qt 100k --shadow', 'qt 100k');
    reachRow('chromium: 10,000 light links and 10,000 in 1,000 closed trees, --shadow beside without (ms)',
        'chromium closed trees --shadow', 'chromium closed trees');
    reachRow('chromium: the same in open trees, --shadow, beside the closed ones (ms)',
        'chromium open trees --shadow', 'chromium closed trees --shadow');
    reachRow('qt: the same in open trees, --shadow, beside chromium (ms)', 'qt open trees --shadow',
        'chromium open trees --shadow');
    const [pw, po] = [reachPeak('chromium closed trees --shadow'), reachPeak('chromium closed trees')];
    reachRows.push(['chromium: closed trees, --shadow beside without, peak memory (MB)', fmt(pw), fmt(po), fmt(pw / po, 2), '', '']);
    reachRow(`chromium: a list growing by ${LIST_STEP} to ${LIST_LINKS} on scroll, --scroll, whole process (ms)`,
        'chromium list --scroll');
    reachRows.push(['chromium: the same, rounds in which the list grew (the server\'s count; two more end it)',
        fmt(grewRounds), '', '', '', '']);
    if (lines.length) lines.push('');
    lines.push(...table(reachRows), '');
    lines.push(`reach: medians of ${runs} runs per case after ${warmup} warm-up; each process with a fresh HOME and XDG folders`);
}
const filterMs = (name) => median(result.filters[name]?.ms);
if (parts.has('filters')) {
    const filterRows = [['figure', 'with', 'beside', 'with/beside', 'target', '']];
    const filterRow = (figure, withName, besideName, limit) => {
        const [w, o] = [filterMs(withName), filterMs(besideName)];
        filterRows.push([figure, fmt(w), fmt(o), fmt(w / o, 2), limit ? `ratio <= ${limit}` : '',
            limit ? verdict(w / o <= limit) : '']);
    };
    filterRow(`chromium: --media on ${MEDIA_IMAGES} images beside links-100000 without it, whole process (ms)`,
        'chromium 100k images --media', 'chromium 100k links', 1.2);
    filterRow(`chromium: --media on ${MEDIA_IMAGES} images beside the same page without it (the read's cost, ms)`,
        'chromium 100k images --media', 'chromium 100k images');
    filterRow('chromium: --media on links-100000 beside without it (ms)', 'chromium 100k links --media',
        'chromium 100k links');
    filterRow(`chromium: links-100000 with ${FILTERS.join(' ')} beside without (ms)`, 'chromium 100k filters',
        'chromium 100k links', 1.05);
    filterRow(`qt: --media on ${MEDIA_IMAGES} images beside links-100000 without it (ms)`, 'qt 100k images --media',
        'qt 100k links');
    filterRow('qt: links-100000 with the same filters beside without (ms)', 'qt 100k filters', 'qt 100k links');
    const [mp, lp] = ['chromium 100k images --media', 'chromium 100k links'].map((n) => median(result.filters[n]?.peakPssMB));
    filterRows.push(['chromium: the images with --media beside the links, peak memory (MB)', fmt(mp), fmt(lp), fmt(mp / lp, 2), '', '']);
    if (lines.length) lines.push('');
    lines.push(...table(filterRows), '');
    lines.push(`filters: medians of ${runs} runs per case after ${warmup} warm-up, the cases in rotation`);
    lines.push(`dump-media-100k: ${fmt(filterMs('chromium 100k images --media'))} ms, links alone ` +
        `${fmt(filterMs('chromium 100k links'))} ms, ratio ${fmt(filterMs('chromium 100k images --media') / filterMs('chromium 100k links'), 2)}`);
    lines.push(`dump-filters-100k: ${fmt(filterMs('chromium 100k filters'))} ms, without ` +
        `${fmt(filterMs('chromium 100k links'))} ms, ratio ${fmt(filterMs('chromium 100k filters') / filterMs('chromium 100k links'), 2)}`);
}
// Each engine laid out (the default) and unlaid, beside the peer, which lays its pages out too, and
// the default engine beside the other.
const layoutRows = (title, obj, names, links) => {
    const out = [['figure', 'ms', 'peak MB', 'beside', 'ratio', 'target', '']];
    for (const name of names) {
        const m = (c) => median(obj[name]?.[c]?.ms);
        const p = (c) => median(obj[name]?.[c]?.peakPssMB);
        const peer = obj[name]?.peer ? m('peer') : med(result.pages[name], 'peer', 'ms');
        const label = links ? `${name} (${links(name)} links)` : name;
        for (const [c, engine] of [['ours', 'chromium'], ['ours-qt', 'qt'], ['ours unlaid', 'chromium --no-layout'], ['ours-qt unlaid', 'qt --no-layout']]) {
            const laid = !c.endsWith('unlaid');
            out.push([`${title}: ${label}: ${engine}, beside the peer`, fmt(m(c)), fmt(p(c)), fmt(peer), fmt(m(c) / peer, 2),
                laid ? 'ratio <= 0.5' : '', laid && Number.isFinite(peer) ? verdict(m(c) / peer <= 0.5) : '']);
        }
        out.push([`${title}: ${label}: chromium beside qt, laid out`, fmt(m('ours')), '', fmt(m('ours-qt')), fmt(m('ours') / m('ours-qt'), 2), '', '']);
        out.push([`${title}: ${label}: chromium beside qt, --no-layout`, fmt(m('ours unlaid')), '', fmt(m('ours-qt unlaid')),
            fmt(m('ours unlaid') / m('ours-qt unlaid'), 2), '', '']);
        if (obj[name]?.peer) out.push([`${title}: ${label}: peer`, fmt(peer), fmt(p('peer')), '', '', '', '']);
    }
    return out;
};
if (parts.has('layout')) {
    if (lines.length) lines.push('');
    lines.push(...table(layoutRows('generated', result.layout, PAGES)), '');
    lines.push(`layout: medians of ${runs} runs per case after ${warmup} warm-up, the cases alternated` +
        (parts.has('main') ? '; the peer from the main rows' : '; no peer without the main rows'));
}
if (parts.has('real')) {
    if (lines.length) lines.push('');
    lines.push(...table(layoutRows('real', result.real, Object.keys(REAL_PAGES), (n) => result.real[n].links)), '');
    lines.push(`real: medians of ${runs} runs per case after ${warmup} warm-up, the cases and the peer alternated`);
}
const closing = (side, suffix) => {
    const [o100k, p100k] = [side, 'peer'].map((s) => med(result.pages['links-100000'], s, 'ms'));
    const [oursRate, peerRate] = [side, 'peer'].map((s) => (MANY_PAGES * 1000) / med(result.many, s, 'ms'));
    lines.push(`dump-100k${suffix}: ${fmt(o100k)} ms, peer ${fmt(p100k)} ms, ratio ${fmt(o100k / p100k, 2)}`);
    lines.push(`dump-100pages${suffix}: ${fmt(oursRate, 1)} pages/s, peer ${fmt(peerRate, 1)} pages/s, ratio ${fmt(oursRate / peerRate, 2)}`);
};
if (parts.has('reach')) {
    const [w, o] = [reachMs('chromium 100k --shadow'), reachMs('chromium 100k')];
    lines.push(`dump-shadow-100k: ${fmt(w)} ms, without ${fmt(o)} ms, ratio ${fmt(w / o, 2)}`);
    lines.push(`dump-scroll-${LIST_LINKS}: ${fmt(reachMs('chromium list --scroll'))} ms, ${fmt(grewRounds)} rounds that grew`);
}
if (parts.has('main')) {
    closing('ours', '');
    closing('ours-qt', ' qt');
}
process.stdout.write(lines.join('\n') + '\n');
