// The page in Quillbay's real window, used the way a person would: choose a
// project folder, scan, look at the inventory, move two folders to the
// Trash, read the history and change the theme. Run by scripts/e2e.sh,
// which provides the display and the session bus.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Key } from 'selenium-webdriver';
import { fixtureFolder, makeFixtureHome, openLoadedWindow, resultOf, windowTestSetting } from './harness.mjs';
import {
  allByRole,
  byRole,
  dataFile,
  formatBytes,
  makeProjectsHome,
  navigate,
  readCard,
  screenshot,
  sumSizes,
  textOf,
  until,
} from './page-helpers.mjs';

const { binary, outputDir } = windowTestSetting();

// Beside the output, on a real file system, so that the Trash is the
// fixture's own.
const fixtureParent = fixtureFolder(outputDir, 'page');

const PICKED = 'QUILLBAY_TEST_PICKED_FOLDER';

const CARDS = [
  {
    title: 'Xcode DerivedData',
    category: 'xcodeDerivedData',
    subtitle: 'Build caches — recreated automatically on the next build',
    kept: false,
  },
  {
    title: 'JavaScript projects',
    category: 'nodeModules',
    subtitle: 'node_modules — reinstalled by your package manager',
    kept: false,
  },
  {
    title: 'Xcode Archives',
    category: 'xcodeArchives',
    subtitle: 'Release builds and debug symbols — cannot be regenerated',
    kept: true,
  },
];

const PROJECTS = [
  { folder: 'alpha', name: 'alpha-web', lockfile: true, moduleBytes: 192 * 1024 },
  { folder: 'beta', name: 'beta-api', lockfile: false, moduleBytes: 64 * 1024 },
  { folder: 'gamma', name: 'gamma-cli', lockfile: true, moduleBytes: 24 * 1024 },
];

const truncateMiddle = (text) => (text.length <= 48 ? text : `${text.slice(0, 24)}…${text.slice(-23)}`);
// The page writes paths under the home folder the application reports as "~/…".
const underHome = (text, home) => (text === home || text.startsWith(`${home}/`) ? `~${text.slice(home.length)}` : text);
const plural = (count, one, many) => `${count} ${count === 1 ? one : many}`;

const startWindow = (fixture, extraEnv) => openLoadedWindow({ binary, fixture, extraEnv });

function readDataFile(fixture) {
  return JSON.parse(fs.readFileSync(dataFile(fixture), 'utf8'));
}

