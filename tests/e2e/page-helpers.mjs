// Finding the page's elements by role and accessible name, reading what
// they show, and the fixtures the page tests scan.
import fs from 'node:fs';
import path from 'node:path';

export const APP_ID = 'io.quillbay.Quillbay';

/** The data file of a fixture home. */
export function dataFile(fixture) {
  return path.join(fixture.dataHome, APP_ID, 'quillbay.json');
}

/**
 * A byte count as the page writes it: decimal units, no decimals from 100
 * up or in bytes, otherwise one. Kept apart from the page's own code so
 * that a fault there shows here.
 */
export function formatBytes(bytes) {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return '—';
  if (bytes === 0) return '0 B';
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let unit = 0;
  let value = bytes;
  while (value >= 1000 && unit < units.length - 1) {
    value /= 1000;
    unit += 1;
  }
  if (value >= 100 || unit === 0) return `${Math.round(value)} ${units[unit]}`;
  return `${(Math.round(value * 10) / 10).toFixed(1)} ${units[unit]}`;
}

export const sumSizes = (items) => items.reduce((total, item) => total + item.sizeBytes, 0);

function write(file, content) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
}

/**
 * A home under `parent` with a DerivedData project folder, an archive
 * directly in the Archives folder and a scan root `projects` holding the
 * given JavaScript projects: {folder, name, lockfile, moduleBytes} each,
 * node_modules filled with files summing to moduleBytes.
 */
export function makeProjectsHome(parent, projects) {
  const root = fs.mkdtempSync(path.join(parent, 'quillbay-page-'));
  const home = path.join(root, 'home');
  const dataHome = path.join(root, 'data');
  const scanRoot = path.join(root, 'work', 'projects');
  const nodeModules = {};
  for (const { folder, name, lockfile, moduleBytes } of projects) {
    const project = path.join(scanRoot, folder);
    write(path.join(project, 'package.json'), JSON.stringify({ name, version: '1.0.0' }));
    if (lockfile) write(path.join(project, 'package-lock.json'), '{}');
    const modules = path.join(project, 'node_modules');
    for (let left = moduleBytes, n = 0; left > 0; left -= 32 * 1024, n += 1) {
      write(path.join(modules, `dep-${n}`, 'index.js'), 'm'.repeat(Math.min(left, 32 * 1024)));
    }
    nodeModules[folder] = modules;
  }
  const xcode = path.join(home, 'Library', 'Developer', 'Xcode');
  const derived = path.join(xcode, 'DerivedData', 'App-abcdefghij');
  write(path.join(derived, 'Build', 'Intermediates.noindex', 'App.o'), 'o'.repeat(96 * 1024));
  write(path.join(derived, 'Logs', 'Build', 'LogStoreManifest.plist'), '<plist/>');
  const archive = path.join(xcode, 'Archives', 'Old.xcarchive');
  write(path.join(archive, 'Info.plist'), '<plist/>');
  write(path.join(archive, 'Products', 'Applications', 'App.app', 'App'), 'a'.repeat(20 * 1024));
  fs.mkdirSync(dataHome, { recursive: true });
  return { root, home, dataHome, scanRoot, nodeModules, derived, archive };
}

/**
 * A scan root with `count` tiny projects, each a package.json and a
 * node_modules holding one small file. Returns the root's path.
 */
export function makeManyProjects(parent, count) {
  const scanRoot = fs.mkdtempSync(path.join(parent, 'quillbay-many-'));
  for (let i = 0; i < count; i += 1) {
    const project = path.join(scanRoot, `p${String(i).padStart(5, '0')}`);
    fs.mkdirSync(path.join(project, 'node_modules', 'dep'), { recursive: true });
    fs.writeFileSync(path.join(project, 'package.json'), `{"name":"project-${i}"}`);
    fs.writeFileSync(path.join(project, 'node_modules', 'dep', 'index.js'), 'x'.repeat(1 + (i % 200)));
  }
  return scanRoot;
}

// Runs in the page: the elements of a role whose accessible name matches,
// the way assistive technology would name them (aria-label, then
// aria-labelledby, then the text).
const FIND_BY_ROLE = `
  const [role, name, pattern, scope] = arguments;
  const selectors = {
    alert: '[role="alert"]',
    alertdialog: '[role="alertdialog"]',
    button: 'button, [role="button"]',
    checkbox: 'input[type="checkbox"], [role="checkbox"]',
    dialog: '[role="dialog"]',
    heading: 'h1, h2, h3, h4, h5, h6, [role="heading"]',
    img: 'img, [role="img"]',
    listitem: 'li, [role="listitem"]',
    menu: '[role="menu"]',
    menuitem: '[role="menuitem"]',
    navigation: 'nav, [role="navigation"]',
    radio: 'input[type="radio"], [role="radio"]',
    radiogroup: '[role="radiogroup"]',
    region: 'section[aria-label], section[aria-labelledby], [role="region"]',
    status: '[role="status"]',
  };
  const squash = (text) => (text || '').replace(/\\s+/g, ' ').trim();
  const nameOf = (el) => {
    const label = el.getAttribute('aria-label');
    if (label) return squash(label);
    const ids = el.getAttribute('aria-labelledby');
    if (ids) return squash(ids.split(/\\s+/).map((id) => document.getElementById(id)?.textContent).join(' '));
    if (el.labels && el.labels.length > 0) return squash(el.labels[0].textContent);
    return squash(el.textContent);
  };
  const matcher = pattern !== null ? new RegExp(pattern) : null;
  return [...(scope || document).querySelectorAll(selectors[role])].filter((el) => {
    if (name === null && matcher === null) return true;
    const accessible = nameOf(el);
    return matcher !== null ? matcher.test(accessible) : accessible === name;
  });`;

