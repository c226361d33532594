// Build outputs and tool caches in Quillbay's real window: a home with a
// Rust project, a Python virtual environment and a pip cache shows a card
// for each; reclaiming the Rust target moves exactly that folder to the
// Trash and History lists it. Run by scripts/e2e.sh, which provides the
// display and the session bus.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { callCommand, fixtureFolder, openLoadedWindow, windowTestSetting } from './harness.mjs';
import { allByRole, byRole, dataFile, navigate, readCard, screenshot, textOf, until } from './page-helpers.mjs';

const { binary, outputDir } = windowTestSetting();

const fixtureParent = fixtureFolder(outputDir, 'kinds');

function write(file, content) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
}

/** A home whose scan root holds a Rust project and a Python tool with its venv, and whose cache holds pip's. */
function makeToolchainsHome() {
  const root = fs.mkdtempSync(path.join(fixtureParent, 'quillbay-kinds-'));
  const home = path.join(root, 'home');
  const dataHome = path.join(root, 'data');
  const scanRoot = path.join(home, 'code');
  const target = path.join(scanRoot, 'rusty', 'target');
  write(path.join(scanRoot, 'rusty', 'Cargo.toml'), '[package]\nname = "rusty"\nversion = "0.1.0"\n');
  write(path.join(scanRoot, 'rusty', 'src', 'main.rs'), 'fn main() {}\n');
  write(path.join(target, 'CACHEDIR.TAG'), 'Signature: 8a477f597d28d172789f06886806bc55\n');
  write(path.join(target, 'debug', 'rusty'), 'r'.repeat(200 * 1024));
  const venv = path.join(scanRoot, 'tool', '.venv');
  write(path.join(venv, 'pyvenv.cfg'), 'home = /usr/bin\n');
  write(path.join(venv, 'lib', 'python3.11', 'site-packages', 'pkg', '__init__.py'), 'p'.repeat(60 * 1024));
  const pipCache = path.join(home, '.cache', 'pip');
  write(path.join(pipCache, 'http', 'a', 'b', 'wheel'), 'w'.repeat(40 * 1024));
  write(dataFile({ dataHome }), JSON.stringify({ version: 1, scanRoots: [scanRoot] }));
  return { root, home, dataHome, scanRoot, target, venv, pipCache };
}

describe('build outputs and tool caches', () => {
  let fixture;
  let window;
  let driver;

  before(async () => {
    fixture = makeToolchainsHome();
    window = await openLoadedWindow({
      binary,
      fixture,
      extraEnv: { XDG_CACHE_HOME: path.join(fixture.home, '.cache') },
    });
    driver = window.driver;
  });

  after(async () => {
    await window?.close().catch(() => undefined);
  });

  test('a Rust target, a virtual environment and a pip cache each get a card', async () => {
    await (await byRole(driver, 'button', /^Scan( Again)?$/)).click();
    await byRole(driver, 'region', 'Rust builds', { timeout: 20_000 });
    const results = (await callCommand(driver, 'get_scan_results')).value;
    const byKind = Object.fromEntries(results.items.map((item) => [item.kind, item]));
    assert.deepEqual(Object.keys(byKind).sort(), ['cargo', 'pip-cache', 'python-venv']);
    assert.equal(byKind.cargo.path, fixture.target);
    assert.equal(byKind['python-venv'].path, fixture.venv);
    assert.equal(byKind['pip-cache'].path, fixture.pipCache);

    const rust = await readCard(driver, 'Rust builds');
    assert.equal(rust.rows.length, 1);
    assert.equal(rust.rows[0].name, 'rusty');
    assert.equal(rust.rows[0].box, 'Select rusty');
    assert.equal(rust.rows[0].checked, true, 'a build output is safe to regenerate: selected');
    const venv = await readCard(driver, 'Python environments');
    assert.deepEqual(
      venv.rows.map((row) => [row.name, row.checked]),
      [['tool', false]],
    );
    const pip = await readCard(driver, 'Package caches: pip');
    assert.equal(pip.rows.length, 1);
    assert.equal(pip.rows[0].checked, false, 'a tool cache is for review: not selected');
    assert.match(pip.rows[0].context, /^~\/\.cache\/pip/);
    await screenshot(driver, outputDir, 'kinds-cards.png');
  });

  test('reclaiming the Rust target moves only it, and History lists it', async () => {
    for (const box of await allByRole(driver, 'checkbox', /^Select /)) {
      const label = await box.getAttribute('aria-label');
      if ((await box.isSelected()) !== (label === 'Select rusty')) await box.click();
    }
    await (await byRole(driver, 'button', /^Reclaim up to .*\(1 item\)/)).click();
    const sheet = await byRole(driver, 'dialog', /^Move 1 item/);
    await (await byRole(driver, 'button', 'Move to Trash', { scope: sheet })).click();
    const banner = await byRole(driver, 'status', /^✓Reclaimed .* \(1 item\)/, { timeout: 20_000 });
    assert.doesNotMatch(await textOf(driver, banner), /failed/);

    assert.equal(fs.existsSync(fixture.target), false, 'the target moved');
    assert.equal(fs.existsSync(path.join(fixture.scanRoot, 'rusty', 'Cargo.toml')), true, 'the project stayed');
    assert.equal(fs.existsSync(fixture.venv), true);
    assert.equal(fs.existsSync(fixture.pipCache), true);
    const trashed = path.join(fixture.dataHome, 'Trash', 'files', 'target');
    assert.equal(fs.readFileSync(path.join(trashed, 'debug', 'rusty')).length, 200 * 1024);

    await navigate(driver, 'History');
    const row = await until(
      driver,
      async () => {
        const rows = await driver.executeScript(
          `return [...document.querySelectorAll('main .history-row')].map((row) => ({
             path: row.querySelector('code').title,
             text: row.textContent.replace(/\\s+/g, ' ').trim(),
           }))`,
        );
        return rows.length === 1 && rows[0];
      },
      5000,
      'History does not list the reclaim',
    );
    assert.equal(row.path, fixture.target);
    assert.match(row.text, /Build output · Just now/);
    await screenshot(driver, outputDir, 'kinds-history.png');
    const [record] = (await callCommand(driver, 'get_reclaim_history')).value;
    assert.equal(record.success, true);
    assert.equal(record.category, 'buildOutput');
  });
});
