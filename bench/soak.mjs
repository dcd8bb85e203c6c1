// A long run of anchortrawler-dump over a mixed list of addresses on 127.0.0.1, on each engine:
// good pages among 404s, slow pages, script loops, memory eaters, downloads, redirects and cut
// responses. It prints the good pages' lines lost or out of order, the companion's memory and
// descriptors over the run, the engine tree's memory, and the processes and data folders left once
// it has ended. A benchmark, not a test: it prints figures and judges nothing.
//
//   node bench/soak.mjs --dump build/anchortrawler-dump [--addresses 300] [--jobs 8] [--engines chromium,qt]

import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { descendantsOf, pssKiB } from './procmem.mjs';

function option(name, fallback) {
    const i = process.argv.indexOf(`--${name}`);
    return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const dump = option('dump', 'build/anchortrawler-dump');
const addressCount = Math.min(Number(option('addresses', '300')), 20000);
const jobs = option('jobs', '8');
const engines = option('engines', 'chromium,qt').split(',');
const timeoutSeconds = 5;

const page = (links) =>
    '<!DOCTYPE html><html><body>' + links.map((l) => `<a href="${l}">x</a>`).join('') + '</body></html>';

// Each kind: what the server answers, and the lines a good page must give (none for a failure).
const kinds = ['good', 'missing', 'slow', 'loop', 'memory', 'download', 'redirect', 'cut'];
const linksOf = (n) => [`/l/${n}/a`, `/l/${n}/b`, `/l/${n}/c`];

function answer(request, response) {
    const [, kind, n] = request.url.split('/');
    const html = (body) => {
        response.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Cache-Control': 'no-store' });
        response.end(body);
    };
    switch (kind) {
        case 'good':
            return html(page(linksOf(n)));
        case 'slow':
            return setTimeout(() => html(page(linksOf(n))), 1500);
        case 'redirect':
            response.writeHead(302, { Location: `/good/${n}` });
            return response.end();
        case 'loop':
            return html(page(linksOf(n)) + '<script>for (;;) {}</script>');
        case 'memory':
            return html('<script>const kept = []; for (;;) { const b = new Uint8Array(16 << 20); b.fill(1); kept.push(b); }</script>');
        case 'download':
            response.writeHead(200, { 'Content-Type': 'application/zip' });
            return response.end(Buffer.alloc(50000, 7));
        case 'cut':
            response.writeHead(200, { 'Content-Type': 'text/html', 'Content-Length': '100000' });
            response.write(page(linksOf(n)));
            return setTimeout(() => response.socket.destroy(), 200);
        default:
            response.writeHead(404, { 'Content-Type': 'text/html' });
            return response.end('<a href="/nothing">404</a>');
    }
}

function expectedFor(base, addresses) {
    const lines = [];
    for (const address of addresses) {
        const [, kind, n] = new URL(address).pathname.split('/');
        if (kind === 'good' || kind === 'slow' || kind === 'redirect') lines.push(...linksOf(n).map((l) => base + l));
    }
    return lines;
}

const rssKiB = (pid) => {
    try {
        return Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'latin1'))[1]);
    } catch {
        return 0;
    }
};
const descriptors = (pid) => {
    try {
        return readdirSync(`/proc/${pid}/fd`).length;
    } catch {
        return 0;
    }
};
const commandOf = (pid) => {
    try {
        return readFileSync(`/proc/${pid}/cmdline`, 'latin1');
    } catch {
        return null;
    }
};
const mb = (kib) => (kib / 1024).toFixed(0);

async function soak(engine, base) {
    const addresses = [];
    for (let i = 0; i < addressCount; ++i) addresses.push(`${base}/${kinds[i % kinds.length]}/${i}`);
    const temporary = mkdtempSync(join(tmpdir(), 'soak-tmp-'));
    const child = spawn(dump, ['--engine', engine, '-j', jobs, '--timeout', String(timeoutSeconds),
        '--max-memory', '300', '-'], {
        env: { ...process.env, TMPDIR: temporary, QT_QPA_PLATFORM: 'offscreen' },
        stdio: ['pipe', 'pipe', 'pipe'],
    });
    let output = '';
    let errors = 0;
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (errors += String(d).split('\n').length - 1));
    child.stdin.end(addresses.join('\n') + '\n');

    const samples = [];
    const seen = new Map(); // engine processes: pid -> command line
    const started = Date.now();
    const timer = setInterval(() => {
        const tree = descendantsOf(child.pid);
        for (const pid of tree) if (!seen.has(pid)) seen.set(pid, commandOf(pid));
        samples.push({
            at: Date.now() - started,
            rss: rssKiB(child.pid),
            fds: descriptors(child.pid),
            tree: tree.reduce((sum, pid) => sum + pssKiB(pid), 0),
        });
    }, 250);
    const status = await new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal ?? code)));
    clearInterval(timer);
    const seconds = (Date.now() - started) / 1000;
    await new Promise((resolve) => setTimeout(resolve, 2000)); // the engine's processes follow their parent

    const expected = expectedFor(base, addresses);
    const got = output.split('\n').filter((l) => l !== '');
    const remaining = new Map();
    for (const line of got) remaining.set(line, (remaining.get(line) ?? 0) + 1);
    let lost = 0;
    for (const line of expected) {
        const left = remaining.get(line) ?? 0;
        if (left > 0) remaining.set(line, left - 1);
        else ++lost;
    }
    const gotGood = got.filter((l) => expected.includes(l));
    const inOrder = gotGood.every((l, i) => i === 0 || expected.indexOf(l) > expected.indexOf(gotGood[i - 1]));
    const left = [...seen].filter(([pid, command]) => command !== null && commandOf(pid) === command).length;
    const folders = readdirSync(temporary);
    rmSync(temporary, { recursive: true, force: true });

    const third = Math.max(1, Math.floor(samples.length / 3));
    const at = (i) => samples[Math.min(Math.max(i, 0), samples.length - 1)] ?? { rss: 0, fds: 0, tree: 0 };
    const peak = (key) => Math.max(0, ...samples.map((s) => s[key]));
    console.log(`${engine}: ${addressCount} addresses, -j ${jobs}, ${seconds.toFixed(1)} s, exit ${status}, ` +
        `${errors} lines on stderr`);
    console.log(`  lines of good pages: ${expected.length} expected, ${lost} lost, ${inOrder ? 'in order' : 'OUT OF ORDER'}`);
    console.log(`  companion RSS: ${mb(at(third).rss)} MB at a third, ${mb(at(2 * third).rss)} MB at two thirds, ` +
        `${mb(at(samples.length - 1).rss)} MB at the end, peak ${mb(peak('rss'))} MB`);
    console.log(`  companion descriptors: ${at(third).fds} at a third, ${at(2 * third).fds} at two thirds, ` +
        `${at(samples.length - 1).fds} at the end, peak ${peak('fds')}`);
    console.log(`  engine processes' PSS: peak ${mb(peak('tree'))} MB, at the end ${mb(at(samples.length - 1).tree)} MB`);
    console.log(`  left after the end: ${left} of ${seen.size} engine processes, ${folders.length} entries in ` +
        `its TMPDIR${folders.length ? ` (${folders.join(', ')})` : ''}`);
}

if (!existsSync(dump)) {
    console.error(`soak: no program at ${dump} (--dump PATH)`);
    process.exit(2);
}
const server = createServer(answer);
server.listen(0, '127.0.0.1', async () => {
    const base = `http://127.0.0.1:${server.address().port}`;
    for (const engine of engines) await soak(engine, base);
    server.close();
    server.closeAllConnections();
});
