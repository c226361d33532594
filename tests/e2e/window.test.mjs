// Quillbay's real window, driven through WebKitWebDriver: the page, the
// command bridge, the scan events and the fences around the page's origin.
// Run by scripts/e2e.sh, which provides the display and the session bus.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { By } from 'selenium-webdriver';
import { callCommand, childPids, makeFixtureHome, openLoadedWindow, PAGE_URL, windowTestSetting } from './harness.mjs';

const { binary, outputDir } = windowTestSetting();

// Fixtures live beside the output, on a real file system.
const fixtureParent = fs.mkdtempSync(path.join(outputDir, 'fixtures-'));
after(() => fs.rmSync(fixtureParent, { recursive: true, force: true }));

/** Starts quillbay directly and collects its exit status and standard error. */
function runDirectly(env, args = []) {
  const child = spawn(binary, args, { env: { ...process.env, GSETTINGS_BACKEND: 'memory', ...env } });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) => {
    child.on('exit', (code, signal) => resolve({ code, signal, stderr }));
  });
  return { child, exited };
}

async function withinMs(promise, ms) {
  return Promise.race([promise, sleep(ms).then(() => 'still running')]);
}

describe('the window under WebDriver', () => {
  let fixture;
  let window;
  let driver;

  before(async () => {
    fixture = makeFixtureHome(fixtureParent);
    window = await openLoadedWindow({ binary, fixture });
    driver = window.driver;
  });

  after(async () => {
    await window?.close().catch(() => undefined);
  });

  test('shows the page from its own origin in a 1120 × 740 window titled "Quillbay"', async () => {
    assert.equal(await driver.getCurrentUrl(), PAGE_URL);
    assert.equal(await driver.getTitle(), 'Quillbay');
    const size = async () => {
      const { width, height } = await driver.manage().window().getRect();
      return { width, height };
    };
    assert.deepEqual(await size(), { width: 1120, height: 740 });
    // Half of a 1280-pixel screen fits, and nothing below 360 × 400.
    await driver.manage().window().setRect({ width: 640, height: 700 });
    assert.deepEqual(await size(), { width: 640, height: 700 });
    await driver.manage().window().setRect({ width: 300, height: 300 });
    assert.deepEqual(await size(), { width: 360, height: 400 }, 'no smaller than the minimum');
    await driver.manage().window().setRect({ width: 1120, height: 740 });
  });

  test('serves each page file with its type and the content security policy, and 404 for the rest', async () => {
    const answers = await driver.executeAsyncScript(`
      const done = arguments[0];
      const paths = ['./index.html', './assets/index.js', './assets/index.css', './assets/missing.js', './'];
      Promise.all(paths.map((p) => fetch(p).then((r) => ({
        path: p, status: r.status,
        type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy') }))))
        .then(done, (e) => done(String(e)));`);
    const csp =
      "default-src 'self'; style-src 'self' 'unsafe-inline'; frame-src 'none'; child-src 'none'; " +
      "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
    assert.deepEqual(answers, [
      { path: './index.html', status: 200, type: 'text/html; charset=utf-8', csp },
      { path: './assets/index.js', status: 200, type: 'text/javascript', csp },
      { path: './assets/index.css', status: 200, type: 'text/css', csp },
      { path: './assets/missing.js', status: 404, type: 'text/plain; charset=utf-8', csp },
      { path: './', status: 200, type: 'text/html; charset=utf-8', csp },
    ]);
    assert.equal(await driver.executeScript('return document.characterSet'), 'UTF-8');
  });

  test('answers a command with its JSON text and rejects with the command\'s own message', async () => {
    const settings = await callCommand(driver, 'get_settings');
    assert.equal(settings.ok, true, settings.error);
    assert.equal(typeof settings.raw, 'string');
    assert.deepEqual(settings.value, {
      scanRoots: [],
      lastScanMs: null,
      preferences: { theme: 'system' },
      homeFolder: fixture.home,
    });

    const unknown = await callCommand(driver, 'no_such_command');
    assert.equal(unknown.ok, false);
    assert.match(unknown.error, /no_such_command/);

    const missingArgument = await callCommand(driver, 'add_scan_root', {});
    assert.equal(missingArgument.ok, false);
    assert.notEqual(missingArgument.error, '');
    assert.deepEqual((await callCommand(driver, 'get_settings')).value.scanRoots, []);
  });

  test('answers every one of many calls sent at once, each with its own result', async () => {
    const results = await driver.executeAsyncScript(`
      const done = arguments[0];
      const post = (message) => window.webkit.messageHandlers.quillbay.postMessage(message)
        .then((r) => JSON.parse(r), (e) => 'refused: ' + String(e && e.message || e));
      Promise.all([
        post({ cmd: 'get_settings', args: {} }),
        post({ cmd: 'get_scan_results', args: {} }),
        post({ cmd: 'nope', args: {} }),
        post({ cmd: 'get_reclaim_history', args: {} }),
        post({ cmd: 'get_settings', args: {} }),
      ]).then(done);`);
    assert.deepEqual(results[0], results[4]);
    assert.equal(results[1].status, 'idle');
    assert.equal(results[1].scanId, 0);
    assert.match(results[2], /^refused: .*nope/);
    assert.equal(results.length, 5);
  });

  test('answers the window requests and refuses unknown ones', async () => {
    const answers = await driver.executeAsyncScript(`
      const done = arguments[0];
      const shell = window.webkit.messageHandlers.quillbayShell;
      Promise.all([
        shell.postMessage({ action: 'startDrag' }).then((r) => ['ok', r], (e) => ['refused', String(e && e.message || e)]),
        shell.postMessage({ action: 'fly' }).then((r) => ['ok', r], (e) => ['refused', String(e && e.message || e)]),
      ]).then(done);`);
    assert.deepEqual(answers[0], ['ok', 'null']);
    assert.deepEqual(answers[1], ['refused', 'The page asked the window for something it cannot do.']);
  });

  test('a scan started through the page ends with "scan://complete" reaching the page', async () => {
    const added = await callCommand(driver, 'add_scan_root', { path: fixture.scanRoot });
    assert.equal(added.ok, true, added.error);
    assert.deepEqual(added.value.scanRoots, [fs.realpathSync(fixture.scanRoot)]);

    // Watch the events on their way into the page's own dispatcher.
    await driver.executeScript(`
      const pageDispatcher = window.__quillbayEvent;
      window.__seenEvents = [];
      window.__quillbayEvent = (name, payload) => {
        window.__seenEvents.push([name, payload]);
        if (pageDispatcher) pageDispatcher(name, payload);
      };`);
    const started = await callCommand(driver, 'start_scan');
    assert.equal(started.ok, true, started.error);
    const scanId = started.value;
    assert.equal(typeof scanId, 'number');

    const seen = await driver.executeAsyncScript(`
      const [scanId, done] = arguments;
      const check = () => {
        const complete = window.__seenEvents.find(([n, p]) => n === 'scan://complete' && p.scanId === scanId);
        if (complete) done(window.__seenEvents); else setTimeout(check, 50);
      };
      check();`, scanId);
    const [lastName, results] = seen.at(-1);
    assert.equal(lastName, 'scan://complete', 'nothing follows the completion');
    // Progress waits for the next frame as the newest only, and the end of
    // the scan supersedes it: a scan this small may show none.
    const progress = seen.filter(([name]) => name === 'scan://progress');
    assert.ok(progress.every(([, p]) => p.scanId === scanId), 'progress of this scan only');
    assert.equal(results.status, 'completed');
    const found = Object.fromEntries(results.items.map((item) => [item.category, item.path]));
    assert.deepEqual(found, {
      nodeModules: fixture.nodeModules,
      xcodeDerivedData: fixture.derived,
      xcodeArchives: fixture.archive,
    });
    assert.equal(results.summary.itemCount, 3);

    // The page itself took the results in.
    await driver.wait(
      async () => (await driver.findElements(By.css('.item__name'))).length > 0,
      5000,
      'the page shows no items after the scan',
    );
    const names = await Promise.all(
      (await driver.findElements(By.css('.item__name'))).map((e) => e.getAttribute('textContent')),
    );
    assert.ok(names.includes('webapp'), `items shown: ${names.join(', ')}`);

    fs.writeFileSync(path.join(outputDir, 'page-after-scan.png'), await driver.takeScreenshot(), 'base64');
    // The whole display, window buttons included, when ImageMagick is there.
    spawnSync('import', ['-window', 'root', path.join(outputDir, 'window-after-scan.png')]);
  });

  test('the page cannot navigate away from its origin nor open another window', async () => {
    // A refused navigation never finishes loading: give up on each quickly.
    await driver.manage().setTimeouts({ pageLoad: 500 });
    for (const target of ['data:text/html,<p>elsewhere</p>', 'https://example.com/', 'app://other/index.html']) {
      await driver.get(target).catch(() => undefined);
      assert.equal(await driver.getCurrentUrl(), PAGE_URL, `after going to ${target}`);
    }
    await driver.executeScript("window.location.href = 'data:text/html,<p>elsewhere</p>';");
    await sleep(300);
    assert.equal(await driver.getCurrentUrl(), PAGE_URL);

    assert.equal(await driver.executeScript("return window.open('app://localhost/index.html')"), null);
    assert.equal((await driver.getAllWindowHandles()).length, 1);
  });

  test('a frame pointed at another origin stays an empty document of the page\'s own origin', async () => {
    const frames = await driver.executeAsyncScript(`
      const done = arguments[0];
      const sources = ['https://example.com/', 'data:text/html,<script>parent.postMessage(1, "*")</script>',
                       'app://other/index.html'];
      const frames = sources.map((src) => {
        const frame = document.createElement('iframe');
        frame.src = src;
        document.body.appendChild(frame);
        return frame;
      });
      setTimeout(() => {
        done(frames.map((frame) => {
          let seen;
          try { seen = [frame.contentWindow.location.href, frame.contentWindow.origin]; }
          catch (e) { seen = ['unreachable', String(e)]; }
          frame.remove();
          return seen;
        }));
      }, 1000);`);
    for (const seen of frames) assert.deepEqual(seen, ['about:blank', 'app://localhost']);
  });

  test('closing the page closes the window and ends the application', async () => {
    const [pid] = childPids(window.driverPid, 'quillbay');
    assert.ok(pid > 0, 'the application runs');
    await driver.close();
    const ended = async () => {
      for (let i = 0; i < 50; i += 1) {
        try {
          process.kill(pid, 0);
        } catch {
          return true;
        }
        await sleep(100);
      }
      return false;
    };
    assert.equal(await ended(), true, 'the application is still running');
  });
});

describe('start-up', () => {
  test('a home that cannot be used ends start-up with a fatal error and touches nothing', async () => {
    const fixture = makeFixtureHome(fixtureParent);
    const { exited } = runDirectly({ HOME: 'relative/home', XDG_DATA_HOME: fixture.dataHome });
    const { code, stderr } = await withinMs(exited, 20_000);
    assert.notEqual(code, 0);
    assert.match(stderr, /^quillbay: cannot start: .+/m);
    assert.deepEqual(fs.readdirSync(fixture.dataHome), []);
  });

  test('starting Quillbay again presents the running window instead of a second one', {
    skip: process.env.DBUS_SESSION_BUS_ADDRESS ? false : 'needs a session bus',
  }, async () => {
    const fixture = makeFixtureHome(fixtureParent);
    const env = { HOME: fixture.home, XDG_DATA_HOME: fixture.dataHome };
    const first = runDirectly(env);
    try {
      await sleep(1500);
      const second = await withinMs(runDirectly(env).exited, 10_000);
      assert.equal(second.code, 0, second.stderr);
      assert.equal(await withinMs(first.exited, 500), 'still running');
    } finally {
      first.child.kill('SIGTERM');
      await first.exited;
    }
  });
});