/**
 * The elements of `role` named `name`: a string for the exact name, a
 * RegExp to match it, or nothing for all; inside `scope` when given.
 */
export async function allByRole(driver, role, name, scope = null) {
  const exact = typeof name === 'string' ? name : null;
  const pattern = name instanceof RegExp ? name.source : null;
  return driver.executeScript(FIND_BY_ROLE, role, exact, pattern, scope);
}

/** The one element of `role` named `name`, waited for up to `timeout` ms. */
export async function byRole(driver, role, name, { scope = null, timeout = 5000 } = {}) {
  let found = [];
  await driver
    .wait(async () => {
      found = await allByRole(driver, role, name, scope);
      return found.length > 0;
    }, timeout)
    .catch(() => undefined);
  if (found.length !== 1) {
    throw new Error(`expected one ${role} named ${name ?? '(any)'}, found ${found.length}`);
  }
  return found[0];
}

/** An element's text with white space squashed, as a reader sees it. */
export async function textOf(driver, element) {
  return driver.executeScript(
    "return (arguments[0].textContent || '').replace(/\\s+/g, ' ').trim();",
    element,
  );
}

/**
 * Waits until `read()` returns something truthy, which it returns. An
 * element replaced by a re-render while being read counts as "not yet".
 */
export async function until(driver, read, timeout, message) {
  let value;
  await driver.wait(async () => {
    try {
      value = await read();
    } catch (error) {
      if (error?.name !== 'StaleElementReferenceError') throw error;
      value = undefined;
    }
    return Boolean(value);
  }, timeout, message);
  return value;
}

/** Switches the page to a section through the sidebar's navigation. */
export async function navigate(driver, label) {
  const nav = await byRole(driver, 'navigation', 'Sections');
  const button = await byRole(driver, 'button', new RegExp(`^${label}`), { scope: nav });
  await button.click();
  await until(
    driver,
    async () => (await button.getAttribute('aria-current')) === 'page',
    3000,
    `${label} did not become the current section`,
  );
}

/** What a category card shows: its header, and each visible row. */
export async function readCard(driver, title) {
  const card = await byRole(driver, 'region', title);
  return driver.executeScript(
    `const card = arguments[0];
     const squash = (el) => (el ? el.textContent.replace(/\\s+/g, ' ').trim() : null);
     const headerBox = card.querySelector('header input[type="checkbox"]');
     return {
       subtitle: squash(card.querySelector('.card__subtitle')),
       bytes: squash(card.querySelector('.card__bytes')),
       badge: squash(card.querySelector('.badge')),
       checkbox: headerBox && { label: headerBox.getAttribute('aria-label'), checked: headerBox.checked,
                                mixed: headerBox.indeterminate },
       rows: [...card.querySelectorAll('li')].map((row) => {
         const box = row.querySelector('input[type="checkbox"]');
         return {
           name: squash(row.querySelector('.item__name')),
           context: squash(row.querySelector('.item__context')),
           bytes: squash(row.querySelector('.item__bytes')),
           box: box.getAttribute('aria-label'),
           checked: box.checked,
           disabled: box.disabled,
           selectedTint: row.classList.contains('item--selected'),
           chip: squash(row.querySelector('.chip--recent')),
         };
       }),
     };`,
    card,
  );
}

/** Saves WebDriver's picture of the page as `name` under `outputDir`; returns its path. */
export async function screenshot(driver, outputDir, name) {
  const file = path.join(outputDir, name);
  // WebKit takes the picture at the page's next painted update, and a page
  // where nothing changes has none until its clock next ticks (up to a
  // minute). So one corner pixel is repainted a moment after the request,
  // by a shade no eye can see.
  await driver.executeScript(`
    let marker = document.getElementById('e2e-paint-tick');
    if (!marker) {
      marker = document.body.appendChild(document.createElement('div'));
      marker.id = 'e2e-paint-tick';
      marker.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647';
    }
    for (const delay of [100, 400, 1000]) {
      setTimeout(() => {
        marker.dataset.shade = marker.dataset.shade === '1' ? '2' : '1';
        marker.style.background = 'rgba(128,128,128,0.00' + marker.dataset.shade + ')';
      }, delay);
    }`);
  fs.writeFileSync(file, await driver.takeScreenshot(), 'base64');
  return file;
}
