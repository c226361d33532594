import { act, cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { settled } from '../test/fakeBridge';
import { completed, item, running, settings } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import type { PageState } from '../state/store';
import { Frame } from './Frame';
import { shortcutFor } from './shortcuts';

afterEach(cleanup);

const key = (key: string, modifiers: { ctrlKey?: boolean; shiftKey?: boolean; altKey?: boolean } = {}) => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  ...modifiers,
});

describe('shortcut keys', () => {
  it.each([
    [key('r', { ctrlKey: true }), 'scan'],
    [key('R', { ctrlKey: true, shiftKey: true }), 'scan'],
    [key('F5'), 'scan'],
    [key('q', { ctrlKey: true }), 'close'],
    [key('w', { ctrlKey: true }), 'close'],
    [key('1', { ctrlKey: true }), 'storage'],
    [key('2', { ctrlKey: true }), 'history'],
    [key('3', { ctrlKey: true }), 'settings'],
    [key('a', { ctrlKey: true }), 'selectAll'],
    [key('?', { ctrlKey: true, shiftKey: true }), 'shortcuts'],
    [key('F1'), 'help'],
    [key('Escape'), 'cancelScan'],
    [key('Delete'), 'reclaim'],
    [key('r'), undefined],
    [key('a'), undefined],
    [key('r', { ctrlKey: true, altKey: true }), undefined],
  ])('%o → %s', (event, action) => {
    expect(shortcutFor(event)).toBe(action);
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

describe('the main menu', () => {
  const openMenu = async () => {
    await act(() => {
      fireEvent.click(screen.getByRole('button', { name: 'Main menu' }));
    });
    return screen.getByRole('menu', { name: 'Main menu' });
  };

  it('lists Keyboard Shortcuts, Help and About with their keys, the first entry focused', async () => {
    renderPage(<Frame />);
    const menu = await openMenu();
    const entries = screen.getAllByRole('menuitem');
    expect(entries.map((entry) => entry.textContent)).toEqual(['Keyboard ShortcutsCtrl+?', 'HelpF1', 'About Quillbay']);
    expect(document.activeElement).toBe(entries[0]);
    expect(screen.getByRole('button', { name: 'Main menu' }).getAttribute('aria-expanded')).toBe('true');
    expect(menu).toBeTruthy();
  });

  it.each([
    ['Keyboard Shortcuts', 'shortcuts list'],
    ['Help', 'showHelp'],
    ['About Quillbay', 'showAbout'],
  ] as const)('choosing %s closes the menu and opens the %s', async (label, opened) => {
    const { shell } = renderPage(<Frame />);
    await openMenu();
    await act(() => {
      fireEvent.click(screen.getByRole('menuitem', { name: new RegExp(`^${label}`) }));
    });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(shell.showHelp).toHaveBeenCalledTimes(opened === 'showHelp' ? 1 : 0);
    expect(shell.showAbout).toHaveBeenCalledTimes(opened === 'showAbout' ? 1 : 0);
    expect(screen.queryByRole('dialog', { name: 'Keyboard shortcuts' }) !== null).toBe(opened === 'shortcuts list');
  });

  it('moves with the arrow keys, wraps around, and Escape closes it back onto its button', async () => {
    renderPage(<Frame />);
    const menu = await openMenu();
    const entries = screen.getAllByRole('menuitem');
    const key = async (k: string) => {
      await act(() => {
        fireEvent.keyDown(document.activeElement ?? menu, { key: k });
      });
    };
    await key('ArrowDown');
    expect(document.activeElement).toBe(entries[1]);
    await key('ArrowUp');
    await key('ArrowUp');
    expect(document.activeElement).toBe(entries[2]);
    await key('Home');
    expect(document.activeElement).toBe(entries[0]);
    await key('Escape');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Main menu' }));
  });

  it('closes on a click elsewhere in the window', async () => {
    renderPage(<Frame />);
    await openMenu();
    await act(() => {
      fireEvent.mouseDown(document.body);
    });
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
