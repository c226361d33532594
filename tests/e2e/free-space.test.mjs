// Giving the space back for real in Quillbay's real window: after a reclaim,
// the banner's "Free … now" asks first, says it cannot be undone, deletes the
// folders from the Trash and reports the free space it measured; History's
// "Delete for good" does the same for one row, which then says when it was
// deleted and can no longer be put back. Run by scripts/e2e.sh, which
// provides the display and the session bus.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fixtureFolder, openLoadedWindow, resultOf, windowTestSetting } from './harness.mjs';
import { allByRole, byRole, dataFile, makeProjectsHome, navigate, screenshot, textOf, until } from './page-helpers.mjs';

const { binary, outputDir } = windowTestSetting();

const fixtureParent = fixtureFolder(outputDir, 'free');

const PROJECTS = [
  { folder: 'alpha', name: 'alpha-web', lockfile: true, moduleBytes: 96 * 1024 },
  { folder: 'beta', name: 'beta-api', lockfile: true, moduleBytes: 64 * 1024 },
  { folder: 'gamma', name: 'gamma-cli', lockfile: true, moduleBytes: 32 * 1024 },
];

// The figures are measured, and other programs write to the same disk: only their form is known.
const FREED = /^Freed \d[\d.]* (B|KB|MB|GB|TB) — \d[\d.]* (B|KB|MB|GB|TB) free now/;

describe('freeing the space of what was moved to the Trash', () => {
  let fixture;
  let window;
  let driver;
  const trashFiles = () => fs.readdirSync(path.join(fixture.dataHome, 'Trash', 'files')).sort();

  before(async () => {
    fixture = makeProjectsHome(fixtureParent, PROJECTS);
    fs.mkdirSync(path.dirname(dataFile(fixture)), { recursive: true });
    fs.writeFileSync(dataFile(fixture), JSON.stringify({ version: 1, scanRoots: [fixture.scanRoot] }));
    window = await openLoadedWindow({ binary, fixture });
    driver = window.driver;
  });

  after(async () => {
    await window?.close().catch(() => undefined);
  });

  /** Scans, keeps only `names` selected among the projects, and moves them to the Trash through the sheet. */
  async function reclaimThroughTheSheet(names) {
    await (await byRole(driver, 'button', /^Scan( Again)?$/)).click();
    await byRole(driver, 'region', 'JavaScript projects', { timeout: 20_000 });
    for (const { name } of PROJECTS) {
      // A project whose node_modules was deleted has no row any more.
      for (const box of await allByRole(driver, 'checkbox', `Select ${name}`)) {
        if ((await box.isSelected()) !== names.includes(name)) await box.click();
      }
    }
    for (const box of await allByRole(driver, 'checkbox', /^Select App/)) if (await box.isSelected()) await box.click();
    await (await byRole(driver, 'button', /^Reclaim up to /)).click();
    const sheet = await byRole(driver, 'dialog', /^Move /);
    await (await byRole(driver, 'button', 'Move to Trash', { scope: sheet })).click();
    await until(driver, async () => (await allByRole(driver, 'dialog')).length === 0, 20_000, 'the sheet stayed open');
  }

  test('the Storage headline shows the free space of the home folder\'s file system', async () => {
    await (await byRole(driver, 'button', /^Scan( Again)?$/)).click();
    await byRole(driver, 'region', 'JavaScript projects', { timeout: 20_000 });
    const headline = await until(
      driver,
      async () => driver.executeScript(`return document.querySelector('.headline__free')?.textContent ?? null`),
      10_000,
      'no free space in the headline',
    );
    assert.match(headline, /^\d[\d.]* (B|KB|MB|GB|TB) free on this computer$/);
  });

  test('"Free … now" on the reclaim banner asks, deletes both folders for good and reports the free space', async () => {
    await reclaimThroughTheSheet(['alpha-web', 'beta-api']);
    assert.deepEqual(trashFiles(), ['node_modules', 'node_modules.2']);
    const banner = await byRole(driver, 'status', /^✓Reclaimed/);
    await (await byRole(driver, 'button', /^Free .* now$/, { scope: banner })).click();

    const dialog = await byRole(driver, 'alertdialog', /^Delete 2 folders \(.*\) for good\?$/);
    assert.match(await textOf(driver, dialog), /cannot be put back — not with Undo, not from the Trash/);
    await screenshot(driver, outputDir, 'free-space-confirm.png');
    await (await byRole(driver, 'button', 'Delete for good', { scope: dialog })).click();

    const report = await byRole(driver, 'status', FREED, { timeout: 20_000 });
    assert.match(await textOf(driver, report), FREED);
    assert.deepEqual(trashFiles(), []);
    assert.deepEqual(fs.readdirSync(path.join(fixture.dataHome, 'Trash', 'info')), []);
    await screenshot(driver, outputDir, 'free-space-freed.png');
    const history = await resultOf(driver, 'get_reclaim_history');
    assert.equal(history.length, 2);
    for (const record of history) {
      assert.ok(record.deletedAtMs >= record.timestampMs, JSON.stringify(record));
      assert.equal(record.freedBytes, record.sizeBytes);
    }
  });

  test('History\'s "Delete for good" deletes one row\'s folder, which then says so and cannot be put back', async () => {
    await navigate(driver, 'Storage');
    await reclaimThroughTheSheet(['gamma-cli']);
    await navigate(driver, 'History');
    const row = await until(
      driver,
      async () => (await driver.findElements({ css: 'main .history-row' }))[0],
      5000,
      'no History row',
    );
    await (await byRole(driver, 'button', 'Delete for good', { scope: row })).click();
    const dialog = await byRole(driver, 'alertdialog', /^Delete 1 folder \(.*\) for good\?$/);
    await (await byRole(driver, 'button', 'Delete for good', { scope: dialog })).click();
    await byRole(driver, 'status', FREED, { timeout: 20_000 });
    assert.deepEqual(trashFiles(), []);

    const meta = await until(
      driver,
      async () => {
        const text = await driver.executeScript(
          `return document.querySelector('main .history-row .history-row__meta')?.textContent ?? ''`,
        );
        return text.includes('Deleted just now') && text;
      },
      5000,
      'the row does not say it was deleted',
    );
    assert.match(meta, /Deleted just now/);
    const putBack = await driver.executeScript(
      `const button = [...document.querySelector('main .history-row').querySelectorAll('button')]
         .find((b) => b.textContent === 'Put back');
       return button ? { disabled: button.disabled, reason: button.title } : null;`,
    );
    assert.ok(putBack === null || putBack.disabled, JSON.stringify(putBack));
    assert.equal(fs.existsSync(fixture.nodeModules.gamma), false);
    await screenshot(driver, outputDir, 'free-space-history.png');
  });
});