describe('the page from first folder to reclaimed space', () => {
  let fixture;
  let window;
  let driver;
  let root; // the scan root as the core stores it
  let shownRoot; // the same, shortened under the home folder as the page shows it
  let scanned; // get_scan_results after the scan
  let reclaimed; // the two items moved to the Trash

  before(async () => {
    fixture = makeProjectsHome(fixtureParent, PROJECTS);
    root = fs.realpathSync(fixture.scanRoot);
    shownRoot = underHome(root, fixture.home);
    window = await startWindow(fixture, { [PICKED]: fixture.scanRoot });
    driver = window.driver;
  });

  after(async () => {
    await window?.close().catch(() => undefined);
  });

  test('the welcome screen leads to Settings, where "Add folder…" lists the picked folder', async () => {
    await byRole(driver, 'heading', 'See what your development tools have left behind');
    await (await byRole(driver, 'button', 'Choose project folders…')).click();
    await byRole(driver, 'heading', 'Settings');
    const folders = async () => {
      const heading = await byRole(driver, 'heading', 'Project folders');
      return driver.executeScript('return arguments[0].closest("section")', heading);
    };
    assert.match(
      await textOf(driver, await folders()),
      /No folders yet\. Add the place where your code lives, for example ~\/Projects or ~\/src\./,
    );
    assert.equal((await allByRole(driver, 'button', 'Scan now')).length, 0);

    await (await byRole(driver, 'button', 'Add folder…')).click();
    const listed = await until(
      driver,
      async () => driver.executeScript(
        'return [...arguments[0].querySelectorAll("li code")].map((c) => c.textContent)',
        await folders(),
      ).then((rows) => (rows.length > 0 ? rows : null)),
      5000,
      'the picked folder was not listed',
    );
    // Outside /Users/ a root is shown exactly as stored.
    assert.deepEqual(listed, [root]);
    assert.ok(!(await textOf(driver, await folders())).includes('No folders yet'));
    await byRole(driver, 'button', 'Remove', { scope: await folders() });
    await byRole(driver, 'button', 'Scan now');

    assert.deepEqual((await resultOf(driver, 'get_settings')).scanRoots, [root]);
    assert.deepEqual(readDataFile(fixture).scanRoots, [root]);
    const sidebar = await driver.executeScript('return document.querySelector("aside")');
    assert.ok((await textOf(driver, sidebar)).includes(`Not scanned yet · ${shownRoot}`));
  });

  test('"Scan" in the sidebar measures the folders and shows the three cards with their sizes', async () => {
    await navigate(driver, 'Storage');
    await byRole(driver, 'heading', 'Ready to measure developer storage');
    await (await byRole(driver, 'button', 'Scan')).click();
    await byRole(driver, 'region', 'Xcode Archives', { timeout: 30_000 });

    scanned = await resultOf(driver, 'get_scan_results');
    assert.equal(scanned.status, 'completed');
    assert.equal(scanned.items.length, 5, JSON.stringify(scanned.items.map((i) => i.path)));
    const { summary } = scanned;

    for (const card of CARDS) {
      const items = scanned.items
        .filter((item) => item.category === card.category)
        .sort((a, b) => b.sizeBytes - a.sizeBytes);
      const shown = await readCard(driver, card.title);
      assert.equal(shown.bytes, formatBytes(sumSizes(items)), `${card.title} total`);
      assert.equal(shown.subtitle, `${card.subtitle} · ${plural(items.length, 'item', 'items')}`);
      assert.equal(shown.badge, card.kept ? 'Never auto-removed' : null);
      assert.deepEqual(
        shown.checkbox,
        card.kept ? null : { label: card.title, checked: true, mixed: false },
        `${card.title}: every safe item starts selected`,
      );
      assert.deepEqual(
        shown.rows.map((row) => [row.name, row.context, row.bytes, row.box, row.checked, row.disabled]),
        items.map((item) => [
          item.name,
          truncateMiddle(underHome(item.projectPath ?? item.path, fixture.home)),
          formatBytes(item.sizeBytes),
          item.eligible ? `Select ${item.name}` : `${item.name} cannot be selected`,
          item.eligible,
          !item.eligible,
        ]),
        `${card.title} rows, largest first`,
      );
    }
    // The fixture's own facts, read from the screen: names from package.json
    // and from the DerivedData folder, and the largest project first.
    const js = await readCard(driver, 'JavaScript projects');
    assert.deepEqual(js.rows.map((row) => row.name), ['alpha-web', 'beta-api', 'gamma-cli']);
    assert.deepEqual((await readCard(driver, 'Xcode DerivedData')).rows.map((row) => row.name), ['App']);
    assert.deepEqual((await readCard(driver, 'Xcode Archives')).rows.map((row) => row.name), ['Old']);

    const content = await driver.executeScript('return document.querySelector("main")');
    const text = await textOf(driver, content);
    assert.match(text, /Developer storage on this computer/);
    assert.ok(text.includes(`${formatBytes(summary.totalBytes)}found · ${formatBytes(summary.safeBytes)} safe to reclaim`), text);
    assert.ok(text.includes(`Safe to reclaim · ${formatBytes(summary.safeBytes)}`), text);
    assert.ok(text.includes(`Keep unless sure · ${formatBytes(summary.reviewBytes + summary.highRiskBytes)}`), text);

    const safe = scanned.items.filter((item) => item.eligible && item.safety === 'safeToRegenerate');
    assert.equal(safe.length, 4);
    await byRole(driver, 'button', `Reclaim up to ${formatBytes(sumSizes(safe))} (4 items)…`);
    await byRole(driver, 'button', new RegExp(`^Storage${formatBytes(summary.totalBytes)}$`));
    await byRole(driver, 'button', 'Scan Again');
    // A scan that has just ended is "Just now", in the sidebar and under the cards.
    const sidebar = await driver.executeScript('return document.querySelector("aside")');
    await until(driver, async () => (await textOf(driver, sidebar)).endsWith(`Last scan just now · ${shownRoot}Scan Again`),
      3000, 'the sidebar does not say the scan was just now');
    await until(driver, async () => (await textOf(driver, content)).endsWith(`Last scan just now · ${shownRoot}`),
      3000, 'the footnote does not say the scan was just now');
  });

  test('the confirmation sheet moves exactly the two chosen folders to the Trash', async () => {
    const safe = scanned.items.filter((item) => item.eligible);
    const openSheet = async (count, bytes) => {
      await (await byRole(driver, 'button', `Reclaim up to ${formatBytes(bytes)} (${count} items)…`)).click();
      const heading = `Move ${count} items (up to ${formatBytes(bytes)}) to Trash?`;
      // Found afresh on every try: a late re-render (the Docker report) may replace the node.
      return until(driver, async () => {
        const sheet = await byRole(driver, 'dialog', heading);
        const focused = await driver.executeScript('return document.activeElement === arguments[0]', sheet);
        return focused && sheet;
      }, 3000, 'the sheet did not take the keyboard focus');
    };

    // Escape closes the sheet and moves nothing.
    await openSheet(4, sumSizes(safe));
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await until(driver, async () => (await allByRole(driver, 'dialog')).length === 0, 3000, 'Escape left the sheet open');
    for (const item of safe) assert.ok(fs.existsSync(item.path), `${item.path} is still in place`);

    // Keep DerivedData and the largest project; the header box goes mixed.
    for (const name of ['beta-api', 'gamma-cli']) await (await byRole(driver, 'checkbox', `Select ${name}`)).click();
    const js = await readCard(driver, 'JavaScript projects');
    assert.deepEqual(js.checkbox, { label: 'JavaScript projects', checked: false, mixed: true });
    assert.deepEqual(js.rows.map((row) => [row.checked, row.selectedTint]), [[true, true], [false, false], [false, false]]);

    reclaimed = scanned.items.filter((item) => item.name === 'App' || item.name === 'alpha-web');
    const sheet = await openSheet(2, sumSizes(reclaimed));
    const sheetText = await textOf(driver, sheet);
    for (const fact of [
      'Everything goes to Trash — restore any item from there at any time.',
      'All selected items are recreated automatically the next time you build or install.',
      'If Xcode is building right now, let it finish first.',
      'Make sure no package install is running in the affected projects.',
      'Measured size may overcount shared files; exclusive space is reported after cleanup',
    ]) {
      assert.ok(sheetText.includes(fact), `the sheet says: ${fact}`);
    }
    const listed = await driver.executeScript(
      'return [...arguments[0].querySelectorAll("li code")].map((c) => c.getAttribute("title"))',
      sheet,
    );
    assert.deepEqual(listed, reclaimed.map((item) => item.path), 'the sheet lists the two, in the order of the results');
    await screenshot(driver, outputDir, 'confirm-sheet.png');

    await (await byRole(driver, 'button', 'Move to Trash', { scope: sheet })).click();
    await until(driver, async () => (await allByRole(driver, 'dialog')).length === 0, 20_000, 'the sheet stayed open');

    const history = await resultOf(driver, 'get_reclaim_history');
    assert.equal(history.length, 2);
    assert.ok(history.every((record) => record.success), JSON.stringify(history));
    const banner = await byRole(driver, 'status', /Reclaimed|Moved to Trash/);
    const movedBytes = sumSizes(history);
    assert.equal(
      await textOf(driver, banner),
      movedBytes > 0
        ? `✓Reclaimed ${formatBytes(movedBytes)} (2 items) — items are in the Trash; space frees up when you empty it.UndoFree ${formatBytes(movedBytes)} nowDismiss`
        : '✓Moved to Trash (2 items) — little or no exclusive space was freed (shared or empty files).UndoDismiss',
    );

    // On disk: gone from their places, in the fixture's Trash with their
    // contents and an info file naming where each came from.
    const trash = path.join(fixture.dataHome, 'Trash');
    const infos = fs.readdirSync(path.join(trash, 'info'));
    assert.equal(infos.length, 2, infos.join(', '));
    const origins = {};
    for (const info of infos) {
      assert.match(info, /\.trashinfo$/);
      const text = fs.readFileSync(path.join(trash, 'info', info), 'utf8');
      assert.match(text, /^\[Trash Info\]\nPath=.+\nDeletionDate=\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\n?$/);
      origins[decodeURIComponent(/^Path=(.*)$/m.exec(text)[1])] = path.join(trash, 'files', info.slice(0, -'.trashinfo'.length));
    }
    assert.deepEqual(Object.keys(origins).sort(), reclaimed.map((item) => item.path).sort());
    for (const item of reclaimed) assert.equal(fs.existsSync(item.path), false, `${item.path} is gone`);
    assert.equal(fs.statSync(path.join(origins[fixture.derived], 'Build', 'Intermediates.noindex', 'App.o')).size, 96 * 1024);
    assert.equal(fs.statSync(path.join(origins[fixture.nodeModules.alpha], 'dep-0', 'index.js')).size, 32 * 1024);
    for (const kept of [fixture.nodeModules.beta, fixture.nodeModules.gamma, fixture.archive]) {
      assert.ok(fs.existsSync(kept), `${kept} stays`);
    }

    // The inventory without them: no DerivedData card, two projects left,
    // nothing selected.
    await until(driver, async () => (await allByRole(driver, 'region', 'Xcode DerivedData')).length === 0, 3000,
      'the DerivedData card is still shown');
    const left = await readCard(driver, 'JavaScript projects');
    assert.deepEqual(left.rows.map((row) => row.name), ['beta-api', 'gamma-cli']);
    assert.equal(left.subtitle, `${CARDS[1].subtitle} · 2 items`);
    assert.equal(await (await byRole(driver, 'button', 'Nothing selected')).isEnabled(), false);
  });

  test('History shows the two records and the frame\'s reclaim banner', async () => {
    await navigate(driver, 'History');
    const history = await resultOf(driver, 'get_reclaim_history');
    const moved = sumSizes(history);
    assert.equal(
      await textOf(driver, await byRole(driver, 'status', /^Reclaimed/)),
      `Reclaimed ${formatBytes(moved)}. Items remain available in Trash.UndoFree ${formatBytes(moved)} nowDismiss`,
    );
    const view = await driver.executeScript('return document.querySelector("main .view")');
    const text = await textOf(driver, view);
    assert.ok(text.startsWith(`Reclaimed with Quillbay${formatBytes(moved)}across 1 operation`), text);

    const rows = await driver.executeScript(
      `return [...arguments[0].querySelectorAll('li')].map((row) => ({
         mark: row.querySelector('[role="img"]').getAttribute('aria-label'),
         path: row.querySelector('code').textContent,
         rest: row.textContent.replace(row.querySelector('code').textContent, '').replace(/\\s+/g, ' ').trim(),
       }))`,
      view,
    );
    const categoryName = { nodeModules: 'node_modules', xcodeDerivedData: 'DerivedData' };
    // One operation, listed largest first.
    assert.deepEqual(
      rows,
      [...history].sort((a, b) => b.sizeBytes - a.sizeBytes).map((record) => ({
        mark: 'Succeeded',
        path: truncateMiddle(underHome(record.path, fixture.home)),
        rest: `✓${categoryName[record.category]} · Just now${formatBytes(record.sizeBytes)}Delete for goodPut back`,
      })),
    );
    assert.deepEqual(
      rows.map((row) => row.path).sort(),
      reclaimed.map((item) => truncateMiddle(underHome(item.path, fixture.home))).sort(),
    );
  });

  for (const { label, theme, background } of [
    { label: 'Light', theme: 'light', background: 'rgb(246, 245, 242)' },
    { label: 'System', theme: 'system', background: null },
    { label: 'Dark', theme: 'dark', background: 'rgb(40, 39, 37)' },
  ]) {
    test(`choosing "${label}" under Appearance re-themes the page at once and saves "${theme}"`, async () => {
      await navigate(driver, 'Settings');
      const group = await byRole(driver, 'radiogroup', 'Appearance theme');
      await (await byRole(driver, 'radio', label, { scope: group })).click();
      const attribute = () => driver.executeScript('return document.documentElement.dataset.theme ?? null');
      await until(driver, async () => (await attribute()) === (theme === 'system' ? null : theme), 2000,
        `data-theme did not follow ${label}`);
      if (background) {
        assert.equal(await driver.executeScript('return getComputedStyle(document.body).backgroundColor'), background);
      }
      const checked = await driver.executeScript(
        'return [...arguments[0].querySelectorAll(\'[role="radio"][aria-checked="true"]\')].map((r) => r.textContent)',
        group,
      );
      assert.deepEqual(checked, [label]);
      await until(driver, () => readDataFile(fixture).preferences.theme === theme, 3000, 'the theme was not saved');

      if (theme !== 'system') {
        await navigate(driver, 'Storage');
        await byRole(driver, 'region', 'JavaScript projects');
        const shot = await screenshot(driver, outputDir, `storage-${theme}.png`);
        assert.ok(fs.statSync(shot).size > 10_000, 'a picture of the whole view');
      }
    });
  }

  test('a new window on the same data comes back dark, with the root, the scan time and the history', async () => {
    await window.close();
    window = await startWindow(fixture, { [PICKED]: '' });
    driver = window.driver;
    await until(driver, () => driver.executeScript('return document.documentElement.dataset.theme === "dark"'), 5000,
      'the saved theme was not applied at start');
    const sidebar = await driver.executeScript('return document.querySelector("aside")');
    // Earlier steps may take over a minute on a busy machine, so any recent time will do.
    await until(driver, async () => /Last scan (just now|\d+ minutes? ago) · /.test(await textOf(driver, sidebar)) &&
      (await textOf(driver, sidebar)).includes(shownRoot), 5000,
      'the sidebar does not show the last scan');

    await navigate(driver, 'Settings');
    assert.equal(await (await byRole(driver, 'radio', 'Dark')).getAttribute('aria-checked'), 'true');
    assert.deepEqual(
      await driver.executeScript('return [...document.querySelectorAll("main .root-row__path")].map((c) => c.textContent)'),
      [root],
    );
    assert.equal((await allByRole(driver, 'button', 'Scan now')).length, 0, 'no "Scan now" once scanned');

    await navigate(driver, 'History');
    const marks = await allByRole(driver, 'img', 'Succeeded');
    assert.equal(marks.length, 2);
  });
});

