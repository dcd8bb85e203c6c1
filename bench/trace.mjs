// Records the engine's own trace of one benchmark job through its DevTools endpoint and prints the
// main threads' long tasks with the steps that took most of them: where the engine spends a click's
// or a load's time, with names, where a profiler only sees addresses in a stripped library.
//
//   node --experimental-websocket bench/trace.mjs --port 9229 --ready /tmp/tracing --out trace.json &
//   QTWEBENGINE_REMOTE_DEBUGGING=127.0.0.1:9229 build-bench/bench/anchortrawler_bench --job page \
//       --page links-100000 --base http://127.0.0.1:PORT --expected DIR --result r.json --hold-until /tmp/tracing
//
// The job starts once the ready file is there and closes its window (which ends the engine) only
// once the file is gone again: the trace ends after --seconds, then the file is removed. A job that
// takes longer than --seconds is traced only for its first --seconds.

import { rmSync, writeFileSync } from 'node:fs';
import { summary, traceCategories } from './trace-summary.mjs';

function options(argv) {
    const found = { port: '9229', seconds: '20', threshold: '20', out: 'trace.json', ready: '' };
    for (let i = 0; i < argv.length; i += 2) found[argv[i].replace(/^--/, '')] = argv[i + 1];
    return found;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function browserEndpoint(port) {
    // The program starts the engine only when its window is created.
    for (let attempt = 0; attempt < 600; ++attempt) {
        try {
            const reply = await fetch(`http://127.0.0.1:${port}/json/version`);
            return (await reply.json()).webSocketDebuggerUrl;
        } catch {
            await sleep(100);
        }
    }
    throw new Error(`no DevTools endpoint on 127.0.0.1:${port}`);
}

async function record(url, seconds, ready) {
    const socket = new WebSocket(url);
    await new Promise((resolve, reject) => {
        socket.onopen = resolve;
        socket.onerror = reject;
    });
    const events = [];
    let complete;
    const completed = new Promise((resolve) => (complete = resolve));
    socket.onmessage = (message) => {
        const data = JSON.parse(message.data);
        if (data.method === 'Tracing.dataCollected') events.push(...data.params.value);
        else if (data.method === 'Tracing.tracingComplete') complete();
        else if (data.error) console.error(`trace: ${JSON.stringify(data.error)}`);
    };
    socket.send(JSON.stringify({
        id: 1,
        method: 'Tracing.start',
        params: { transferMode: 'ReportEvents', traceConfig: { includedCategories: traceCategories } },
    }));
    await sleep(500);
    if (ready) writeFileSync(ready, 'tracing\n');
    await sleep(Number(seconds) * 1000);
    socket.send(JSON.stringify({ id: 2, method: 'Tracing.end' }));
    await Promise.race([completed, sleep(30000)]);
    socket.close();
    return events;
}

const settings = options(process.argv.slice(2));
let events;
try {
    events = await record(await browserEndpoint(settings.port), settings.seconds, settings.ready);
} finally {
    if (settings.ready) rmSync(settings.ready, { force: true });
}
writeFileSync(settings.out, JSON.stringify(events));
console.log(`trace: ${events.length} events in ${settings.out} (open it in a trace viewer for all of it)`);
for (const line of summary(events, Number(settings.threshold))) console.log(line);
