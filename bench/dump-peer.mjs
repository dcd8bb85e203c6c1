// The peer of anchortrawler-dump: what a user would script for the same job with Debian's Chromium,
// headless, through playwright-core. Launch, load each address until "load", evaluate document.links
// over every frame, print the links one per line on stdout in the order of the addresses, close.
//
//   node dump-peer.mjs [-j N] ADDRESS...
// -j N keeps up to N pages loading at once in the one browser (default 1).

import { chromium } from 'playwright-core';
import { peerLaunchOptions } from './peer-launch.mjs';
import { writeSync } from 'node:fs';

const args = process.argv.slice(2);
let jobs = 1;
const addresses = [];
for (let i = 0; i < args.length; ++i) {
    if (args[i] === '-j' && i + 1 < args.length) jobs = Math.max(1, Number(args[++i]));
    else addresses.push(args[i]);
}
if (addresses.length === 0) {
    console.error('usage: node dump-peer.mjs [-j N] ADDRESS...');
    process.exit(2);
}


// A plain launch gives the browser a fresh temporary profile of its own, removed on close.
const browser = await chromium.launch(peerLaunchOptions());
const context = await browser.newContext();

async function gather(address) {
    const page = await context.newPage();
    try {
        await page.goto(address, { waitUntil: 'load' });
        let links = [];
        for (const frame of page.frames()) links = links.concat(await frame.evaluate(() => Array.from(document.links, String)));
        return { text: links.map((l) => l + '\n').join(''), failed: false };
    } catch (error) {
        process.stderr.write(`dump-peer: ${address}: ${error.message.split('\n')[0]}\n`);
        return { text: '', failed: true };
    } finally {
        await page.close();
    }
}

// Up to `jobs` pages at once; each page's block goes out as soon as every page before it is out.
const blocks = new Array(addresses.length);
let nextToPrint = 0;
let nextToStart = 0;
let failed = false;
function printDue() {
    while (nextToPrint < blocks.length && blocks[nextToPrint] !== undefined) {
        if (blocks[nextToPrint]) writeSync(1, blocks[nextToPrint]);
        blocks[nextToPrint++] = null;
    }
}
async function worker() {
    while (nextToStart < addresses.length) {
        const index = nextToStart++;
        const { text, failed: pageFailed } = await gather(addresses[index]);
        failed ||= pageFailed;
        blocks[index] = text;
        printDue();
    }
}
await Promise.all(Array.from({ length: Math.min(jobs, addresses.length) }, worker));
await browser.close();
process.exit(failed ? 1 : 0);
