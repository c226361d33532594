// The window's frame on the desktop: its icon, where the window buttons sit,
// and whether the title bar follows the page's theme so the buttons stay
// readable. Read from the X server (xwininfo, xprop, ImageMagick's import)
// beside WebDriver; run by scripts/e2e.sh under Xvfb with GTK's own theme.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { fixtureFolder, makeFixtureHome, openWindow, waitForPage, windowTestSetting } from './harness.mjs';
import { byRole, navigate, until } from './page-helpers.mjs';

const { binary, outputDir } = windowTestSetting();

const fixtureParent = fixtureFolder(outputDir, 'frame');

const run = (command, args) => execFileSync(command, args, { encoding: 'utf8' });

/** The X id of the window titled "Quillbay" (GTK's hidden 10 × 10 leader window aside). */
function windowId() {
  const line = run('xwininfo', ['-root', '-tree'])
    .split('\n')
    .find((l) => l.includes('"Quillbay": (') && !/\s10x10\+/.test(l));
  assert.ok(line, 'no Quillbay window on the display');
  return line.trim().split(/\s+/)[0];
}

/** The value of one property of the window, or null when it is not set. */
function property(id, name) {
  const text = run('xprop', ['-id', id, name]);
  if (text.includes('not found')) return null;
  return text.slice(text.indexOf('=') + 1).trim();
}

/** "dark" when GTK draws the window's frame dark, else "default" (the property unset or empty). */
function frameVariant(id) {
  return property(id, '_GTK_THEME_VARIANT') === '"dark"' ? 'dark' : 'default';
}

/**
 * The lightest and darkest grey (0–1) where the window's buttons sit in its
 * top corner on `side`, inside the frame's border.
 */
function buttonCorner(file, side) {
  const [width] = run('identify', ['-format', '%w %h', file]).split(' ').map(Number);
  const x = side === 'end' ? width - 175 : 15;
  const [lightest, darkest] = run('convert', [
    file, '-crop', `160x36+${x}+8`, '+repage', '-colorspace', 'Gray', '-format', '%[fx:maxima] %[fx:minima]', 'info:',
  ]).split(' ').map(Number);
  return { lightest, darkest };
}

async function chooseTheme(driver, label) {
  await navigate(driver, 'Settings');
  const group = await byRole(driver, 'radiogroup', 'Appearance theme');
  await (await byRole(driver, 'radio', label, { scope: group })).click();
}

/** A desktop whose GTK settings say `settings` (an empty object: GTK's defaults). */
function desktopWith(settings) {
  const fixture = makeFixtureHome(fixtureParent);
  const config = path.join(fixture.home, '.config');
  const lines = Object.entries(settings).map(([key, value]) => `${key}=${value}`);
  fs.mkdirSync(path.join(config, 'gtk-3.0'), { recursive: true });
  fs.writeFileSync(path.join(config, 'gtk-3.0', 'settings.ini'), ['[Settings]', ...lines, ''].join('\n'));
  return { fixture, extraEnv: { XDG_CONFIG_HOME: config } };
}

const DESKTOPS = [
  {
    name: "GTK's default layout on a light desktop",
    settings: {},
    sides: 'end',
    // page theme → the frame's variant
    themes: [['Dark', 'dark'], ['Light', 'default'], ['System', 'default']],
  },
  {
    name: 'buttons on the left on a dark desktop',
    settings: { 'gtk-decoration-layout': 'close,minimize,maximize:', 'gtk-application-prefer-dark-theme': 1 },
    sides: 'start',
    themes: [['System', 'dark'], ['Light', 'default'], ['System', 'dark']],
  },
];

for (const desktop of DESKTOPS) {
  describe(`the window frame with ${desktop.name}`, () => {
    test('has the embedded icon, buttons where the desktop puts them, and a title bar following the theme', async () => {
      const { fixture, extraEnv } = desktopWith(desktop.settings);
      const window = await openWindow({ binary, fixture, extraEnv });
      try {
        const { driver } = window;
        await waitForPage(driver);
        const id = windowId();
        assert.match(property(id, '_NET_WM_ICON') ?? '', /Icon \(48 x 48\)/, 'the window has no 48-pixel icon');

        await until(driver, async () => (await driver.executeScript('return document.documentElement.dataset.windowButtons')) === desktop.sides,
          3000, `the page was not told the buttons sit at the ${desktop.sides}`);

        for (const [label, variant] of desktop.themes) {
          await chooseTheme(driver, label);
          await until(driver, async () => frameVariant(id) === variant, 3000, `choosing ${label} did not make the frame ${variant}`);
        }

        if (desktop.sides === 'end') {
          // In Dark on a light desktop the buttons are drawn light on the dark page, and in Light dark on the light page.
          for (const [label, theme] of [['Dark', 'dark'], ['Light', 'light']]) {
            await chooseTheme(driver, label);
            await navigate(driver, 'Storage');
            const variant = theme === 'dark' ? 'dark' : 'default';
            await until(driver, async () => frameVariant(id) === variant, 3000, 'the frame did not follow');
            // Give the title bar a moment to redraw before the X server is read.
            await driver.sleep(500);
            const shot = path.join(outputDir, `window-frame-${theme}.png`);
            run('import', ['-window', id, shot]);
            const corner = buttonCorner(shot, 'end');
            if (theme === 'dark') assert.ok(corner.lightest > 0.7, `no light button glyph in Dark: ${JSON.stringify(corner)}`);
            else assert.ok(corner.darkest < 0.35, `no dark button glyph in Light: ${JSON.stringify(corner)}`);
          }
        }
      } finally {
        await window.close().catch(() => undefined);
        fixture.remove();
      }
    });
  });
}
