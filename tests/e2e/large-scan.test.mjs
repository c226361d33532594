// A scan of 5,000 projects through the real window: the inventory appears
// soon after the completion event and the page keeps answering clicks.
// Run by scripts/e2e.sh. The timings are written to large-scan.json in the
// output folder and printed as test diagnostics.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { callCommand, makeFixtureHome, openWindow, waitForPage } from './harness.mjs';
import { byRole, formatBytes, makeManyProjects, navigate, screenshot, sumSizes } from './page-helpers.mjs';

const binary = process.env.QUILLBAY_BINARY;
const outputDir = process.env.QUILLBAY_E2E_OUTPUT;
assert.ok(binary && fs.existsSync(binary), 'QUILLBAY_BINARY must name the built quillbay');
assert.ok(outputDir, 'QUILLBAY_E2E_OUTPUT must name the folder for screenshots');
fs.mkdirSync(outputDir, { recursive: true });

const PROJECT_COUNT = 5000;
// Generous bounds for a loaded machine; the measured times are reported.
const RENDER_LIMIT_MS = 5000;
const CLICK_LIMIT_MS = 5000;
// "Show all" puts every row in the document at once; on a busy two-CPU
// machine with software rendering that measured 3 to 7 seconds, nearly all
// of it style and layout.
const SHOW_ALL_LIMIT_MS = 15_000;

const fixtureParent = fs.mkdtempSync(path.join(outputDir, 'fixtures-large-'));
after(() => fs.rmSync(fixtureParent, { recursive: true, force: true }));

