// Putting reclaimed folders back in Quillbay's real window: "Undo" on the
// reclaim banner brings back both folders a reclaim moved, with their
// projects' ages as they were, and lists them again by itself; History's
// "Put back" is disabled, with its reason, for an entry emptied from the
// Trash by hand. Run by scripts/e2e.sh, which provides the display and the
// session bus.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fixtureFolder, openLoadedWindow, resultOf, windowTestSetting } from './harness.mjs';
import {
  allByRole, byRole, dataFile, formatBytes, makeProjectsHome, navigate, readCard, screenshot, sumSizes, textOf, until,
} from './page-helpers.mjs';

const { binary, outputDir } = windowTestSetting();

const fixtureParent = fixtureFolder(outputDir, 'undo');

const PROJECTS = [
  { folder: 'alpha', name: 'alpha-web', lockfile: true, moduleBytes: 96 * 1024 },
  { folder: 'beta', name: 'beta-api', lockfile: true, moduleBytes: 64 * 1024 },
  { folder: 'gamma', name: 'gamma-cli', lockfile: true, moduleBytes: 32 * 1024 },
];

/** Every file below `folder` with its size and inode, to compare a folder put back with what it was. */
function contentsOf(folder) {
  return fs.readdirSync(folder, { recursive: true }).sort().map((name) => {
    const stat = fs.lstatSync(path.join(folder, name));
    return `${name} ${stat.size} ${stat.ino}`;
  });
}

/** The History rows as shown: the full path (the row may shorten it in the middle), meta line, and the "Put back" button's state and reason. */
async function historyRows(driver) {
  return driver.executeScript(
    `return [...document.querySelectorAll('main .history-row')].map((row) => {
       const button = row.querySelector('button');
       return {
         path: row.querySelector('code').title,
         meta: row.querySelector('.history-row__meta').textContent,
         button: button && { label: button.textContent, disabled: button.disabled, reason: button.title },
       };
     })`,
  );
}

/** History's headline: the figure, the operations it spans, and the line of what is counted apart. */
async function historyHeadline(driver) {
  return driver.executeScript(
    `const text = (selector) => document.querySelector(selector)?.textContent ?? null;
     return { figure: text('main .big-figure'), across: text('main .headline__across'), apart: text('main .headline__apart') };`,
  );
}

