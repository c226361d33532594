// Docker's items in Quillbay's real window, against a private Docker daemon
// (tests/fixtures/docker/private-daemon.sh): the Docker card lists them with
// their boxes and reasons, two are chosen, the sheet says they are deleted
// for good, Docker deletes them and History lists them. Run by
// scripts/e2e.sh, which provides the display and the session bus; the
// daemon needs root, as in CI.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { callCommand, makeFixtureHome, openLoadedWindow, windowTestSetting } from './harness.mjs';
import { byRole, dataFile, navigate, screenshot, textOf, until } from './page-helpers.mjs';

const { binary, outputDir } = windowTestSetting();

const daemonScript = fileURLToPath(new URL('../fixtures/docker/private-daemon.sh', import.meta.url));
const client = fs.existsSync('/usr/bin/docker') ? '/usr/bin/docker' : 'docker';

/** Starts the private daemon (stopped when this process ends, however it ends) and makes its objects. */
function startDaemon() {
  const dir = fs.mkdtempSync('/tmp/qbd.');
  const started = spawnSync(daemonScript, ['start', dir, String(process.pid)], { encoding: 'utf8' });
  assert.equal(started.status, 0, `the private Docker daemon did not start:\n${started.stderr}`);
  const host = started.stdout.trim();
  const populated = spawnSync(daemonScript, ['populate', dir], { encoding: 'utf8', env: { ...process.env } });
  assert.equal(populated.status, 0, `could not make the Docker objects:\n${populated.stderr}`);
  return {
    host,
    exists: (kind, name) =>
      spawnSync(client, [kind, 'inspect', name], { env: { ...process.env, DOCKER_HOST: host } }).status === 0,
    stop: () => execFileSync(daemonScript, ['stop', dir]),
  };
}

/** The Docker card's item rows as a reader sees them. */
function readDockerRows(driver) {
  return driver.executeScript(`
    const squash = (el) => (el ? el.textContent.replace(/\\s+/g, ' ').trim() : null);
    const list = document.querySelector('section[aria-label="Docker"] ul[aria-label="Docker items"]');
    if (!list) return [];
    return [...list.querySelectorAll('li.item')].map((row) => {
      const box = row.querySelector('input[type="checkbox"]');
      return {
        name: squash(row.querySelector('.item__name')),
        reason: squash(row.querySelector('.chip--in-use')),
        box: box.getAttribute('aria-label'),
        checked: box.checked,
        disabled: box.disabled,
      };
    });`);
}

