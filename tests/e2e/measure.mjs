// Measures Quillbay's start-up in the real window: from the process's start
// to the page's first answer to get_settings, and the resident memory of
// the application and of its WebKit processes. Run by
// scripts/measure-startup.sh, which provides the display.
import fs from 'node:fs';
import os from 'node:os';
import { setTimeout as sleep } from 'node:timers/promises';
import { makeFixtureHome, openWindow, processTable, waitForPage } from './harness.mjs';

const binary = process.env.QUILLBAY_BINARY;
const runs = Number(process.env.QUILLBAY_MEASURE_RUNS ?? 3);
const clockTicks = 100; // USER_HZ on Linux

// The wall-clock time of boot, to place a process's start (counted in clock
// ticks since boot) on the page's clock; /proc/stat's btime is whole seconds.
const bootMs = Date.now() - Number(fs.readFileSync('/proc/uptime', 'utf8').split(' ')[0]) * 1000;

function descendants(all, pid) {
  const children = all.filter((p) => p.ppid === pid);
  return children.flatMap((child) => [child, ...descendants(all, child.pid)]);
}

function rssKiB(pid) {
  const match = /^VmRSS:\s+(\d+) kB$/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'));
  return match ? Number(match[1]) : 0;
}

async function measureOnce() {
  const fixture = makeFixtureHome();
  const window = await openWindow({ binary, fixture });
  try {
    const { driver } = window;
    await waitForPage(driver);
    const answer = await driver.executeAsyncScript(`
      const done = arguments[0];
      const sent = performance.now();
      window.webkit.messageHandlers.quillbay.postMessage({ cmd: 'get_settings', args: {} })
        .then(() => done({ answeredAt: Date.now(), roundTripMs: performance.now() - sent,
                           timing: performance.getEntriesByType('navigation')[0].toJSON(),
                           timeOrigin: performance.timeOrigin }));`);
    const app = processTable().find((p) => p.ppid === window.driverPid && p.comm === 'quillbay');
    const appStartMs = bootMs + (app.startTicks * 1000) / clockTicks;
    await sleep(1000); // let the page settle before reading memory
    const family = [app, ...descendants(processTable(), app.pid)];
    const memory = family.map((p) => ({ comm: p.comm, rssKiB: rssKiB(p.pid) }));
    return {
      toNavigationMs: answer.timeOrigin - appStartMs,
      toDomContentLoadedMs: answer.timeOrigin + answer.timing.domContentLoadedEventEnd - appStartMs,
      toAnswerMs: answer.answeredAt - appStartMs,
      roundTripMs: answer.roundTripMs,
      memory,
    };
  } finally {
    await window.close();
    fixture.remove();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const results = [];
for (let run = 0; run < runs; run += 1) results.push(await measureOnce());

console.log(`Quillbay start-up, median of ${runs} runs on ${os.cpus().length} CPUs (${binary})`);
console.log(`  process start -> page navigation starts:     ${median(results.map((r) => r.toNavigationMs)).toFixed(0)} ms`);
console.log(`  process start -> page DOMContentLoaded:      ${median(results.map((r) => r.toDomContentLoadedMs)).toFixed(0)} ms`);
console.log(`  process start -> get_settings answered:      ${median(results.map((r) => r.toAnswerMs)).toFixed(0)} ms` +
  ' (asked through WebDriver once its session is up)');
console.log(`  get_settings round trip inside the page:     ${median(results.map((r) => r.roundTripMs)).toFixed(1)} ms`);
// Per run: resident memory summed per program name (bubblewrap and the web
// process may each appear more than once).
const perRun = results.map(({ memory }) => {
  const sums = new Map();
  for (const { comm, rssKiB: kib } of memory) sums.set(comm, (sums.get(comm) ?? 0) + kib);
  return sums;
});
const names = [...new Set(perRun.flatMap((sums) => [...sums.keys()]))];
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;
console.log('  resident memory (median):');
for (const name of names) console.log(`    ${name.padEnd(24)} ${mib(median(perRun.map((sums) => sums.get(name) ?? 0)))}`);
console.log(`    ${'all of them'.padEnd(24)} ${mib(median(perRun.map((sums) => [...sums.values()].reduce((a, b) => a + b, 0))))}`);
