// Results at launch in Quillbay's real window: with project folders set, the
// window scans them as it opens, so the first view shows today's results;
// the Settings box that turns this off is saved and obeyed by the next
// window. Run by scripts/e2e.sh, which provides the display and the session bus.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fixtureFolder, openLoadedWindow, resultOf, windowTestSetting } from './harness.mjs';
import { allByRole, byRole, dataFile, makeProjectsHome, navigate, screenshot, textOf, until } from './page-helpers.mjs';

const { binary, outputDir } = windowTestSetting();

const fixtureParent = fixtureFolder(outputDir, 'launch');

const PROJECTS = [
  { folder: 'alpha', name: 'alpha-web', lockfile: true, moduleBytes: 96 * 1024 },
  { folder: 'beta', name: 'beta-api', lockfile: true, moduleBytes: 32 * 1024 },
];

const readData = (fixture) => JSON.parse(fs.readFileSync(dataFile(fixture), 'utf8'));

describe('results at launch', () => {
  let fixture;
  let window;
  let driver;
  const lastScanBefore = Date.now() - 2 * 60 * 60 * 1000;

  before(() => {
    fixture = makeProjectsHome(fixtureParent, PROJECTS);
    // As after an earlier run two hours ago: a root and a last scan, no results in memory.
    fs.mkdirSync(path.dirname(dataFile(fixture)), { recursive: true });
    fs.writeFileSync(dataFile(fixture), JSON.stringify({ version: 1, scanRoots: [fixture.scanRoot], lastScanMs: lastScanBefore }));
  });

  after(async () => {
    await window?.close().catch(() => undefined);
  });

  test('the window scans its folders as it opens and shows today’s results without a click', async () => {
    window = await openLoadedWindow({ binary, fixture });
    driver = window.driver;
    await byRole(driver, 'region', 'JavaScript projects', { timeout: 20_000 });
    const results = await resultOf(driver, 'get_scan_results');
    assert.equal(results.status, 'completed');
    assert.deepEqual(
      results.items.filter((item) => item.category === 'nodeModules').map((item) => item.name).sort(),
      ['alpha-web', 'beta-api'],
    );
    assert.ok(readData(fixture).lastScanMs > lastScanBefore, 'the scan at launch is recorded');
    const sidebar = await driver.executeScript('return document.querySelector("aside")');
    await until(driver, async () => (await textOf(driver, sidebar)).includes('Last scan just now'), 5000,
      'the sidebar does not say the scan was just now');
    assert.equal((await allByRole(driver, 'heading', 'Ready to measure developer storage')).length, 0);
    // Safe items are pre-selected as after any scan.
    await byRole(driver, 'button', /^Reclaim up to .* \(3 items\)…$/);
    await screenshot(driver, outputDir, 'launch-results.png');

    await navigate(driver, 'Settings');
    const box = await byRole(driver, 'checkbox', 'Scan these folders when Quillbay opens');
    assert.equal(await box.isSelected(), true, 'on by default');
    assert.equal(readData(fixture).preferences?.scanOnOpen, undefined, 'the default is not written');
  });

  test('turned off in Settings, the next window opens without scanning', async () => {
    const box = await byRole(driver, 'checkbox', 'Scan these folders when Quillbay opens');
    await box.click();
    await until(driver, () => readData(fixture).preferences?.scanOnOpen === false, 3000, 'the choice was not saved');
    await screenshot(driver, outputDir, 'launch-setting-off.png');
    const lastScan = readData(fixture).lastScanMs;
    await window.close();

    window = await openLoadedWindow({ binary, fixture });
    driver = window.driver;
    await byRole(driver, 'heading', 'Ready to measure developer storage', { timeout: 10_000 });
    // Long enough for a scan at launch to have started and finished here.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal((await resultOf(driver, 'get_scan_results')).status, 'idle');
    assert.equal(readData(fixture).lastScanMs, lastScan);
    await byRole(driver, 'heading', 'Ready to measure developer storage');
    await screenshot(driver, outputDir, 'launch-off-ready.png');
  });
});