describe('putting reclaimed folders back', () => {
  let fixture;
  let window;
  let driver;

  before(async () => {
    fixture = makeProjectsHome(fixtureParent, PROJECTS);
    // The root is configured before the window opens, as after an earlier run.
    fs.mkdirSync(path.dirname(dataFile(fixture)), { recursive: true });
    // Only items unused for 30 days are pre-selected, so a project that reads as just used is not.
    fs.writeFileSync(dataFile(fixture), JSON.stringify({
      version: 1, scanRoots: [fixture.scanRoot], preferences: { theme: 'system', preselectUnusedForDays: 30 },
    }));
    // Projects last touched 200 days ago: their folders and every file the age is read from.
    const old = new Date(Date.now() - 200 * 86_400_000);
    for (const { folder } of PROJECTS) {
      const project = path.dirname(fixture.nodeModules[folder]);
      for (const name of ['package.json', 'package-lock.json', '.']) fs.utimesSync(path.join(project, name), old, old);
    }
    window = await openLoadedWindow({ binary, fixture });
    driver = window.driver;
  });

  after(async () => {
    await window?.close().catch(() => undefined);
  });

  /** Scans, keeps only `names` selected among the projects, and moves them to the Trash through the sheet. */
  async function reclaimThroughTheSheet(names) {
    const scan = await byRole(driver, 'button', /^Scan( Again)?$/);
    await scan.click();
    await byRole(driver, 'region', 'JavaScript projects', { timeout: 20_000 });
    for (const { name } of PROJECTS) {
      const box = await byRole(driver, 'checkbox', `Select ${name}`);
      if ((await box.isSelected()) !== names.includes(name)) await box.click();
    }
    const derived = await allByRole(driver, 'checkbox', /^Select App/);
    for (const box of derived) if (await box.isSelected()) await box.click();
    await (await byRole(driver, 'button', /^Reclaim up to /)).click();
    const sheet = await byRole(driver, 'dialog', /^Move /);
    await (await byRole(driver, 'button', 'Move to Trash', { scope: sheet })).click();
    await until(driver, async () => (await allByRole(driver, 'dialog')).length === 0, 20_000, 'the sheet stayed open');
  }

  test('"Undo" on the reclaim banner puts both folders back with their ages, lists them again, and History says so', async () => {
    const before = {
      alpha: contentsOf(fixture.nodeModules.alpha),
      beta: contentsOf(fixture.nodeModules.beta),
    };
    const projectTime = (folder) => fs.statSync(path.dirname(fixture.nodeModules[folder])).mtimeMs;
    const timesBefore = { alpha: projectTime('alpha'), beta: projectTime('beta') };
    await reclaimThroughTheSheet(['alpha-web', 'beta-api']);
    for (const folder of ['alpha', 'beta']) assert.equal(fs.existsSync(fixture.nodeModules[folder]), false);
    assert.notEqual(projectTime('alpha'), timesBefore.alpha, 'moving node_modules out changed the project folder');

    const banner = await byRole(driver, 'status', /^✓Reclaimed/);
    await (await byRole(driver, 'button', 'Undo', { scope: banner })).click();
    const report = await byRole(driver, 'status', /^Put back/, { timeout: 20_000 });
    assert.equal(await textOf(driver, report), 'Put back 2 items.Dismiss');
    assert.equal((await allByRole(driver, 'button', 'Undo')).length, 0, 'the reclaim banner gave way');
    for (const folder of ['alpha', 'beta']) {
      assert.deepEqual(contentsOf(fixture.nodeModules[folder]), before[folder], `${folder} is back as it was`);
      assert.equal(projectTime(folder), timesBefore[folder], `${folder}'s project folder has its time back`);
    }
    assert.deepEqual(fs.readdirSync(path.join(fixture.dataHome, 'Trash', 'info')), []);

    // Listed again without a click, aged as before: no "Used just now", and pre-selected again.
    const card = await until(driver, async () => {
      const shown = await readCard(driver, 'JavaScript projects');
      return shown.rows.length === 3 && shown;
    }, 20_000, 'the projects put back were not listed again');
    for (const row of card.rows) assert.equal(row.chip, null, `${row.name} reads as recently used`);
    for (const row of card.rows.filter((shown) => shown.name !== 'gamma-cli')) {
      assert.equal(row.checked, true, `${row.name} is pre-selected again`);
    }
    assert.equal((await byRole(driver, 'status', /^Put back/).then((el) => textOf(driver, el))), 'Put back 2 items.Dismiss');
    await screenshot(driver, outputDir, 'undo-listed-again-with-ages.png');

    await navigate(driver, 'History');
    const rows = await until(driver, async () => {
      const shown = await historyRows(driver);
      return shown.length === 2 && shown.every((row) => row.meta.endsWith('Put back just now')) && shown;
    }, 5000, 'History does not say both were put back');
    for (const row of rows) {
      assert.equal(row.meta, 'node_modules · Just now · Put back just now');
      assert.deepEqual(row.button, { label: 'Put back', disabled: true, reason: 'It was put back already.' });
    }
    // One operation, largest first; nothing of it counts as reclaimed any more.
    assert.deepEqual(rows.map((row) => row.path), [fixture.nodeModules.alpha, fixture.nodeModules.beta]);
    const history = await resultOf(driver, 'get_reclaim_history');
    assert.deepEqual(await historyHeadline(driver), {
      figure: '0 B',
      across: 'nothing is reclaimed now',
      apart: `${formatBytes(sumSizes(history))} put back (2 items), not counted`,
    });
    await screenshot(driver, outputDir, 'undo-history-put-back.png');
    assert.ok(history.every((record) => record.restoredAtMs >= record.timestampMs), JSON.stringify(history));
  });

  test('"Put back" is disabled with its reason once the entry was emptied from the Trash by hand', async () => {
    await navigate(driver, 'Storage');
    await reclaimThroughTheSheet(['gamma-cli']);
    const [record] = await resultOf(driver, 'get_reclaim_history');
    assert.equal(record.path, fixture.nodeModules.gamma);
    assert.equal(record.trashPath, path.join(fixture.dataHome, 'Trash', 'files', 'node_modules'));

    // Emptied by hand, the way a file manager deletes one entry for good.
    fs.rmSync(record.trashPath, { recursive: true });
    fs.rmSync(path.join(fixture.dataHome, 'Trash', 'info', 'node_modules.trashinfo'));

    await navigate(driver, 'History');
    const rows = await until(driver, async () => {
      const shown = await historyRows(driver);
      return shown.length === 3 && shown[0].button?.disabled && shown;
    }, 5000, 'the emptied row\'s "Put back" stays enabled');
    assert.deepEqual(rows[0], {
      path: fixture.nodeModules.gamma,
      meta: 'node_modules · Just now',
      button: { label: 'Put back', disabled: true, reason: 'It is no longer in the Trash.' },
    });
    assert.equal(fs.existsSync(fixture.nodeModules.gamma), false);
    const history = await resultOf(driver, 'get_reclaim_history');
    const putBack = history.filter((entry) => entry.restoredAtMs != null);
    assert.deepEqual(await historyHeadline(driver), {
      figure: formatBytes(record.sizeBytes),
      across: 'across 1 operation',
      apart: `${formatBytes(sumSizes(putBack))} put back (2 items), not counted`,
    });
    await screenshot(driver, outputDir, 'undo-history-gone.png');
  });
});
