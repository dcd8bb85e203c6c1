// The crawl benchmark's site: two hosts, 127.0.0.1 and 127.0.0.2 on one port, each a tree of --pages
// pages (1,000 by default) (page n links its children 10n+1 to 10n+10, its parent and the root), with frames, redirects,
// 404s, a robots.txt that disallows /private/, a sitemap, and a calendar trap whose every month
// links the next without end. Every page also links a third host (localhost), out of scope.
// Prints "port <n>" once both listen; stops after --lifetime seconds or when its parent is gone.
//
//   node crawl-site.mjs [--pages 1000] [--lifetime 1800]

import { createServer } from 'node:http';

function option(name, fallback) {
    const i = process.argv.indexOf(`--${name}`);
    return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const HOSTS = ['127.0.0.1', '127.0.0.2'];
const TREE_PAGES = Math.max(1, Number(option('pages', '1000')));
const lifetimeSeconds = Math.min(Number(option('lifetime', '1800')), 3600);

const html = (title, body) => `<!DOCTYPE html><html><head><title>${title}</title>` +
    '<style>body{font-family:sans-serif}</style></head><body>' + body + '</body></html>';
const link = (href, text) => `<a href="${href}">${text}</a> `;

function treePage(n, port) {
    let body = `<h1>Page ${n}</h1><p>`;
    for (let child = 10 * n + 1; child <= 10 * n + 10 && child < TREE_PAGES; ++child)
        body += link(`/p/${child}.html`, `page ${child}`);
    body += '</p><p>' + link('/p/0.html', 'home');
    if (n > 0) body += link(`/p/${Math.floor((n - 1) / 10)}.html`, 'up');
    body += link('/cal?month=0', 'calendar') + link(`/private/${n}.html`, 'private');
    body += link(`http://localhost:${port}/p/${n}.html`, 'elsewhere');
    if (n % 10 === 0) body += link(`/r/${n}`, 'moved');
    if (n % 20 === 0) body += link(`/missing/${n}.html`, 'gone');
    body += '</p>';
    if (n % 5 === 0) body += `<iframe src="/frame/${n}.html"></iframe>`;
    return html(`Page ${n}`, body);
}

function answer(request, response, port) {
    const url = new URL(request.url, `http://${request.headers.host}`);
    const path = url.pathname;
    const send = (status, type, text, headers = {}) => {
        response.writeHead(status, { 'Content-Type': type, 'Cache-Control': 'no-store', ...headers });
        response.end(text);
    };
    let m;
    if (path === '/' ) return send(301, 'text/html', '', { Location: '/p/0.html' });
    if (path === '/robots.txt') return send(200, 'text/plain', 'User-agent: *\nDisallow: /private/\n\nSitemap: /sitemap.xml\n');
    if (path === '/sitemap.xml') {
        let xml = '<?xml version="1.0" encoding="UTF-8"?><urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">';
        for (let n = 0; n < TREE_PAGES; ++n) xml += `<url><loc>http://${request.headers.host}/p/${n}.html</loc></url>`;
        return send(200, 'application/xml', xml + '</urlset>');
    }
    if ((m = /^\/p\/(\d+)\.html$/.exec(path)) && Number(m[1]) < TREE_PAGES) return send(200, 'text/html', treePage(Number(m[1]), port));
    if ((m = /^\/r\/(\d+)$/.exec(path))) return send(302, 'text/html', '', { Location: `/landing/${m[1]}.html` });
    if ((m = /^\/landing\/(\d+)\.html$/.exec(path)))
        return send(200, 'text/html', html('Landed', link(`/p/${m[1]}.html`, 'back') + link('/p/0.html', 'home')));
    if ((m = /^\/frame\/(\d+)\.html$/.exec(path)))
        return send(200, 'text/html', html('Frame', link(`/p/${m[1]}.html`, 'in a frame')));
    if (path === '/cal') {
        const month = Number(url.searchParams.get('month') ?? 0);
        return send(200, 'text/html', html(`Month ${month}`, link(`/cal?month=${month + 1}`, 'next month') + link('/p/0.html', 'home')));
    }
    return send(404, 'text/html', '');
}

const servers = [];
let port = 0;
for (const host of HOSTS) {
    const server = createServer((request, response) => answer(request, response, port));
    await new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, host, resolve);
    });
    port = server.address().port;
    servers.push(server);
}
process.stdout.write(`port ${port}\n`);
const parent = process.ppid;
const watch = setInterval(() => {
    try {
        process.kill(parent, 0);
    } catch {
        process.exit(0);
    }
}, 1000);
setTimeout(() => {
    clearInterval(watch);
    for (const server of servers) server.close();
    process.exit(0);
}, lifetimeSeconds * 1000).unref();
