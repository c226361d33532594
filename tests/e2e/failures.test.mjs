// Nothing fails silently, in Quillbay's real window: a reclaim where one
// folder vanished after the scan and another cannot be moved names both with
// their reasons; unreadable places and a missing scan folder are shown; the
// confirmation sheet keeps the keyboard inside it; Ctrl+R scans; a data file
// that could not be read is reported. Run by scripts/e2e.sh, which provides
// the display and the session bus.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { openLoadedWindow, resultOf, windowTestSetting } from './harness.mjs';
import { allByRole, byRole, dataFile, makeProjectsHome, navigate, screenshot, textOf, until } from './page-helpers.mjs';

const { binary, outputDir } = windowTestSetting();

// On a real file system beside the output, so that the Trash is the fixture's own.
const fixtureParent = fs.mkdtempSync(path.join(outputDir, 'fixtures-failures-'));
const immutable = [];
after(() => {
  for (const folder of immutable) execFileSync('chattr', ['-i', folder]);
  fs.rmSync(fixtureParent, { recursive: true, force: true });
});

const PROJECTS = [
  {
    folder: 'alpha',
    name: 'alpha-web',
    lockfile: true,
    moduleBytes: 96 * 1024,
  },
  { folder: 'beta', name: 'beta-api', lockfile: true, moduleBytes: 64 * 1024 },
  {
    folder: 'gamma',
    name: 'gamma-cli',
    lockfile: true,
    moduleBytes: 32 * 1024,
  },
];

/** Presses `key` with Ctrl held, on whatever has the focus. */
async function pressCtrl(driver, key) {
  await driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
}

/** The accessible name or text of the focused element, and whether it is inside `container`. */
async function focusInside(driver, container) {
  return driver.executeScript(
    `const active = document.activeElement;
     return { inside: arguments[0].contains(active),
              label: active.getAttribute('aria-label') || active.textContent.replace(/\\s+/g, ' ').trim() };`,
    container,
  );
}

