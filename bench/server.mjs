// Serves the benchmark's pages from 127.0.0.1 on a free port and prints "port <n>" once listening.
// It stops by itself: after --lifetime seconds, or as soon as the process that started it is gone.
// Every page is also served under /cached/ with headers that let a browser keep it (see below).
// Under /real/ it serves the folders of Debian's documentation packages that hold the real pages
// (REAL_FOLDERS in pages.mjs), their scripts and styles with them, as a static server would.
//
//   node server.mjs [--lifetime 900] [--expected DIR]
// --expected writes DIR/pages.tsv (name, path, frame count) and, per page, DIR/<name>.links.txt and
// DIR/<name>.frames.txt: the lines cmdGetLinks and cmdGetFrameLinks must append, one per line; and
// for the pages only the companion reads (not in pages.tsv), DIR/<name>.<kind>.txt, the lines of
// each way of reading it (pages.mjs, buildDumpPages).

import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { extname, join, normalize } from 'node:path';
import { LIST_GREW_PATH, REAL_FOLDERS, buildDumpPages, buildPages } from './pages.mjs';

function option(name, fallback) {
    const i = process.argv.indexOf(`--${name}`);
    return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const lifetimeSeconds = Math.min(Number(option('lifetime', '900')), 3600);
const expectedDir = option('expected', '');

const pages = buildPages();
const dumpPages = buildDumpPages();
const files = new Map();
for (const page of pages.values()) {
    files.set(page.path, Buffer.from(page.html, 'utf8'));
    for (const doc of page.documents) files.set(doc.path, Buffer.from(doc.html, 'utf8'));
}
for (const page of dumpPages.values()) files.set(page.path, Buffer.from(page.html, 'utf8'));

if (expectedDir) {
    mkdirSync(expectedDir, { recursive: true });
    const index = [];
    for (const [name, page] of pages) {
        index.push(`${name}\t${page.path}\t${page.frames}`);
        writeFileSync(join(expectedDir, `${name}.links.txt`), page.pageLinks.map((l) => l + '\n').join(''));
        writeFileSync(join(expectedDir, `${name}.frames.txt`), page.allLinks.map((l) => l + '\n').join(''));
    }
    writeFileSync(join(expectedDir, 'pages.tsv'), index.join('\n') + '\n');
    for (const [name, page] of dumpPages)
        for (const [kind, lines] of Object.entries(page.expected))
            writeFileSync(join(expectedDir, `${name}.${kind}.txt`), lines.map((l) => l + '\n').join(''));
}

// Every page is served twice. As it is named, with `no-store`, so that no figure profits from a
// cache unless its row says so. Under /cached/ the same bytes come with the headers of a static file
// that may be kept: fresh for an hour (a browser that has it in its disk cache then loads it without
// asking), with a validator (an ETag, answered with 304 when it still matches) and its modification
// time for a browser that asks again anyway.
const startedAt = new Date();
startedAt.setMilliseconds(0);
const cachedPrefix = '/cached';
const etags = new Map();
for (const [path, body] of files) etags.set(path, `"${createHash('sha1').update(body).digest('hex')}"`);

// A file of a documentation folder, read when asked for (symbolic links followed, as the packages
// link their scripts to shared ones); null for a path outside the folders or no file.
const realTypes = {
    '.html': 'text/html; charset=utf-8',
    '.css': 'text/css',
    '.js': 'text/javascript',
    '.json': 'application/json',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
    '.woff': 'font/woff',
    '.woff2': 'font/woff2',
};
function realFile(path) {
    const [, top, name, ...rest] = path.split('/');
    const folder = top === 'real' ? REAL_FOLDERS[name] : undefined;
    if (!folder) return null;
    const relative = normalize(rest.join('/'));
    if (relative.startsWith('..')) return null;
    const file = join(folder, relative);
    try {
        if (!statSync(file).isFile()) return null;
        return { body: readFileSync(file), type: realTypes[extname(file)] ?? 'application/octet-stream' };
    } catch {
        return null;
    }
}

// The growing list's reports: counted, and the count answered (and set back to 0) on request.
let listGrowths = 0;

const server = createServer((req, res) => {
    let path = new URL(req.url, 'http://127.0.0.1').pathname;
    if (path === LIST_GREW_PATH) {
        ++listGrowths;
        res.writeHead(204, { 'Cache-Control': 'no-store' });
        res.end();
        return;
    }
    if (path === `${LIST_GREW_PATH}-count`) {
        res.writeHead(200, { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' });
        res.end(`${listGrowths}\n`);
        listGrowths = 0;
        return;
    }
    const real = realFile(path);
    if (real) {
        res.writeHead(200, { 'Content-Type': real.type, 'Content-Length': real.body.length, 'Cache-Control': 'no-store' });
        res.end(real.body);
        return;
    }
    const cached = path.startsWith(cachedPrefix + '/');
    if (cached) path = path.slice(cachedPrefix.length);
    const body = files.get(path);
    if (!body) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('not found\n');
        return;
    }
    if (!cached) {
        res.writeHead(200, {
            'Content-Type': 'text/html; charset=utf-8',
            'Content-Length': body.length,
            'Cache-Control': 'no-store',
        });
        res.end(body);
        return;
    }
    const validators = { ETag: etags.get(path), 'Last-Modified': startedAt.toUTCString() };
    if (req.headers['if-none-match'] === validators.ETag) {
        res.writeHead(304, { ...validators, 'Cache-Control': 'public, max-age=3600' });
        res.end();
        return;
    }
    res.writeHead(200, {
        'Content-Type': 'text/html; charset=utf-8',
        'Content-Length': body.length,
        'Cache-Control': 'public, max-age=3600',
        ...validators,
    });
    res.end(body);
});

server.listen(0, '127.0.0.1', () => {
    process.stdout.write(`port ${server.address().port}\n`);
});

const stop = () => {
    server.close();
    server.closeAllConnections();
    process.exit(0);
};
setTimeout(stop, lifetimeSeconds * 1000).unref();
const parent = process.ppid;
setInterval(() => {
    if (process.ppid !== parent) stop();
}, 1000).unref();
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
