import { describe, expect, it, vi } from 'vitest';
import { BRIDGE_UNAVAILABLE, createBridge, type BridgeHost } from './bridge';

function hostWith(reply: (message: unknown) => Promise<unknown>, shellReply = reply) {
  const main = vi.fn(reply);
  const shell = vi.fn(shellReply);
  const host: BridgeHost = {
    webkit: { messageHandlers: { quillbay: { postMessage: main }, quillbayShell: { postMessage: shell } } },
  };
  return { host, main, shell };
}

describe('invoke', () => {
  it('posts the command and its arguments and parses the JSON reply', async () => {
    const { host, main } = hostWith(() => Promise.resolve('{"scanRoots":["/a"],"lastScanMs":null}'));
    const result = await createBridge(host).invoke('add_scan_root', { path: '/a' });
    expect(main).toHaveBeenCalledWith({ cmd: 'add_scan_root', args: { path: '/a' } });
    expect(result).toEqual({ scanRoots: ['/a'], lastScanMs: null });
  });

  it('sends an empty argument object for a command without arguments', async () => {
    const { host, main } = hostWith(() => Promise.resolve('7'));
    await expect(createBridge(host).invoke('start_scan')).resolves.toBe(7);
    expect(main).toHaveBeenCalledWith({ cmd: 'start_scan', args: {} });
  });

  it('reads the reply "null" as no value', async () => {
    const { host } = hostWith(() => Promise.resolve('null'));
    await expect(createBridge(host).invoke('cancel_scan')).resolves.toBeNull();
  });

  it.each([
    ['a string', 'A scan is already running.'],
    ['an Error', new Error('A scan is already running.')],
  ])('passes on the message of a rejection given as %s', async (_kind, reason) => {
    const { host } = hostWith(() => Promise.reject(reason));
    await expect(createBridge(host).invoke('start_scan')).rejects.toBe('A scan is already running.');
  });

  it('rejects a reply that is not JSON', async () => {
    const { host } = hostWith(() => Promise.resolve('{oops'));
    await expect(createBridge(host).invoke('get_settings')).rejects.toEqual(expect.any(String));
  });

  it.each([
    ['no webkit object', {}],
    ['no command handler', { webkit: { messageHandlers: {} } }],
  ])('rejects with the unavailable message when there is %s', async (_case, host) => {
    const bridge = createBridge(host);
    await expect(bridge.invoke('get_settings')).rejects.toBe(BRIDGE_UNAVAILABLE);
    await expect(bridge.pickFolder()).rejects.toBe(BRIDGE_UNAVAILABLE);
    expect(() => bridge.startWindowDrag()).not.toThrow();
  });
});

describe('listen', () => {
  it('installs the global dispatcher and delivers to every handler of that event only', async () => {
    const host: BridgeHost = {};
    const bridge = createBridge(host);
    const first = vi.fn();
    const second = vi.fn();
    const other = vi.fn();
    await bridge.listen('scan://progress', first);
    await bridge.listen('scan://progress', second);
    await bridge.listen('scan://complete', other);

    host.__quillbayEvent?.('scan://progress', { scanId: 1 });

    expect(first).toHaveBeenCalledWith({ scanId: 1 });
    expect(second).toHaveBeenCalledWith({ scanId: 1 });
    expect(other).not.toHaveBeenCalled();
  });

  it('stops delivering after unsubscribing', async () => {
    const host: BridgeHost = {};
    const bridge = createBridge(host);
    const handler = vi.fn();
    const unsubscribe = await bridge.listen('scan://complete', handler);
    unsubscribe();
    host.__quillbayEvent?.('scan://complete', {});
    expect(handler).not.toHaveBeenCalled();
  });

  it('keeps delivering to later handlers when one throws', async () => {
    const host: BridgeHost = {};
    const bridge = createBridge(host);
    const reported = vi.fn();
    vi.stubGlobal('queueMicrotask', reported);
    const after = vi.fn();
    await bridge.listen('scan://progress', () => {
      throw new Error('broken view');
    });
    await bridge.listen('scan://progress', after);
    host.__quillbayEvent?.('scan://progress', 1);
    vi.unstubAllGlobals();
    expect(after).toHaveBeenCalledWith(1);
    expect(reported).toHaveBeenCalledTimes(1);
  });
});

describe('shell requests', () => {
  it.each([
    ['"/Users/ann/dev"', '/Users/ann/dev'],
    ['null', null],
  ])('pickFolder reads %s as %s', async (reply, expected) => {
    const { host, shell } = hostWith(() => Promise.resolve(reply));
    await expect(createBridge(host).pickFolder()).resolves.toBe(expected);
    expect(shell).toHaveBeenCalledWith({ action: 'pickFolder' });
  });

  it('startWindowDrag fires the request and swallows its failure', async () => {
    const { host, shell } = hostWith(() => Promise.reject(new Error('no pointer')));
    createBridge(host).startWindowDrag();
    expect(shell).toHaveBeenCalledWith({ action: 'startDrag' });
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

  it('setWindowTheme names the theme to the window and swallows its failure', async () => {
    const { host, shell } = hostWith(() => Promise.reject(new Error('no window')));
    createBridge(host).setWindowTheme('dark');
    expect(shell).toHaveBeenCalledWith({ action: 'setTheme', theme: 'dark' });
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

  it.each([
    ['showHelp', { action: 'showHelp' }],
    ['showAbout', { action: 'showAbout' }],
  ] as const)('%s asks the window once and swallows its failure', async (method, message) => {
    const { host, shell } = hostWith(() => Promise.reject(new Error('no window')));
    createBridge(host)[method]();
    expect(shell).toHaveBeenCalledTimes(1);
    expect(shell).toHaveBeenCalledWith(message);
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});
