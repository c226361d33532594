// A scan of 5,000 projects through the real window: the inventory appears
// after the completion event, "Show all" reaches the first and the last
// item, a row's check box changes the totals, and the arrow keys move
// between rows. Run by scripts/e2e.sh. The timings are not asserted: they
// are written to large-scan.json in the output folder and printed as test
// diagnostics.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { By, Key, until } from 'selenium-webdriver';
import { callCommand, fixtureFolder, makeFixtureHome, openLoadedWindow, windowTestSetting } from './harness.mjs';
import { byRole, formatBytes, makeManyProjects, navigate, screenshot, sumSizes } from './page-helpers.mjs';

const { binary, outputDir } = windowTestSetting();

const PROJECT_COUNT = 5000;
// How long a step may take before the test gives up on it; never a measure.
const GIVE_UP_MS = 60_000;

const fixtureParent = fixtureFolder(outputDir, 'large');

// Runs in the page: watches the events on their way into the page and, at
// every frame, whether the JavaScript card counts all the projects yet;
// notes when it first did and the longest gap between frames, which is how
// long the page was frozen.
const WATCH = `
  const [count] = arguments;
  const done = () => {
    const card = document.querySelector('section[aria-label="JavaScript projects"]');
    return card !== null && card.textContent.includes(count.toLocaleString('en-US') + ' items');
  };
  const watch = { completeAt: null, renderedAt: null, longestFrameGapMs: 0, longestGapBeforeCompleteMs: 0,
                  progressEvents: 0 };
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
    if (watch.completeAt === null) watch.longestGapBeforeCompleteMs = Math.max(watch.longestGapBeforeCompleteMs, at - last);
    last = at;
    if (watch.completeAt !== null && watch.renderedAt === null && done()) watch.renderedAt = performance.now();
    if (watch.renderedAt === null) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

/** Clicks `element` and returns the milliseconds until `condition` (page script) holds. */
async function timeClick(driver, element, condition) {
  const started = Date.now();
  await element.click();
  await driver.wait(() => driver.executeScript(condition), GIVE_UP_MS);
  return Date.now() - started;
}

const CARD = 'section[aria-label="JavaScript projects"]';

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
    window = await openLoadedWindow({
      binary,
      fixture,
      extraEnv: { QUILLBAY_TEST_PICKED_FOLDER: scanRoot },
      scriptTimeout: 60_000,
    });
    driver = window.driver;
  });

  after(async () => {
    await window?.close().catch(() => undefined);
  });

  test('shows the inventory, every row through "Show all", the totals of one row and the arrow keys', async (t) => {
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
    await byRole(driver, 'button', `Reclaim up to ${formatBytes(sumSizes(safe))} (${safe.length.toLocaleString('en-US')} items)…`);
    const card = await byRole(driver, 'region', 'JavaScript projects');
    assert.equal(await driver.executeScript('return arguments[0].querySelectorAll("li").length', card), 5);
    const sorted = [...projects].sort((a, b) => b.sizeBytes - a.sizeBytes);
    const hidden = sumSizes(sorted.slice(5));
    const showAll = await byRole(driver, 'button', `Show all ${PROJECT_COUNT.toLocaleString('en-US')} items · ${formatBytes(hidden)} more`);

    const renderMs = watch.renderedAt - watch.completeAt;
    const checkbox = (position) => `${CARD} li[aria-posinset="${position}"] input[type="checkbox"]`;
    const showAllMs = await timeClick(driver, showAll, `return document.querySelector('${CARD} .card__window li') !== null`);
    // Only the rows in view are in the document, each knowing its place.
    const drawn = await driver.executeScript(
      `return [...document.querySelectorAll('${CARD} li')].map((li) => [li.getAttribute('aria-posinset'),
         li.getAttribute('aria-setsize'), li.querySelector('.item__bytes').textContent])`,
    );
    assert.ok(drawn.length > 5 && drawn.length < 200, `${drawn.length} rows in the document`);
    assert.deepEqual(drawn[0], ['1', String(PROJECT_COUNT), formatBytes(sorted[0].sizeBytes)]);
    await screenshot(driver, outputDir, `storage-${PROJECT_COUNT}-expanded.png`);

    // Scrolled to the end, the last (smallest) item is there.
    const box = await driver.findElement(By.css(`${CARD} .card__window`));
    await driver.executeScript('arguments[0].scrollTop = arguments[0].scrollHeight', box);
    const lastBox = await driver.wait(until.elementLocated(By.css(checkbox(PROJECT_COUNT))), GIVE_UP_MS,
      'the last item did not appear after scrolling to the end');
    const lastBytes = await driver.executeScript(
      'return arguments[0].closest("li").querySelector(".item__bytes").textContent', lastBox);
    assert.equal(lastBytes, formatBytes(sorted[PROJECT_COUNT - 1].sizeBytes));

    // Choosing one row changes the totals.
    const lastLabel = await lastBox.getAttribute('aria-label');
    const last = projects.find((item) => `Select ${item.name}` === lastLabel);
    assert.ok(last, `no project is labelled ${lastLabel}`);
    const withoutLast = safe.filter((item) => item.id !== last.id);
    const expectedButton = `Reclaim up to ${formatBytes(sumSizes(withoutLast))} (${withoutLast.length.toLocaleString('en-US')} items)…`;
    const toggleMs = await timeClick(driver, lastBox,
      `return [...document.querySelectorAll("button")].some((b) => b.textContent === ${JSON.stringify(expectedButton)})`);
    assert.equal(await lastBox.isSelected(), false);
    // The same toggle measured inside the page, without WebDriver's round
    // trips: from the click to the frame that shows the new totals.
    const everything = `Reclaim up to ${formatBytes(sumSizes(safe))} (${safe.length.toLocaleString('en-US')} items)…`;
    const toggleInPageMs = await driver.executeAsyncScript(
      `const [box, expected, done] = arguments;
       const started = performance.now();
       box.click();
       const shown = () => [...document.querySelectorAll('button')].some((b) => b.textContent === expected);
       const check = () => (shown() ? done(performance.now() - started) : requestAnimationFrame(check));
       requestAnimationFrame(check);`,
      lastBox,
      everything,
    );
    assert.equal(await lastBox.isSelected(), true);

    // The arrow keys move between rows, to rows not drawn before.
    const focusedRow = () => driver.executeScript(
      'return document.activeElement.closest("li")?.getAttribute("aria-posinset") ?? null');
    await lastBox.sendKeys(Key.ARROW_UP);
    assert.equal(await focusedRow(), String(PROJECT_COUNT - 1));
    await driver.executeScript('arguments[0].scrollTop = 0', box);
    const firstBox = await driver.wait(until.elementLocated(By.css(checkbox(1))), GIVE_UP_MS);
    await driver.executeScript('arguments[0].focus()', firstBox);
    for (let step = 0; step < 40; step += 1) await driver.switchTo().activeElement().sendKeys(Key.ARROW_DOWN);
    assert.equal(await focusedRow(), '41');

    const historyMs = await timeClick(
      driver,
      await byRole(driver, 'button', /^History/),
      'return [...document.querySelectorAll("h1")].some((h) => h.textContent === "No reclaims yet")',
    );
    const backMs = await timeClick(
      driver,
      await byRole(driver, 'button', /^Storage/),
      `return document.querySelectorAll('${CARD} li').length === 5`,
    );

    const timings = {
      projects: PROJECT_COUNT,
      scanThroughWindowMs: scanMs,
      progressEventsSeen: watch.progressEvents,
      completeToInventoryMs: Math.round(renderMs),
      longestFrameGapDuringScanMs: Math.round(watch.longestFrameGapMs),
      longestFrameGapBeforeCompletionMs: Math.round(watch.longestGapBeforeCompleteMs),
      showAllRowsMs: showAllMs,
      toggleOneRowMs: toggleMs,
      toggleOneRowInPageMs: Math.round(toggleInPageMs),
      toHistoryMs: historyMs,
      backToStorageMs: backMs,
    };
    fs.writeFileSync(path.join(outputDir, 'large-scan.json'), `${JSON.stringify(timings, null, 2)}\n`);
    t.diagnostic(JSON.stringify(timings));

  });
});