describe('failures are named, in the window', () => {
  let fixture;
  let missingRoot;
  let window;
  let driver;

  before(async () => {
    fixture = makeProjectsHome(fixtureParent, PROJECTS);
    // A project whose path is not UTF-8 cannot be listed as an item: it is
    // one place that could not be read.
    const badProject = Buffer.concat([Buffer.from(`${fixture.scanRoot}/bad`), Buffer.from([0xff])]);
    fs.mkdirSync(Buffer.concat([badProject, Buffer.from('/node_modules/dep')]), { recursive: true });
    fs.writeFileSync(Buffer.concat([badProject, Buffer.from('/package.json')]), '{"name":"bad"}');
    missingRoot = path.join(fixture.root, 'work', 'gone');
    fs.mkdirSync(path.dirname(dataFile(fixture)), { recursive: true });
    fs.writeFileSync(
      dataFile(fixture),
      JSON.stringify({
        version: 1,
        scanRoots: [fixture.scanRoot, missingRoot],
      }),
    );
    window = await openLoadedWindow({ binary, fixture });
    driver = window.driver;
  });

  after(async () => {
    await window?.close().catch(() => undefined);
  });

  test('Ctrl+R scans; the unreadable place and the missing folder are named', async () => {
    // The window scanned as it opened: Ctrl+R is for a scan after that one.
    await byRole(driver, 'region', 'JavaScript projects', { timeout: 20_000 });
    await until(driver, async () => (await resultOf(driver, 'get_scan_results')).status === 'completed', 20_000,
      'the scan at launch did not finish');
    const before = await resultOf(driver, 'get_scan_results');
    await (await driver.executeScript("return document.querySelector('main h1')")).click();
    await pressCtrl(driver, 'r');
    await until(
      driver,
      async () => (await resultOf(driver, 'get_scan_results')).scanId > before.scanId,
      5000,
      'Ctrl+R started no scan',
    );
    await byRole(driver, 'region', 'JavaScript projects', { timeout: 20_000 });
    const line = await until(
      driver,
      () => driver.executeScript("return document.querySelector('main .headline__unreadable')"),
      5000,
      'no line about unreadable places',
    );
    // The project whose path is not UTF-8 is one place; the missing folder is named.
    const { inaccessibleCount } = (await resultOf(driver, 'get_scan_results')).summary;
    assert.equal(inaccessibleCount, 2);
    assert.equal(
      await textOf(driver, line),
      `Could not read ${missingRoot} (not found) and 1 other place — sizes may be lower than on disk. Open Settings`,
    );
    // The sidebar does not let the missing folder pass for scanned.
    const marks = await driver.executeScript(
      "return [...document.querySelectorAll('aside .scan-box__problem')].map((el) => el.textContent)",
    );
    assert.deepEqual(marks, [`⚠ ${missingRoot} not found`]);
    await screenshot(driver, outputDir, 'failures-unreadable-places.png');

    await (await byRole(driver, 'button', 'Open Settings', { scope: line })).click();
    await byRole(driver, 'heading', 'Settings');
    const heading = await byRole(driver, 'heading', 'Project folders');
    const rootsText = await until(
      driver,
      async () => {
        const text = await driver.executeScript(
          "return arguments[0].closest('section').textContent.replace(/\\s+/g, ' ')",
          heading,
        );
        return text.includes('Not found') && text;
      },
      5000,
      'no mark beside the missing folder',
    );
    assert.match(rootsText, new RegExp(`${missingRoot.replace(/[/.]/g, '\\$&')}\\s*Not found`));
    assert.doesNotMatch(
      rootsText,
      new RegExp(`${fixture.scanRoot.replace(/[/.]/g, '\\$&')}\\s*(Not found|Cannot be read)`),
    );
    await navigate(driver, 'Storage');
  });

  test('the confirmation sheet keeps Tab and Shift+Tab inside it', async () => {
    await (await byRole(driver, 'button', /^Reclaim up to /)).click();
    const sheet = await byRole(driver, 'dialog', /^Move /);
    const seen = new Set();
    for (let press = 0; press < 8; press += 1) {
      await driver.actions().sendKeys(Key.TAB).perform();
      const focus = await focusInside(driver, sheet);
      assert.ok(focus.inside, `Tab ${press + 1} left the sheet for "${focus.label}"`);
      seen.add(focus.label);
    }
    for (let press = 0; press < 8; press += 1) {
      await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();
      const focus = await focusInside(driver, sheet);
      assert.ok(focus.inside, `Shift+Tab ${press + 1} left the sheet for "${focus.label}"`);
    }
    assert.ok(seen.has('Cancel') && seen.has('Move to Trash'), `Tab reached ${[...seen].join(', ')}`);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await until(driver, async () => (await allByRole(driver, 'dialog')).length === 0, 3000, 'the sheet stayed open');
  });

  test('a reclaim where one folder vanished and one cannot be moved names both, and the vanished one leaves the list', async () => {
    for (const { name } of PROJECTS) {
      const box = await byRole(driver, 'checkbox', `Select ${name}`);
      if (!(await box.isSelected())) await box.click();
    }
    for (const box of await allByRole(driver, 'checkbox', /^Select App/)) if (await box.isSelected()) await box.click();
    // After the scan: beta's folder goes away, gamma's cannot be moved.
    fs.rmSync(fixture.nodeModules.beta, { recursive: true });
    execFileSync('chattr', ['+i', fixture.nodeModules.gamma]);
    immutable.push(fixture.nodeModules.gamma);

    await (await byRole(driver, 'button', /^Reclaim up to /)).click();
    const sheet = await byRole(driver, 'dialog', /^Move /);
    await (await byRole(driver, 'button', 'Move to Trash', { scope: sheet })).click();
    // A partial success is a warning led by the failures, not a green tick headed "Reclaimed".
    const banner = await byRole(driver, 'status', /^⚠2 items failed — reclaimed .* from the other item\./, { timeout: 20_000 });
    assert.equal(await driver.executeScript('return arguments[0].classList.contains("reclaim-banner--partial")', banner), true);
    const failures = await driver.executeScript(
      `return [...arguments[0].querySelectorAll('li')].map((li) => ({
         text: li.textContent.replace(/\\s+/g, ' ').trim(),
         full: li.querySelector('.reclaim-banner__reason').title,
       }))`,
      banner,
    );
    assert.equal(failures.length, 2, JSON.stringify(failures));
    // Short reasons, the system's whole message on hover.
    assert.deepEqual(failures.find((f) => f.text.startsWith('beta-api')), {
      text: 'beta-api — No longer exists', full: 'The item no longer exists at its original location.',
    });
    const gamma = failures.find((f) => f.text.startsWith('gamma-cli'));
    assert.equal(gamma?.text, 'gamma-cli — Permission denied', JSON.stringify(failures));
    assert.match(gamma.full, /^Could not move to Trash: .*Operation not permitted/);
    await byRole(driver, 'button', 'Open History', { scope: banner });
    await screenshot(driver, outputDir, 'failures-reclaim-banner.png');

    assert.equal(fs.existsSync(fixture.nodeModules.alpha), false, 'alpha moved');
    assert.equal(fs.existsSync(fixture.nodeModules.gamma), true, 'gamma stayed');
    await until(
      driver,
      async () => (await allByRole(driver, 'checkbox', 'Select beta-api')).length === 0,
      5000,
      'the vanished item is still listed',
    );
    const gammaBox = await byRole(driver, 'checkbox', 'Select gamma-cli');
    assert.equal(await gammaBox.isSelected(), true, 'the item that failed stays selected');

    const history = await resultOf(driver, 'get_reclaim_history');
    assert.deepEqual(history.map((record) => [path.basename(path.dirname(record.path)), record.success]).sort(), [
      ['alpha', true],
      ['beta', false],
      ['gamma', false],
    ]);
  });
});

describe('a data file that could not be read, in the window', () => {
  let window;

  after(async () => {
    await window?.close().catch(() => undefined);
  });

  test('is reported once with the name of the copy kept aside', async () => {
    const fixture = makeProjectsHome(fixtureParent, PROJECTS.slice(0, 1));
    fs.mkdirSync(path.dirname(dataFile(fixture)), { recursive: true });
    fs.writeFileSync(dataFile(fixture), '{"scanRoots": [unfinished');
    window = await openLoadedWindow({ binary, fixture });
    const { driver } = window;
    const copies = fs.readdirSync(path.dirname(dataFile(fixture))).filter((name) => name.includes('.bak'));
    assert.equal(copies.length, 1, copies.join(', '));
    const notice = await until(
      driver,
      async () => {
        const texts = await driver.executeScript(
          'return [...document.querySelectorAll(\'[role="alert"], [role="status"]\')].map((el) => el.textContent)',
        );
        return texts.find((text) => text.includes('could not be read, so Quillbay started fresh'));
      },
      5000,
      'no notice about the unreadable data file',
    );
    assert.ok(notice.includes(`The old file was kept as ${copies[0]}.`), notice);
    assert.equal(
      fs.readFileSync(path.join(path.dirname(dataFile(fixture)), copies[0]), 'utf8'),
      '{"scanRoots": [unfinished',
    );
  });
});
