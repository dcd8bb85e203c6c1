// The benchmark's pages, generated in memory, and the lines each gathering button must yield.
//
// Every link is `<a href="http://example.test/{prefix}p{i}?q={i}">link {i}</a>` on its own line in a
// plain body; the prefix tells the documents of one page apart so that order can be checked.

import { existsSync, readdirSync } from 'node:fs';

export const LINK_PAGES = [1000, 10000, 100000];

// Real pages, from Debian's documentation packages (scripts/install-deps bench): the index of every
// Python name (17,000 links) and the one page of the whole Node.js API, with their scripts and
// styles. Served under /real/<folder>/; their lines are what the peer reads of them.
// The Python documentation's folder is named after the release's Python (python3.11 on Debian 12).
const pythonDocFolder = () => {
    const docs = '/usr/share/doc';
    const found = readdirSync(docs).filter((name) => /^python3\.\d+$/.test(name) && existsSync(`${docs}/${name}/html/genindex-all.html`));
    return found.length ? `${docs}/${found.sort().at(-1)}/html` : `${docs}/python3/html`;
};
export const REAL_FOLDERS = {
    python: pythonDocFolder(),
    nodejs: '/usr/share/doc/nodejs/api',
};
export const REAL_PAGES = {
    'python genindex-all': '/real/python/genindex-all.html',
    'nodejs all': '/real/nodejs/all.html',
};

function linkLines(count, prefix = '') {
    const lines = new Array(count);
    for (let i = 0; i < count; ++i) lines[i] = `<a href="http://example.test/${prefix}p${i}?q=${i}">link ${i}</a>`;
    return lines;
}

function expectedLinks(count, prefix = '') {
    const lines = new Array(count);
    for (let i = 0; i < count; ++i) lines[i] = `http://example.test/${prefix}p${i}?q=${i}`;
    return lines;
}

function bodyPage(title, count, prefix, extra = '') {
    return [
        '<!DOCTYPE html>',
        `<html><head><meta charset="utf-8"><title>${title}</title></head><body>`,
        ...linkLines(count, prefix),
        extra,
        '</body></html>',
        '',
    ].join('\n');
}

// name -> { path, html, frames (documents under the top one), pageLinks (cmdGetLinks), allLinks
// (cmdGetFrameLinks, depth first), documents: [{path, html}] (the frames' own files) }
export function buildPages() {
    const pages = new Map();

    for (const n of LINK_PAGES) {
        const name = `links-${n}`;
        pages.set(name, {
            path: `/${name}.html`,
            html: bodyPage(`${n} links`, n, ''),
            frames: 0,
            pageLinks: expectedLinks(n),
            allLinks: expectedLinks(n),
            documents: [],
        });
    }

    // A frameset: the top document has no body, so only the frame-aware button finds links.
    const frameNames = ['fa', 'fb', 'fc'];
    pages.set('frameset', {
        path: '/frameset.html',
        html: [
            '<!DOCTYPE html>',
            '<html><head><meta charset="utf-8"><title>frameset</title></head>',
            '<frameset cols="33%,33%,*">',
            ...frameNames.map((f) => `<frame src="/frameset-${f}.html" name="${f}">`),
            '</frameset></html>',
            '',
        ].join('\n'),
        frames: frameNames.length,
        pageLinks: [],
        allLinks: frameNames.flatMap((f) => expectedLinks(1000, `${f}/`)),
        documents: frameNames.map((f) => ({
            path: `/frameset-${f}.html`,
            html: bodyPage(`frame ${f}`, 1000, `${f}/`),
        })),
    });

    // Iframes nested three deep: each level holds its own links, then one iframe with the next.
    const depth = 3;
    const perLevel = 1000;
    const levelPath = (level) => (level === 0 ? '/nested.html' : `/nested-${level}.html`);
    const levelHtml = (level) =>
        bodyPage(
            `nested level ${level}`,
            perLevel,
            `n${level}/`,
            level < depth ? `<iframe src="${levelPath(level + 1)}" width="300" height="200"></iframe>` : '',
        );
    pages.set('nested', {
        path: levelPath(0),
        html: levelHtml(0),
        frames: 1,
        pageLinks: expectedLinks(perLevel, 'n0/'),
        allLinks: Array.from({ length: depth + 1 }, (_, level) => expectedLinks(perLevel, `n${level}/`)).flat(),
        documents: Array.from({ length: depth }, (_, i) => ({ path: levelPath(i + 1), html: levelHtml(i + 1) })),
    });

    // The same 100,000 links made by the page's own script, in a loop as it parses, so that the
    // cost of running scripts without V8's JIT (the engine's default here) shows.
    const scripted = 100000;
    pages.set('script-links-100000', {
        path: '/script-links-100000.html',
        html: [
            '<!DOCTYPE html>',
            `<html><head><meta charset="utf-8"><title>${scripted} links made by a script</title></head><body>`,
            '<script>',
            `for (let i = 0; i < ${scripted}; ++i) {`,
            "    const a = document.createElement('a');",
            "    a.href = 'http://example.test/s/p' + i + '?q=' + i;",
            "    a.textContent = 'link ' + i;",
            '    document.body.append(a, "\\n");',
            '}',
            '</script>',
            '</body></html>',
            '',
        ].join('\n'),
        frames: 0,
        pageLinks: expectedLinks(scripted, 's/'),
        allLinks: expectedLinks(scripted, 's/'),
        documents: [],
    });

    return pages;
}

