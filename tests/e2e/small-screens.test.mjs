// The window at small sizes (a phone's width, half of a small laptop's
// screen): every control can be reached and nothing is cut off, in each
// section, in the main menu and in the confirmation sheet. Screenshots of
// each land in QUILLBAY_E2E_OUTPUT as small-<width>x<height>-<what>.png.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { fixtureFolder, makeFixtureHome, openLoadedWindow, resultOf, windowTestSetting } from './harness.mjs';
import { allByRole, byRole, navigate, screenshot } from './page-helpers.mjs';

const { binary, outputDir } = windowTestSetting();

const fixtureParent = fixtureFolder(outputDir, 'small');

/**
 * What is wrong with the layout now, as a list of sentences (empty when
 * nothing is): the page wider than the window, a control outside the
 * window or under another element at its centre, or text cut off inside a
 * control. Scrollable areas are scrolled to each control first, as a user
 * would.
 */
const LAYOUT_FAULTS = `
  const root = arguments[0] || document;
  const faults = [];
  const width = window.innerWidth, height = window.innerHeight;
  if (document.documentElement.scrollWidth > width) {
    faults.push('the page is ' + document.documentElement.scrollWidth + ' px wide in a ' + width + ' px window');
  }
  // A scrolling area wider than itself hides part of its content sideways.
  for (const area of document.querySelectorAll('.view-scroll, .sheet, .sheet__items')) {
    if (area.scrollWidth > area.clientWidth + 1) {
      faults.push(area.className + ' is ' + area.scrollWidth + ' px wide inside ' + area.clientWidth + ' px');
    }
  }
  const name = (el) => (el.getAttribute('aria-label') || el.textContent || el.tagName).replace(/\\s+/g, ' ').trim();
  const controls = [...root.querySelectorAll('button, a[href], input, select, [role="menuitem"]')]
    .filter((el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden')
    .filter((el) => !el.closest('.drag-strip'));
  for (const el of controls) {
    el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const r = el.getBoundingClientRect();
    if (r.width < 1 || r.height < 1) continue;
    if (r.left < -0.5 || r.top < -0.5 || r.right > width + 0.5 || r.bottom > height + 0.5) {
      faults.push(name(el) + ' lies outside the window: ' + JSON.stringify([r.left, r.top, r.right, r.bottom].map(Math.round)));
      continue;
    }
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (hit && hit !== el && !el.contains(hit) && !(el.tagName === 'INPUT' && el.labels && [...el.labels].some((l) => l.contains(hit)))) {
      faults.push(name(el) + ' is covered by ' + (hit.className || hit.tagName));
    }
    if (el.tagName === 'BUTTON' && el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).textOverflow !== 'ellipsis') {
      faults.push(name(el) + ' has its text cut off');
    }
  }
  return faults;`;

async function assertFits(driver, what, scope = null) {
  const faults = await driver.executeScript(LAYOUT_FAULTS, scope);
  assert.deepEqual(faults, [], `${what}: ${faults.join('; ')}`);
}

const SIZES = [
  { width: 360, height: 640 },
  { width: 640, height: 720 },
];

describe('the window on small screens', () => {
  for (const size of SIZES) {
    test(`at ${size.width} × ${size.height} every control is reachable and nothing is cut off`, async () => {
      const fixture = makeFixtureHome(fixtureParent);
      const window = await openLoadedWindow({ binary, fixture });
      const shot = (what) => screenshot(window.driver, outputDir, `small-${size.width}x${size.height}-${what}.png`);
      try {
        const { driver } = window;
        await resultOf(driver, 'add_scan_root', { path: fixture.scanRoot });
        await driver.manage().window().setRect(size);
        const viewport = await driver.executeScript('return [window.innerWidth, window.innerHeight]');
        assert.equal(viewport[0], size.width, 'the page is as wide as the window');

        await (await byRole(driver, 'button', /^Scan/)).click();
        await byRole(driver, 'region', 'Xcode Archives', { timeout: 30_000 });
        await assertFits(driver, 'Storage with results');
        await shot('storage');

        // The sheet, with every item chosen: its buttons stay on screen.
        await (await byRole(driver, 'button', /^Reclaim up to/)).click();
        const sheet = await byRole(driver, 'dialog');
        await assertFits(driver, 'the confirmation sheet', sheet);
        await shot('sheet');
        await (await byRole(driver, 'button', 'Cancel', { scope: sheet })).click();

        await (await byRole(driver, 'button', 'Main menu')).click();
        await assertFits(driver, 'the main menu', await byRole(driver, 'menu', 'Main menu'));
        await shot('menu');
        await (await byRole(driver, 'button', 'Main menu')).click();
        assert.equal((await allByRole(driver, 'menu')).length, 0);

        for (const section of ['History', 'Settings']) {
          await navigate(driver, section);
          await assertFits(driver, section);
          await shot(section.toLowerCase());
        }
      } finally {
        await window.close().catch(() => undefined);
        fixture.remove();
      }
    });
  }
});
