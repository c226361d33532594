import { act, cleanup, fireEvent, screen } from '@testing-library/preact';
import type { VNode } from 'preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { settled } from '../test/fakeBridge';
import { completed, item, running, settings } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import type { PageState } from '../state/store';
import { Frame } from './Frame';
import { ForGoodDialog } from './FreeSpace';
import { ShortcutsHelp } from './ShortcutsHelp';
import { useShortcuts, type ShortcutTargets } from './useShortcuts';

afterEach(cleanup);

/** The hook alone, with a text field of its own, the frame's targets as spies, and any sheet over it. */
function ShortcutsProbe({ targets, sheet }: { targets: ShortcutTargets; sheet: VNode | null }) {
  useShortcuts(targets);
  return (
    <>
      <input type="text" aria-label="Filter" />
      {sheet}
    </>
  );
}

function probe({
  chosen = true,
  initial = {},
  sheet = null,
}: { chosen?: boolean; initial?: Partial<PageState>; sheet?: VNode | null } = {}) {
  const targets = {
    navigate: vi.fn(),
    openReclaimSheet: vi.fn(() => chosen),
    openShortcutsHelp: vi.fn(),
  };
  const page = renderPage(<ShortcutsProbe targets={targets} sheet={sheet} />, { initial });
  return { ...page, targets };
}

describe('the shortcuts hook', () => {
  const press = (key: string, modifiers: Record<string, boolean> = {}, target: Element = document.body) =>
    fireEvent.keyDown(target, { key, ...modifiers });

  it.each<
    [
      string,
      string,
      Record<string, boolean>,
      { chosen?: boolean; view?: string; sheet?: number; help?: number },
      boolean,
    ]
  >([
    ['Ctrl+2 shows History', '2', { ctrlKey: true }, { view: 'history' }, true],
    ['Ctrl+3 shows Settings', '3', { ctrlKey: true }, { view: 'settings' }, true],
    ['Delete with something chosen opens the sheet', 'Delete', {}, { sheet: 1 }, true],
    ['Delete with nothing chosen leaves the key alone', 'Delete', {}, { chosen: false, sheet: 1 }, false],
    ['Escape with no scan running leaves the key alone', 'Escape', {}, {}, false],
    ['Ctrl+? lists the shortcuts', '?', { ctrlKey: true, shiftKey: true }, { help: 1 }, true],
    ['a key without a shortcut does nothing', 'x', {}, {}, false],
  ])('%s', (_case, key, modifiers, expected, prevented) => {
    const { targets } = probe({ chosen: expected.chosen ?? true });
    const notCancelled = press(key, modifiers);
    expect(!notCancelled).toBe(prevented);
    expect(targets.navigate.mock.calls).toEqual(expected.view ? [[expected.view]] : []);
    expect(targets.openReclaimSheet).toHaveBeenCalledTimes(expected.sheet ?? 0);
    expect(targets.openShortcutsHelp).toHaveBeenCalledTimes(expected.help ?? 0);
  });

  it('leaves keys typed into a text field to the field', () => {
    const { targets } = probe();
    expect(press('2', { ctrlKey: true }, screen.getByRole('textbox', { name: 'Filter' }))).toBe(true);
    expect(press('Delete', {}, screen.getByRole('textbox', { name: 'Filter' }))).toBe(true);
    expect(targets.navigate).not.toHaveBeenCalled();
    expect(targets.openReclaimSheet).not.toHaveBeenCalled();
  });

  it.each<[string, VNode]>([
    ['the shortcuts', <ShortcutsHelp onClose={() => undefined} />],
    [
      'the question before deleting for good',
      <ForGoodDialog count={1} bytes={1} onConfirm={() => Promise.resolve()} onClose={() => undefined} />,
    ],
  ])('listens for nothing while a sheet is over the window (%s), whoever opened it', (_name, sheet) => {
    const { targets, shell } = probe({ sheet });
    expect(press('2', { ctrlKey: true })).toBe(true);
    expect(press('F1')).toBe(true);
    expect(press('Delete')).toBe(true);
    expect(targets.navigate).not.toHaveBeenCalled();
    expect(targets.openReclaimSheet).not.toHaveBeenCalled();
    expect(shell.showHelp).not.toHaveBeenCalled();
  });

  it('stops listening once unmounted', () => {
    const { targets, unmount } = probe();
    unmount();
    expect(press('2', { ctrlKey: true })).toBe(true);
    expect(targets.navigate).not.toHaveBeenCalled();
  });

  it('Ctrl+A selects what the page suggests, leaving kept and unsafe items out, and shows Storage', async () => {
    const kept = item({ id: 'kept', path: '/w/old/node_modules', projectPath: '/w/old' });
    const safe = item({ id: 's' });
    const review = item({ id: 'r', safety: 'reviewRecommended' });
    const { store, targets } = probe({
      initial: {
        settings: settings({ preferences: { theme: 'system', neverSuggest: ['/w/old'] } }),
        results: completed([kept, safe, review]),
      },
    });
    await act(() => {
      press('a', { ctrlKey: true });
    });
    expect([...store.getState().selection]).toEqual(['s']);
    expect(targets.navigate).toHaveBeenLastCalledWith('storage');
  });
});

