// The keep list in Quillbay's real window: "Never suggest this project" in
// an item's details takes the project out of the list and the selection,
// for this scan and the next; Settings lists it and "Suggest again" brings
// it back. Run by scripts/e2e.sh, which provides the display and the session bus.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fixtureFolder, openLoadedWindow, resultOf, windowTestSetting } from './harness.mjs';
import {
  allByRole, byRole, dataFile, formatBytes, makeProjectsHome, navigate, readCard, screenshot, until,
} from './page-helpers.mjs';

const { binary, outputDir } = windowTestSetting();

const fixtureParent = fixtureFolder(outputDir, 'keep');

const PROJECTS = [
  { folder: 'alpha', name: 'alpha-web', lockfile: true, moduleBytes: 96 * 1024 },
  { folder: 'beta', name: 'beta-api', lockfile: true, moduleBytes: 64 * 1024 },
];

const readData = (fixture) => JSON.parse(fs.readFileSync(dataFile(fixture), 'utf8'));

describe('never suggesting a project', () => {
  let fixture;
  let window;
  let driver;
  let project;

  before(async () => {
    fixture = makeProjectsHome(fixtureParent, PROJECTS);
    project = path.dirname(fixture.nodeModules.alpha);
    fs.mkdirSync(path.dirname(dataFile(fixture)), { recursive: true });
    fs.writeFileSync(dataFile(fixture), JSON.stringify({ version: 1, scanRoots: [fixture.scanRoot] }));
    window = await openLoadedWindow({ binary, fixture });
    driver = window.driver;
  });

  after(async () => {
    await window?.close().catch(() => undefined);
  });

  const projectNames = async () => (await readCard(driver, 'JavaScript projects')).rows.map((row) => row.name);

  test('"Never suggest this project" takes it out of the list and the selection, and the next scan keeps it out', async () => {
    await byRole(driver, 'region', 'JavaScript projects', { timeout: 20_000 });
    assert.deepEqual(await projectNames(), ['alpha-web', 'beta-api']);
    const alpha = (await resultOf(driver, 'get_scan_results')).items.find((item) => item.path === fixture.nodeModules.alpha);

    await (await byRole(driver, 'button', /^alpha-web, /)).click();
    await (await byRole(driver, 'button', 'Never suggest this project')).click();
    await until(driver, async () => (await projectNames()).join() === 'beta-api', 5000, 'alpha-web is still listed');
    const note = await byRole(driver, 'button', 'Manage in Settings');
    const noteText = await driver.executeScript('return arguments[0].parentElement.textContent', note);
    assert.equal(noteText, `1 item (${formatBytes(alpha.sizeBytes)}) you asked never to suggest is not listed. Manage in Settings`);
    assert.deepEqual(readData(fixture).preferences.neverSuggest, [project]);
    // Only beta's folder and the DerivedData folder are left selected.
    await byRole(driver, 'button', /^Reclaim up to .* \(2 items\)…$/);
    await screenshot(driver, outputDir, 'keep-project-left-out.png');

    await (await byRole(driver, 'button', 'Scan Again')).click();
    await until(driver, async () => (await resultOf(driver, 'get_scan_results')).status === 'completed', 20_000, 'no rescan');
    await byRole(driver, 'region', 'JavaScript projects', { timeout: 20_000 });
    assert.deepEqual(await projectNames(), ['beta-api']);
    await byRole(driver, 'button', /^Reclaim up to .* \(2 items\)…$/);
    // Ctrl+A selects every safe item but the kept one.
    await (await driver.executeScript("return document.querySelector('main h1')")).click();
    await driver.executeScript(
      "document.dispatchEvent(new KeyboardEvent('keydown', { key: 'a', code: 'KeyA', ctrlKey: true, bubbles: true }))",
    );
    await byRole(driver, 'button', /^Reclaim up to .* \(2 items\)…$/);
  });

  test('Settings lists it, and "Suggest again" brings it back with the next scan', async () => {
    await (await byRole(driver, 'button', 'Manage in Settings')).click();
    await byRole(driver, 'heading', 'Settings');
    const kept = await driver.executeScript(
      "return [...document.querySelectorAll('ul[aria-label=\"Never suggested\"] code')].map((c) => c.title)",
    );
    assert.deepEqual(kept, [project]);
    await screenshot(driver, outputDir, 'keep-settings-list.png');
    await (await byRole(driver, 'button', 'Suggest again')).click();
    await until(driver, () => readData(fixture).preferences?.neverSuggest === undefined, 3000, 'the list was not saved');
    assert.equal((await allByRole(driver, 'button', 'Suggest again')).length, 0);

    await navigate(driver, 'Storage');
    await (await byRole(driver, 'button', 'Scan Again')).click();
    await until(driver, async () => (await projectNames().catch(() => [])).length === 2, 20_000, 'alpha-web did not come back');
    await byRole(driver, 'button', /^Reclaim up to .* \(3 items\)…$/);
    assert.equal(await (await byRole(driver, 'checkbox', 'Select alpha-web')).isSelected(), true);
    await screenshot(driver, outputDir, 'keep-suggested-again.png');
  });
});
