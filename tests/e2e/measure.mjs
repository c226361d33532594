// Measures Quillbay's start-up in the real window, from inside: the page's
// clock (performance.timeOrigin and its marks) placed against the process's
// start time from /proc, so WebDriver's own session set-up is not counted.
// Reports the median of QUILLBAY_MEASURE_RUNS runs (5) of: process start →
// navigation start, first paint, first frame, first answer on screen; and
// the proportional memory (PSS, from /proc/<pid>/smaps_rollup) of the
// application and each of its WebKit processes. Run by
// scripts/measure-startup.sh, which provides the display and the session bus.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { makeFixtureHome, openWindow, processTable, waitForPage } from './harness.mjs';

const binary = process.env.QUILLBAY_BINARY;
const runs = Number(process.env.QUILLBAY_MEASURE_RUNS ?? 5);
const clockTicks = 100; // USER_HZ on Linux
const programName = path.basename(binary).slice(0, 15); // as /proc/<pid>/stat names it

// The wall-clock time of boot, to place a process's start (counted in clock
// ticks since boot) on the page's clock; /proc/stat's btime is whole seconds.
const bootMs = Date.now() - Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;

function descendants(all, pid) {
  const children = all.filter((p) => p.ppid === pid);
  return children.flatMap((child) => [child, ...descendants(all, child.pid)]);
}

/** A process's memory in KiB: proportional (PSS) and resident (RSS). */
function memoryKiB(pid) {
  const field = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB$`, 'm').exec(text)?.[1] ?? 0);
  try {
    const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    return { pss: field(rollup, 'Pss'), rss: field(rollup, 'Rss') };
  } catch {
    return { pss: 0, rss: 0 };
  }
}

// Runs in the page once the first answer is on screen.
const READ_MARKS = `
  const done = arguments[0];
  const mark = (name) => performance.getEntriesByName(name)[0]?.startTime ?? null;
  const until = () => {
    if (mark('quillbay-first-answer') === null) { setTimeout(until, 10); return; }
    const paint = performance.getEntriesByType('paint');
    done({ timeOrigin: performance.timeOrigin,
           firstPaint: (paint.find((p) => p.name === 'first-contentful-paint') ?? paint[0])?.startTime ?? null,
           firstFrame: mark('quillbay-first-frame'), firstAnswer: mark('quillbay-first-answer') });
  };
  until();`;

async function measureOnce() {
  const fixture = makeFixtureHome();
  const window = await openWindow({ binary, fixture });
  try {
    const { driver } = window;
    await waitForPage(driver);
    const marks = await driver.executeAsyncScript(READ_MARKS);
    const app = processTable().find((p) => p.ppid === window.driverPid && p.comm === programName);
    const appStartMs = bootMs + (app.startTicks * 1000) / clockTicks;
    const since = (pageMs) => (pageMs === null ? null : marks.timeOrigin + pageMs - appStartMs);
    await sleep(1000); // let the page settle before reading memory
    const family = [app, ...descendants(processTable(), app.pid)];
    return {
      toNavigationMs: since(0),
      toFirstPaintMs: since(marks.firstPaint),
      toFirstFrameMs: since(marks.firstFrame),
      toFirstAnswerMs: since(marks.firstAnswer),
      memory: family.map((p) => ({ comm: p.comm, ...memoryKiB(p.pid) })),
    };
  } finally {
    await window.close();
    fixture.remove();
  }
}

const median = (values) => {
  const known = values.filter((v) => v !== null).sort((a, b) => a - b);
  return known.length === 0 ? null : known[Math.floor(known.length / 2)];
};
const ms = (values) => {
  const m = median(values);
  return m === null ? 'n/a' : `${m.toFixed(0)} ms`;
};
const results = [];
for (let run = 0; run < runs; run += 1) results.push(await measureOnce());

console.log(`Quillbay start-up, median of ${runs} runs on ${os.cpus().length} CPUs (${binary})`);
console.log(`  process start -> page navigation starts:  ${ms(results.map((r) => r.toNavigationMs))}`);
console.log(`  process start -> first paint:             ${ms(results.map((r) => r.toFirstPaintMs))}`);
console.log(`  process start -> first frame:             ${ms(results.map((r) => r.toFirstFrameMs))}`);
console.log(`  process start -> first answer on screen:  ${ms(results.map((r) => r.toFirstAnswerMs))}`);
console.log(`    each run: ${results.map((r) => r.toFirstAnswerMs?.toFixed(0)).join(', ')} ms`);
// Per run: memory summed per program name (bubblewrap and the web process
// may each appear more than once).
const perRun = results.map(({ memory }) => {
  const sums = new Map();
  for (const { comm, pss, rss } of memory) {
    const sum = sums.get(comm) ?? { pss: 0, rss: 0, count: 0 };
    sums.set(comm, { pss: sum.pss + pss, rss: sum.rss + rss, count: sum.count + 1 });
  }
  return sums;
});
const names = [...new Set(perRun.flatMap((sums) => [...sums.keys()]))];
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
const total = (sums, key) => [...sums.values()].reduce((a, s) => a + s[key], 0);
console.log('  memory (median)                 PSS         RSS');
for (const name of names) {
  const pss = median(perRun.map((sums) => sums.get(name)?.pss ?? 0));
  const rss = median(perRun.map((sums) => sums.get(name)?.rss ?? 0));
  const count = median(perRun.map((sums) => sums.get(name)?.count ?? 0));
  console.log(`    ${`${name} ×${count}`.padEnd(26)} ${mib(pss).padStart(11)} ${mib(rss).padStart(11)}`);
}
console.log(`    ${'all of them'.padEnd(26)} ${mib(median(perRun.map((s) => total(s, 'pss')))).padStart(11)} ${mib(
  median(perRun.map((s) => total(s, 'rss')))).padStart(11)}`);
