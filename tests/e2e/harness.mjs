// Starts Quillbay's real window under WebKitWebDriver, in a fixture home
// of its own, and talks to its page.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { Builder } from 'selenium-webdriver';

export const PAGE_URL = 'app://localhost/index.html';

function write(file, content) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, content);
}

/**
 * What scripts/e2e.sh gives a window test: the built window
 * (QUILLBAY_BINARY) and the folder for its screenshots
 * (QUILLBAY_E2E_OUTPUT, made here). Stops the file at once when either is
 * missing.
 */
export function windowTestSetting() {
  const binary = process.env.QUILLBAY_BINARY;
  const outputDir = process.env.QUILLBAY_E2E_OUTPUT;
  assert.ok(binary && fs.existsSync(binary), 'QUILLBAY_BINARY must name the built quillbay');
  assert.ok(outputDir, 'QUILLBAY_E2E_OUTPUT must name the folder for screenshots');
  fs.mkdirSync(outputDir, { recursive: true });
  return { binary, outputDir };
}

/**
 * A folder for one test file's fixtures, "fixtures-<name>-*" in the output
 * folder: a real file system, so that the Trash is the fixture's own.
 * Removed when the file's tests end.
 */
export function fixtureFolder(outputDir, name) {
  const folder = fs.mkdtempSync(path.join(outputDir, `fixtures-${name}-`));
  after(() => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

/**
 * A home with one scan root holding a JavaScript project with node_modules,
 * one DerivedData project folder and one Xcode archive, plus an empty data
 * folder. The fixture lives under `parent`, which must not be a tmpfs if a
 * test moves anything to the Trash.
 */
export function makeFixtureHome(parent = os.tmpdir()) {
  const root = fs.mkdtempSync(path.join(parent, 'quillbay-e2e-'));
  const home = path.join(root, 'home');
  const dataHome = path.join(root, 'data');
  const scanRoot = path.join(home, 'projects');
  const project = path.join(scanRoot, 'webapp');
  write(path.join(project, 'package.json'), JSON.stringify({ name: 'webapp', version: '1.0.0' }));
  write(path.join(project, 'package-lock.json'), '{}');
  write(path.join(project, 'node_modules', 'left-pad', 'index.js'), 'x'.repeat(64 * 1024));
  write(path.join(project, 'node_modules', 'left-pad', 'package.json'), '{"name":"left-pad"}');
  const xcode = path.join(home, 'Library', 'Developer', 'Xcode');
  const derived = path.join(xcode, 'DerivedData', 'App-abcdefghij');
  write(path.join(derived, 'Build', 'Products', 'App.o'), 'o'.repeat(32 * 1024));
  const archive = path.join(xcode, 'Archives', '2025-01-15', 'App 15-01-2025, 10.00.xcarchive');
  write(path.join(archive, 'Info.plist'), '<plist/>');
  fs.mkdirSync(dataHome, { recursive: true });
  return {
    root,
    home,
    dataHome,
    scanRoot,
    nodeModules: path.join(project, 'node_modules'),
    derived,
    archive,
    remove() {
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForDriver(url, driverProcess) {
  for (let attempt = 0; attempt < 100; attempt += 1) {
    if (driverProcess.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driverProcess.exitCode}`);
    try {
      const response = await fetch(`${url}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error('WebKitWebDriver did not start listening');
}

/**
 * Starts WebKitWebDriver with the fixture's environment and opens a session
 * whose browser is Quillbay started with --automation.
 */
// The variables that move tools' folders away from the home: a machine
// that sets them (a pyenv install, say) would add its own folders to every
// scan, so the window sees the fixture's home only.
const TOOL_FOLDER_VARIABLES = [
  'CARGO_HOME', 'CCACHE_DIR', 'COREPACK_HOME', 'GOCACHE', 'GOMODCACHE', 'GOPATH', 'GRADLE_USER_HOME', 'HF_HOME',
  'NVM_DIR', 'PNPM_HOME', 'PYENV_ROOT', 'RUSTUP_HOME', 'SCCACHE_DIR', 'SDKMAN_DIR', 'TORCH_HOME', 'WORKON_HOME',
  'XDG_CACHE_HOME', 'npm_config_cache',
];

export async function openWindow({ binary, fixture, extraEnv = {} }) {
  const port = await freePort();
  const inherited = Object.fromEntries(
    Object.entries(process.env).filter(([name]) => !TOOL_FOLDER_VARIABLES.includes(name)),
  );
  const env = {
    ...inherited,
    HOME: fixture.home,
    XDG_DATA_HOME: fixture.dataHome,
    GSETTINGS_BACKEND: 'memory',
    ...extraEnv,
  };
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'inherit', 'inherit'] });
  const url = `http://127.0.0.1:${port}`;
  try {
    await waitForDriver(url, driverProcess);
    const driver = await new Builder()
      .usingServer(url)
      .withCapabilities({
        browserName: 'quillbay',
        'webkitgtk:browserOptions': { binary, args: ['--automation'] },
      })
      .build();
    return {
      driver,
      driverPid: driverProcess.pid,
      async close() {
        try {
          await driver.quit();
        } finally {
          driverProcess.kill('SIGTERM');
        }
      },
    };
  } catch (error) {
    driverProcess.kill('SIGTERM');
    throw error;
  }
}

/** Waits until the page is the application's own and its frame has rendered. */
export async function waitForPage(driver) {
  await driver.wait(
    async () => (await driver.executeScript('return document.readyState')) === 'complete',
    10_000,
    'the page did not finish loading',
  );
}

/** Opens the window with the tests' time limits and waits until its page has loaded. */
export async function openLoadedWindow({ binary, fixture, extraEnv = {}, scriptTimeout = 30_000 }) {
  const window = await openWindow({ binary, fixture, extraEnv });
  try {
    await window.driver.manage().setTimeouts({ pageLoad: 3000, script: scriptTimeout });
    await waitForPage(window.driver);
  } catch (error) {
    await window.close().catch(() => undefined);
    throw error;
  }
  return window;
}

/**
 * Calls a command the way the page does and returns {ok, value} with the
 * parsed result or {ok: false, error} with the rejection's text.
 */
export async function callCommand(driver, cmd, args = {}) {
  return driver.executeAsyncScript(
    `const [cmd, args, done] = arguments;
     const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillbay;
     if (!handler) { done({ ok: false, error: 'no bridge' }); return; }
     handler.postMessage({ cmd, args }).then(
       (reply) => done({ ok: true, raw: reply, value: JSON.parse(reply) }),
       (reason) => done({ ok: false, error: reason instanceof Error ? reason.message : String(reason) }));`,
    cmd,
    args,
  );
}

/** A command's parsed result; fails the test with the command's own message. */
export async function resultOf(driver, cmd, args) {
  const answer = await callCommand(driver, cmd, args);
  assert.equal(answer.ok, true, answer.error);
  return answer.value;
}

/** Every process now: pid, parent pid, program name and start in clock ticks since boot. */
export function processTable() {
  return fs.readdirSync('/proc').filter((entry) => /^\d+$/.test(entry)).flatMap((entry) => {
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      return [{ pid: Number(entry), ppid: Number(fields[1]), comm, startTicks: Number(fields[19]) }];
    } catch {
      return []; // ended meanwhile
    }
  });
}

/** The process ids of `parent`'s children whose program name is `name`. */
export function childPids(parent, name) {
  return processTable().filter((p) => p.ppid === parent && p.comm === name).map((p) => p.pid);
}
