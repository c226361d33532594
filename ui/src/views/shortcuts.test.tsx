import { act, cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { renderPage } from '../test/render';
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
