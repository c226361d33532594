// The window's name, version, main menu, Help and About, as the desktop
// sees them: names and windows read from the X server (xwininfo, xprop),
// Help handed to a handler the fixture registers for the man: scheme.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Key } from 'selenium-webdriver';
import { fixtureFolder, makeFixtureHome, openLoadedWindow, windowTestSetting } from './harness.mjs';
import { allByRole, byRole, textOf, until } from './page-helpers.mjs';

const { binary, outputDir } = windowTestSetting();

const fixtureParent = fixtureFolder(outputDir, 'menu');

const run = (command, args) => execFileSync(command, args, { encoding: 'utf8' });
const projectVersion = () => {
  const lists = fs.readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), '../../CMakeLists.txt'), 'utf8');
  return lists.match(/project\(quillbay VERSION (\S+)/)[1];
};

/** The X ids of the top-level windows named exactly `name` (GTK's 10 × 10 leader window aside). */
function windowsNamed(name) {
  return run('xwininfo', ['-root', '-tree'])
    .split('\n')
    .filter((line) => line.includes(`"${name}": (`) && !/\s10x10\+/.test(line))
    .map((line) => line.trim().split(/\s+/)[0]);
}

const property = (id, name) => run('xprop', ['-id', id, name]);

/**
 * A fixture home whose desktop sends man: addresses to a small handler that
 * writes each address it gets to `opened`.
 */
function homeWithManHandler() {
  const fixture = makeFixtureHome(fixtureParent);
  const opened = path.join(fixture.root, 'opened.txt');
  const handler = path.join(fixture.root, 'open-help');
  fs.writeFileSync(handler, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`, { mode: 0o755 });
  const applications = path.join(fixture.dataHome, 'applications');
  fs.mkdirSync(applications, { recursive: true });
  fs.writeFileSync(
    path.join(applications, 'e2e-help-browser.desktop'),
    ['[Desktop Entry]', 'Type=Application', 'Name=Help browser', `Exec=${handler} %u`,
      'MimeType=x-scheme-handler/man;', 'NoDisplay=true', ''].join('\n'),
  );
  const config = path.join(fixture.root, 'config');
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/man=e2e-help-browser.desktop\n');
  return { fixture, opened, extraEnv: { XDG_CONFIG_HOME: config } };
}

async function chooseFromMenu(driver, label) {
  await (await byRole(driver, 'button', 'Main menu')).click();
  const menu = await byRole(driver, 'menu', 'Main menu');
  await (await byRole(driver, 'menuitem', new RegExp(`^${label}`), { scope: menu })).click();
}

describe('the window as the desktop sees it', () => {
  test('quillbay --version prints the name and the version and opens no window', () => {
    assert.equal(run(binary, ['--version']), `quillbay ${projectVersion()}\n`);
  });

  test('the window is named Quillbay for the window manager and in its own top bar', async () => {
    const fixture = makeFixtureHome(fixtureParent);
    const window = await openLoadedWindow({ binary, fixture });
    try {
      const [id] = windowsNamed('Quillbay');
      assert.ok(id, 'no window named Quillbay on the display');
      assert.match(property(id, '_NET_WM_NAME'), /= "Quillbay"$/m);
      assert.match(property(id, 'WM_CLASS'), /"quillbay"/i);
      assert.equal(await window.driver.getTitle(), 'Quillbay');
      const brand = await window.driver.findElement({ css: '.brand__title' });
      assert.equal(await brand.isDisplayed(), true);
      assert.equal(await textOf(window.driver, brand), 'Quillbay');
    } finally {
      await window.close().catch(() => undefined);
      fixture.remove();
    }
  });

  test('the main menu opens the shortcuts, the help (the manual page) and About with the version', async () => {
    const { fixture, opened, extraEnv } = homeWithManHandler();
    const window = await openLoadedWindow({ binary, fixture, extraEnv });
    try {
      const { driver } = window;
      await chooseFromMenu(driver, 'Keyboard Shortcuts');
      const list = await byRole(driver, 'dialog', 'Keyboard shortcuts');
      assert.match(await textOf(driver, list), /Ctrl\+\?\s*Show these shortcuts/);
      assert.match(await textOf(driver, list), /F1\s*Open the help/);
      await (await byRole(driver, 'button', 'Close', { scope: list })).click();
      await until(driver, async () => (await allByRole(driver, 'dialog')).length === 0, 3000, 'the list stayed open');

      await chooseFromMenu(driver, 'Help');
      await until(driver, () => fs.existsSync(opened) && fs.readFileSync(opened, 'utf8'), 10_000, 'Help opened nothing');
      assert.equal(fs.readFileSync(opened, 'utf8'), 'man:quillbay(1)\n');

      // F1 is Help too, from anywhere in the window.
      await driver.actions().keyDown(Key.F1).keyUp(Key.F1).perform();
      await until(driver, () => fs.readFileSync(opened, 'utf8').split('\n').length === 3, 10_000, 'F1 opened nothing');

      await chooseFromMenu(driver, 'About Quillbay');
      const about = await until(driver, () => windowsNamed('About Quillbay')[0], 10_000, 'no About window appeared');
      const [main] = windowsNamed('Quillbay');
      assert.match(property(about, 'WM_TRANSIENT_FOR'), new RegExp(`window id # ${main}$`, 'm'),
        'the About window does not belong to the main window');
      await driver.sleep(500);
      run('import', ['-window', about, path.join(outputDir, 'about.png')]);
      // Asked again, the same window comes forward: still only one.
      await chooseFromMenu(driver, 'About Quillbay');
      await driver.sleep(500);
      assert.equal(windowsNamed('About Quillbay').length, 1);
    } finally {
      await window.close().catch(() => undefined);
      fixture.remove();
    }
  });
});
