// Summed proportional set size (PSS) of a process tree, read from /proc.

import { readdirSync, readFileSync } from 'node:fs';

function parentOf(pid) {
    try {
        const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
        // The command name is in parentheses and may hold spaces: the fields start after the last ')'.
        const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        return Number(fields[1]);
    } catch {
        return -1;
    }
}

export function descendantsOf(root) {
    const children = new Map();
    for (const entry of readdirSync('/proc')) {
        if (!/^\d+$/.test(entry)) continue;
        const pid = Number(entry);
        const ppid = parentOf(pid);
        if (!children.has(ppid)) children.set(ppid, []);
        children.get(ppid).push(pid);
    }
    const found = [];
    const queue = [root];
    while (queue.length) {
        for (const child of children.get(queue.shift()) ?? []) {
            found.push(child);
            queue.push(child);
        }
    }
    return found;
}

export function pssKiB(pid) {
    try {
        const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'latin1'));
        return match ? Number(match[1]) : 0;
    } catch {
        return 0; // the process ended between the listing and the read
    }
}

// Samples the summed PSS of `pids()` every `intervalMs` and keeps the peak, in MiB.
export class PeakSampler {
    constructor(pids, intervalMs = 100) {
        this.peakKiB = 0;
        this.pids = pids;
        this.timer = setInterval(() => this.sample(), intervalMs);
    }
    sample() {
        const total = this.pids().reduce((sum, pid) => sum + pssKiB(pid), 0);
        if (total > this.peakKiB) this.peakKiB = total;
    }
    stop() {
        clearInterval(this.timer);
        return this.peakKiB / 1024;
    }
}