describe('the folder picker answered without a choice or with a folder the core refuses', () => {
  let fixture;
  before(() => {
    fixture = makeFixtureHome(fixtureParent);
  });

  const missing = () => path.join(fixture.root, 'no-such-folder');
  for (const { title, picked, message } of [
    { title: 'a cancelled picker changes nothing and shows nothing', picked: () => '', message: null },
    { title: 'a folder that is gone', picked: missing, message: 'That folder could not be found.' },
    {
      title: 'the whole disk',
      picked: () => '/',
      message: 'Scanning the entire disk is not supported. Choose the folder where your projects live.',
    },
  ]) {
    test(title, async () => {
      const window = await startWindow(fixture, { [PICKED]: picked() });
      try {
        const { driver } = window;
        await navigate(driver, 'Settings');
        // Keep the window's answer to the page's request.
        await driver.executeScript(`
          const shell = window.webkit.messageHandlers.quillbayShell;
          const post = shell.postMessage.bind(shell);
          window.__pickAnswers = [];
          shell.postMessage = (message) => {
            const answer = post(message);
            window.__pickAnswers.push(answer);
            return answer;
          };`);
        await (await byRole(driver, 'button', 'Add folder…')).click();
        const answer = await driver.executeAsyncScript(`
          const done = arguments[0];
          const wait = () => window.__pickAnswers.length ? window.__pickAnswers[0].then(done, (e) => done('refused: ' + e))
                                                         : setTimeout(wait, 20);
          wait();`);
        assert.equal(answer, JSON.stringify(picked() === '' ? null : picked()));

        if (message === null) {
          // Give a wrongly made call time to come back before looking.
          await driver.sleep(300);
          assert.equal((await allByRole(driver, 'alert')).length, 0);
        } else {
          const alert = await byRole(driver, 'alert', null);
          assert.equal(await textOf(driver, alert), `${message}Dismiss`);
          await (await byRole(driver, 'button', 'Dismiss', { scope: alert })).click();
          await until(driver, async () => (await allByRole(driver, 'alert')).length === 0, 2000, 'Dismiss kept the banner');
        }
        assert.equal(
          (await allByRole(driver, 'button', 'Remove')).length,
          0,
          'no folder was listed',
        );
        assert.deepEqual((await resultOf(driver, 'get_settings')).scanRoots, []);
      } finally {
        await window.close();
      }
    });
  }
});