// Runs in the page: watches the events on their way into the page and, at
// every frame, whether the JavaScript card counts all the projects yet;
// notes when it first did and the longest gap between frames, which is how
// long the page was frozen.
const WATCH = `
  const [count] = arguments;
  const done = () => {
    const card = document.querySelector('section[aria-label="JavaScript projects"]');
    return card !== null && card.textContent.includes(count + ' items');
  };
  const watch = { completeAt: null, renderedAt: null, longestFrameGapMs: 0, progressEvents: 0 };
  window.__watch = watch;
  const pageDispatcher = window.__quillbayEvent;
  window.__quillbayEvent = (name, payload) => {
    if (name === 'scan://progress') watch.progressEvents += 1;
    if (name === 'scan://complete') watch.completeAt = performance.now();
    return pageDispatcher(name, payload);
  };
  let last = performance.now();
  const frame = (at) => {
    watch.longestFrameGapMs = Math.max(watch.longestFrameGapMs, at - last);
    last = at;
    if (watch.completeAt !== null && watch.renderedAt === null && done()) watch.renderedAt = performance.now();
    if (watch.renderedAt === null) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

/** Clicks `element` and returns the milliseconds until `condition` (page script) holds. */
async function timeClick(driver, element, condition, limitMs) {
  const started = Date.now();
  await element.click();
  await driver.wait(() => driver.executeScript(condition), limitMs * 2);
  return Date.now() - started;
}

describe(`a scan of ${PROJECT_COUNT.toLocaleString('en-US')} projects`, () => {
  let fixture;
  let window;
  let driver;

  before(async () => {
    const made = Date.now();
    fixture = makeFixtureHome(fixtureParent);
    const scanRoot = makeManyProjects(fixtureParent, PROJECT_COUNT);
    fixture.manyRoot = fs.realpathSync(scanRoot);
    console.log(`# made ${PROJECT_COUNT} projects in ${Date.now() - made} ms`);
    window = await openWindow({ binary, fixture, extraEnv: { QUILLBAY_TEST_PICKED_FOLDER: scanRoot } });
    driver = window.driver;
    await driver.manage().setTimeouts({ pageLoad: 3000, script: 60_000 });
    await waitForPage(driver);
  });

  after(async () => {
    await window?.close().catch(() => undefined);
  });

  test('shows the inventory soon after the scan completes and stays responsive', async (t) => {
    await navigate(driver, 'Settings');
    await (await byRole(driver, 'button', 'Add folder…')).click();
    await byRole(driver, 'button', 'Scan now');

    await driver.executeScript(WATCH, PROJECT_COUNT);
    const scanStarted = Date.now();
    await (await byRole(driver, 'button', 'Scan now')).click();
    await driver.wait(() => driver.executeScript('return window.__watch.renderedAt !== null'), 120_000,
      'the inventory did not appear');
    const scanMs = Date.now() - scanStarted;
    const watch = await driver.executeScript('return window.__watch');

    const results = (await callCommand(driver, 'get_scan_results')).value;
    const projects = results.items.filter((item) => item.category === 'nodeModules');
    assert.equal(projects.length, PROJECT_COUNT);
    // Every project's node_modules (and the home's DerivedData) is safe and
    // starts selected; the card shows the largest five.
    const safe = results.items.filter((item) => item.eligible && item.safety === 'safeToRegenerate');
    assert.equal(safe.length, PROJECT_COUNT + 1);
    await byRole(driver, 'button', `Reclaim up to ${formatBytes(sumSizes(safe))} (${safe.length} items)…`);
    const card = await byRole(driver, 'region', 'JavaScript projects');
    assert.equal(await driver.executeScript('return arguments[0].querySelectorAll("li").length', card), 5);
    const sorted = [...projects].sort((a, b) => b.sizeBytes - a.sizeBytes);
    const hidden = sumSizes(sorted.slice(5));
    const showAll = await byRole(driver, 'button', `Show all ${PROJECT_COUNT} items · ${formatBytes(hidden)} more`);

    const renderMs = watch.renderedAt - watch.completeAt;
    const showAllMs = await timeClick(
      driver,
      showAll,
      `return document.querySelectorAll('section[aria-label="JavaScript projects"] li').length === ${PROJECT_COUNT}`,
      SHOW_ALL_LIMIT_MS,
    );
    const rows = await driver.executeScript(
      `return [...document.querySelectorAll('section[aria-label="JavaScript projects"] .item__bytes')]
         .map((b) => b.textContent)`,
    );
    assert.deepEqual(rows, sorted.map((item) => formatBytes(item.sizeBytes)), 'all rows, largest first');
    await screenshot(driver, outputDir, `storage-${PROJECT_COUNT}-expanded.png`);

    const historyMs = await timeClick(
      driver,
      await byRole(driver, 'button', /^History/),
      'return [...document.querySelectorAll("h1")].some((h) => h.textContent === "No reclaims yet")',
      CLICK_LIMIT_MS,
    );
    const backMs = await timeClick(
      driver,
      await byRole(driver, 'button', /^Storage/),
      `return document.querySelectorAll('section[aria-label="JavaScript projects"] li').length === 5`,
      CLICK_LIMIT_MS,
    );

    const timings = {
      projects: PROJECT_COUNT,
      scanThroughWindowMs: scanMs,
      progressEventsSeen: watch.progressEvents,
      completeToInventoryMs: Math.round(renderMs),
      longestFrameGapDuringScanMs: Math.round(watch.longestFrameGapMs),
      showAllRowsMs: showAllMs,
      toHistoryMs: historyMs,
      backToStorageMs: backMs,
    };
    fs.writeFileSync(path.join(outputDir, 'large-scan.json'), `${JSON.stringify(timings, null, 2)}\n`);
    t.diagnostic(JSON.stringify(timings));

    assert.ok(renderMs < RENDER_LIMIT_MS, `the inventory took ${renderMs} ms after the completion event`);
    assert.ok(watch.longestFrameGapMs < RENDER_LIMIT_MS, `the page froze for ${watch.longestFrameGapMs} ms`);
    assert.ok(showAllMs < SHOW_ALL_LIMIT_MS, `Show all took ${showAllMs} ms to show the rows`);
    for (const [what, ms] of [['History', historyMs], ['Storage', backMs]]) {
      assert.ok(ms < CLICK_LIMIT_MS, `${what} took ${ms} ms to respond`);
    }
  });
});