describe('shortcuts in the window', () => {
  const safe = item({ id: 's', name: 'shop' });
  const review = item({ id: 'r', name: 'blog', safety: 'reviewRecommended' });
  const scanned = (): Partial<PageState> => ({
    settings: settings({ scanRoots: ['/w'], lastScanMs: 1 }),
    results: completed([safe, review]),
    selection: new Set<string>(),
  });
  const press = (k: string, modifiers: Record<string, boolean> = {}) =>
    fireEvent.keyDown(document.body, { key: k, ...modifiers });

  it('Ctrl+R and F5 start a scan; Escape cancels it', async () => {
    const bridge = quietBridge()
      .on('start_scan', () => 2)
      .on('get_scan_results', () => running(2))
      .on('cancel_scan', () => null);
    const { store } = renderPage(<Frame />, { bridge, initial: scanned() });
    await act(async () => {
      press('r', { ctrlKey: true });
      await settled();
    });
    expect(bridge.callsOf('start_scan')).toHaveLength(1);
    expect(store.getState().scanning).toBe(true);
    await act(async () => {
      press('F5');
      await settled();
    });
    expect(bridge.callsOf('start_scan')).toHaveLength(1);
    await act(async () => {
      press('Escape');
      await settled();
    });
    expect(bridge.callsOf('cancel_scan')).toHaveLength(1);
  });

  it('Ctrl+2 and Ctrl+3 switch views, Ctrl+A selects the safe items, Delete opens the sheet', async () => {
    const { store } = renderPage(<Frame />, { initial: scanned() });
    await act(() => {
      press('2', { ctrlKey: true });
    });
    expect(screen.getByRole('button', { name: 'History' }).getAttribute('aria-current')).toBe('page');
    await act(() => {
      press('3', { ctrlKey: true });
    });
    expect(screen.getByRole('button', { name: 'Settings' }).getAttribute('aria-current')).toBe('page');
    await act(() => {
      press('a', { ctrlKey: true });
    });
    expect([...store.getState().selection]).toEqual(['s']);
    expect(screen.getByRole('button', { name: /^Storage/ }).getAttribute('aria-current')).toBe('page');
    await act(() => {
      press('Delete');
    });
    expect(screen.getByRole('dialog').textContent).toContain('Move 1 item');
    // With the sheet open, the window's shortcuts rest.
    await act(() => {
      press('2', { ctrlKey: true });
    });
    expect(screen.getByRole('button', { name: /^Storage/ }).getAttribute('aria-current')).toBe('page');
  });

  it('Ctrl+? lists the shortcuts and Escape closes the list; F1 opens the help', async () => {
    const { shell } = renderPage(<Frame />, { initial: scanned() });
    await act(() => {
      press('?', { ctrlKey: true, shiftKey: true });
    });
    const help = screen.getByRole('dialog', { name: 'Keyboard shortcuts' });
    expect(help.textContent).toContain('Ctrl+R or F5');
    await act(() => {
      fireEvent.keyDown(help, { key: 'Escape' });
    });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(shell.showHelp).not.toHaveBeenCalled();
    await act(() => {
      press('F1');
    });
    expect(shell.showHelp).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