// Pages that only the companion's figures read (dump.mjs), kept out of pages.tsv so that the
// window's jobs do not load them. name -> { path, html, expected: { <kind>: lines } }, each kind the
// lines of one way of reading it.
export const SHADOW_HOSTS = 1000;
const LINKS_PER_SHADOW_TREE = 10;
export const LIST_LINKS = 500;
const LIST_STEP = 50;
// Where the growing list reports each growth; the server answers its count at LIST_GREW_PATH + '-count'.
export const LIST_GREW_PATH = '/list-grew';

// 1,000 hosts, each followed by 10 links in the light tree and holding the same 10 addresses
// (under `sh/`) in a shadow tree of its own, open or closed, that the page's script attaches.
function shadowPage(mode) {
    const body = [];
    const light = [];
    const withShadow = [];
    for (let b = 0; b < SHADOW_HOSTS; ++b) {
        body.push('<div class="host"></div>');
        const first = b * LINKS_PER_SHADOW_TREE;
        for (let k = 0; k < LINKS_PER_SHADOW_TREE; ++k) {
            const i = first + k;
            body.push(`<a href="http://example.test/p${i}?q=${i}">link ${i}</a>`);
            light.push(`http://example.test/p${i}?q=${i}`);
            withShadow.push(`http://example.test/sh/p${i}?q=${i}`);
        }
        // A host's shadow tree comes right after the host, before the links that follow it.
        withShadow.push(...light.slice(first));
    }
    const html = [
        '<!DOCTYPE html>',
        `<html><head><meta charset="utf-8"><title>${SHADOW_HOSTS} ${mode} shadow trees</title></head><body>`,
        ...body,
        '<script>',
        "var hosts = document.querySelectorAll('div.host');",
        'for (var b = 0; b < hosts.length; ++b) {',
        "    var html = '';",
        `    for (var k = 0; k < ${LINKS_PER_SHADOW_TREE}; ++k) {`,
        `        var i = b * ${LINKS_PER_SHADOW_TREE} + k;`,
        `        html += '<a href="http://example.test/sh/p' + i + '?q=' + i + '">shadow ' + i + '</a>\\n';`,
        '    }',
        `    hosts[b].attachShadow({ mode: '${mode}' }).innerHTML = html;`,
        '}',
        '</script>',
        '</body></html>',
        '',
    ].join('\n');
    return { html, light, withShadow };
}

// A list of blocks that a scroll to its end makes grow by 50 links, up to 500.
function growingList() {
    const html = [
        '<!DOCTYPE html>',
        '<html><head><meta charset="utf-8"><title>a list that grows as it is scrolled</title></head>',
        '<body style="margin: 0">',
        '<div id="list"></div>',
        '<script>',
        'var count = 0;',
        'function more() {',
        `    if (count >= ${LIST_LINKS}) return;`,
        // Each growth after the first screen is told to the server, which counts the rounds that grew.
        `    if (count > 0) new Image().src = '${LIST_GREW_PATH}?' + count;`,
        "    var list = document.getElementById('list');",
        `    for (var k = 0; k < ${LIST_STEP}; ++k, ++count) {`,
        "        var link = document.createElement('a');",
        "        link.href = 'http://example.test/l/p' + count + '?q=' + count;",
        "        link.textContent = 'item ' + count;",
        "        link.style.display = 'block';",
        "        link.style.height = '40px';",
        '        list.appendChild(link);',
        '    }',
        '}',
        'more();',
        "window.addEventListener('scroll', function () {",
        '    if (window.innerHeight + window.scrollY >= document.documentElement.scrollHeight - 5) more();',
        '});',
        '</script>',
        '</body></html>',
        '',
    ].join('\n');
    const all = Array.from({ length: LIST_LINKS }, (_, i) => `http://example.test/l/p${i}?q=${i}`);
    return { html, unscrolled: all.slice(0, LIST_STEP), scrolled: all };
}

// 100,000 images, each on its own line as the links of links-100000 are. The engine fetches an
// image even where nothing is laid out, and 100,000 fetches would take minutes: each image's address
// is the same one (on a host that answers nothing, fetched once) with a fragment of its own, so that
// the addresses differ as the links' do and what a figure times is the load and the read.
export const MEDIA_IMAGES = 100000;
function imagePage(count) {
    const lines = new Array(count);
    const media = new Array(count);
    for (let i = 0; i < count; ++i) {
        lines[i] = `<img src="http://media.localhost/i.png#i${i}" alt="image ${i}">`;
        media[i] = `http://media.localhost/i.png#i${i}`;
    }
    const html = [
        '<!DOCTYPE html>',
        `<html><head><meta charset="utf-8"><title>${count} images</title></head><body>`,
        ...lines,
        '</body></html>',
        '',
    ].join('\n');
    return { html, media };
}

export function buildDumpPages() {
    const pages = new Map();
    const images = imagePage(MEDIA_IMAGES);
    pages.set(`images-${MEDIA_IMAGES}`, {
        path: `/images-${MEDIA_IMAGES}.html`,
        html: images.html,
        expected: { links: [], media: images.media },
    });
    for (const mode of ['closed', 'open']) {
        const page = shadowPage(mode);
        pages.set(`shadow-${mode}-10000`, {
            path: `/shadow-${mode}-10000.html`,
            html: page.html,
            expected: { links: page.light, shadow: page.withShadow },
        });
    }
    const list = growingList();
    pages.set(`list-${LIST_LINKS}`, {
        path: `/list-${LIST_LINKS}.html`,
        html: list.html,
        expected: { links: list.unscrolled, scrolled: list.scrolled },
    });
    return pages;
}
