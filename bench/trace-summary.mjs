// What trace.mjs and peer-trace.mjs print of an engine trace: the main threads' long tasks, each
// with the steps that took most of it, and the moments the main frame's document reached
// DOMContentLoaded and `load`; and the categories both record, so that the two print the same steps.

// More categories than these make the renderer of Qt WebEngine 6.4 abort while tracing.
export const traceCategories = ['toplevel', 'blink', 'v8', 'devtools.timeline', 'disabled-by-default-devtools.timeline'];

const byStart = (a, b) => a.ts - b.ts;

function threadNames(events) {
    const names = new Map();
    for (const e of events)
        if (e.ph === 'M' && e.name === 'thread_name') names.set(`${e.pid}:${e.tid}`, e.args.name);
    return names;
}

function longTasks(events, complete, thresholdMs, start) {
    const names = threadNames(events);
    const lines = [];
    for (const thread of ['CrRendererMain', 'CrBrowserMain']) {
        const own = complete.filter((e) => names.get(`${e.pid}:${e.tid}`) === thread).sort(byStart);
        for (const task of own) {
            if (task.name !== 'ThreadControllerImpl::RunTask' || task.dur < thresholdMs * 1000) continue;
            const steps = own
                .filter((e) => e !== task && e.ts >= task.ts && e.ts < task.ts + task.dur &&
                        !e.name.endsWith('RunTask'))
                .sort((a, b) => b.dur - a.dur)
                .slice(0, 6)
                .map((e) => `${e.name} ${(e.dur / 1000).toFixed(1)}`);
            lines.push(`${thread} pid ${task.pid} at ${((task.ts - start) / 1000).toFixed(1)} ms ` +
                `(monotonic ${(task.ts / 1e6).toFixed(3)} s): ` +
                `${(task.dur / 1000).toFixed(1)} ms | ${steps.join('; ')}`);
        }
    }
    return lines;
}

function documentMarks(events, start) {
    return events
        .filter((e) => (e.name === 'MarkDOMContent' || e.name === 'MarkLoad') && e.args?.data?.isMainFrame)
        .sort(byStart)
        .map((e) => `${e.name} pid ${e.pid} at ${((e.ts - start) / 1000).toFixed(1)} ms`);
}

// The lines to print, times from the trace's first complete event.
export function summary(events, thresholdMs) {
    const complete = events.filter((e) => e.ph === 'X' && e.dur !== undefined);
    const start = Math.min(...complete.map((e) => e.ts));
    return [...longTasks(events, complete, thresholdMs, start), ...documentMarks(events, start)];
}
