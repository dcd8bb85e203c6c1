// One measured process, the same for every figure of a whole program: a fresh HOME and XDG folders
// of its own, no display, stdout to a file, and the summed PSS of it and all its descendants sampled
// from outside.

import { spawn } from 'node:child_process';
import { closeSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { descendantsOf, PeakSampler } from './procmem.mjs';

// Resolves to { ms, peakPssMB, code, signal, stderr, output }; `extraEnv` over the fresh folders.
export function measureProcess(argv, workDir, extraEnv = {}) {
    const root = mkdtempSync(join(workDir, 'run-'));
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    delete env.QT_QPA_PLATFORM;
    for (const [name, sub] of [
        ['HOME', 'home'],
        ['XDG_CONFIG_HOME', 'config'],
        ['XDG_CACHE_HOME', 'cache'],
        ['XDG_DATA_HOME', 'data'],
        ['XDG_STATE_HOME', 'state'],
        ['XDG_RUNTIME_DIR', 'runtime'],
    ]) {
        const dir = join(root, sub);
        mkdirSync(dir, { mode: 0o700 });
        env[name] = dir;
    }
    for (const [name, value] of Object.entries(extraEnv)) env[name] = value.replaceAll('{root}', root);
    const outFile = join(root, 'out.txt');
    const fd = openSync(outFile, 'w');
    return new Promise((resolve, reject) => {
        let stderr = '';
        const t0 = performance.now();
        const child = spawn(argv[0], argv.slice(1).map((a) => a.replaceAll('{root}', root)),
            { env, cwd: root, stdio: ['ignore', fd, 'pipe'] });
        const sampler = new PeakSampler(() => [child.pid, ...descendantsOf(child.pid)], 50);
        child.stderr.on('data', (chunk) => (stderr += chunk));
        child.on('error', reject);
        child.on('exit', (code, signal) => {
            const ms = performance.now() - t0;
            const peakPssMB = sampler.stop();
            closeSync(fd);
            const output = readFileSync(outFile, 'utf8');
            rmSync(root, { recursive: true, force: true });
            resolve({ ms, peakPssMB, code, signal, stderr, output });
        });
    });
}