describe('Docker cleanup', () => {
  let daemon;
  let fixture;
  let window;
  let driver;

  before(async () => {
    daemon = startDaemon();
    fixture = makeFixtureHome(fs.mkdtempSync(path.join(outputDir, 'fixtures-docker-')));
    fs.mkdirSync(path.dirname(dataFile(fixture)), { recursive: true });
    fs.writeFileSync(dataFile(fixture), JSON.stringify({ version: 1, scanRoots: [fixture.scanRoot] }));
    window = await openLoadedWindow({
      binary,
      fixture,
      // Debian's client first, the one CI has.
      extraEnv: { DOCKER_HOST: daemon.host, PATH: `/usr/bin:${process.env.PATH}` },
    });
    driver = window.driver;
  });

  after(async () => {
    await window?.close().catch(() => undefined);
    fixture?.remove();
    fs.rmSync(path.dirname(fixture?.root ?? '/nonexistent'), { recursive: true, force: true });
    daemon?.stop();
  });

  test('the Docker card lists every object, with boxes only for what may go', async () => {
    await (await byRole(driver, 'button', /^Scan( Again)?$/)).click();
    const rows = await until(
      driver,
      async () => {
        const found = await readDockerRows(driver);
        return found.length >= 8 && found;
      },
      60_000,
      'the Docker card did not list its items',
    );
    const byName = (prefix) => rows.find((row) => row.name.startsWith(prefix));
    assert.deepEqual(byName('qb-running'), {
      name: 'qb-running',
      reason: 'Running. Stop it before removing it.',
      box: 'qb-running cannot be selected',
      checked: false,
      disabled: true,
    });
    assert.equal(byName('qb/app:latest').reason, 'In use by 1 container.');
    assert.equal(byName('qb-data').disabled, true);
    for (const name of ['qb-stopped', 'qb/spare:latest', 'Untagged image', 'qb-orphan']) {
      assert.equal(byName(name).disabled, false, `${name} may be chosen`);
      assert.equal(byName(name).checked, false, `${name} is not chosen for the user`);
    }
    const card = await byRole(driver, 'region', 'Docker');
    const cardText = await textOf(driver, card);
    assert.match(cardText, /As reported by Docker itself · \d+ items/);
    assert.doesNotMatch(cardText, /later release/);
    assert.match(cardText, /Removed Docker items are deleted for good/);
    assert.match(cardText, /Images\s*\d+ total/, "Docker's own summary stays as the header");
    await driver.executeScript("document.querySelector('section[aria-label=\"Docker\"]').scrollIntoView()");
    await screenshot(driver, outputDir, 'docker-card.png');
  });

  test('two chosen Docker items are deleted for good after the sheet says so', async () => {
    // Only the two Docker items: the scan's own choices are let go.
    // One at a time: a card's box unticks its rows, which a list taken
    // beforehand would tick again.
    for (let left = 100; left > 0; left -= 1) {
      const [box] = await driver.executeScript(
        "return [...document.querySelectorAll('input[type=\"checkbox\"]:checked')]",
      );
      if (!box) break;
      await box.click();
    }
    await (await byRole(driver, 'checkbox', 'Select qb-stopped')).click();
    await (await byRole(driver, 'checkbox', 'Select qb/spare:latest')).click();
    const hint = await driver.executeScript("return document.querySelector('.headline__hint').textContent");
    assert.equal(hint, 'Docker items are deleted for good — everything else moves to Trash');
    await (await byRole(driver, 'button', /^Reclaim up to .*\(2 items\)/)).click();

    const sheet = await byRole(driver, 'dialog', /^Delete 2 Docker items \(up to .*\) for good\?$/);
    const sheetText = await textOf(driver, sheet);
    assert.match(sheetText, /Docker deletes these for good — they do not go to Trash and cannot be put back\./);
    assert.match(sheetText, /Docker — deleted for good/);
    assert.match(sheetText, /qb-stopped/);
    assert.match(sheetText, /qb\/spare:latest/);
    assert.doesNotMatch(sheetText, /Everything goes to Trash/);
    await screenshot(driver, outputDir, 'docker-sheet.png');
    await (await byRole(driver, 'button', 'Delete for Good', { scope: sheet })).click();

    const banner = await byRole(driver, 'status', /\(2 items\)/, { timeout: 60_000 });
    assert.match(await textOf(driver, banner), /Docker deleted them for good\./);
    assert.equal(daemon.exists('container', 'qb-stopped'), false, 'the container is gone');
    assert.equal(daemon.exists('image', 'qb/spare'), false, 'the image is gone');
    assert.equal(daemon.exists('container', 'qb-running'), true);
    assert.equal(daemon.exists('image', 'qb/app'), true, 'the image of the deleted container stays');
    const rows = await until(
      driver,
      async () => {
        const found = await readDockerRows(driver);
        return !found.some((row) => row.name === 'qb-stopped') && found;
      },
      30_000,
      'the Docker card still lists the deleted container',
    );
    assert.equal(
      rows.some((row) => row.name === 'qb/spare:latest'),
      false,
    );
    await screenshot(driver, outputDir, 'docker-outcome.png');
  });

  test('History lists both deletions as Docker, deleted for good', async () => {
    await navigate(driver, 'History');
    const rows = await until(
      driver,
      async () => {
        const found = await driver.executeScript(
          `return [...document.querySelectorAll('main .history-row')].map((row) => ({
             path: row.querySelector('code').title,
             text: row.textContent.replace(/\\s+/g, ' ').trim(),
           }))`,
        );
        return found.length === 2 && found;
      },
      5000,
      'History does not list the two deletions',
    );
    for (const row of rows) {
      assert.match(row.path, /^docker:(container|image)\//);
      assert.match(row.text, /Docker · Just now · deleted for good/);
    }
    const history = (await callCommand(driver, 'get_reclaim_history')).value;
    assert.deepEqual(
      history.map((record) => [record.category, record.success, 'trashPath' in record]),
      [
        ['docker', true, false],
        ['docker', true, false],
      ],
    );
    await screenshot(driver, outputDir, 'docker-history.png');
  });
});
