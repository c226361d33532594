// Every sheet over the window behaves alike: it takes the focus, closes on
// Escape and on a click beside it, and gives the focus back when it closes.
import { cleanup, fireEvent, screen } from '@testing-library/preact';
import type { VNode } from 'preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { completed, item, settings } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import { ConfirmSheet } from './ConfirmSheet';
import { ForGoodDialog } from './FreeSpace';
import { ShortcutsHelp } from './ShortcutsHelp';

afterEach(cleanup);

const modules = item({ id: 'a', name: 'a' });

const sheets: [string, (onClose: () => void) => VNode][] = [
  ['the confirmation before a move', (onClose) => <ConfirmSheet items={[modules]} onClose={onClose} />],
  [
    'the question before deleting for good',
    (onClose) => <ForGoodDialog count={1} bytes={1000} onConfirm={() => Promise.resolve()} onClose={onClose} />,
  ],
  ['the keyboard shortcuts', (onClose) => <ShortcutsHelp onClose={onClose} />],
];

function open(sheet: (onClose: () => void) => VNode) {
  const onClose = vi.fn();
  const page = renderPage(sheet(onClose), {
    bridge: quietBridge(),
    initial: { results: completed([modules]), selection: new Set(['a']), settings: settings() },
  });
  const dialog = document.querySelector<HTMLElement>('[aria-modal="true"]')!;
  return { ...page, onClose, dialog };
}

describe.each(sheets)('%s', (_name, sheet) => {
  it('is a modal labelled by its heading and takes the focus', () => {
    const { dialog } = open(sheet);
    const heading = document.getElementById(dialog.getAttribute('aria-labelledby') ?? '');
    expect(heading?.textContent).not.toBe('');
    expect(document.activeElement).toBe(dialog);
  });

  it('closes on Escape and on a click beside it, not on a click inside', () => {
    const { dialog, onClose } = open(sheet);
    fireEvent.click(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('gives the focus back to the button that opened it', () => {
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    const { unmount } = open(sheet);
    expect(document.activeElement).not.toBe(opener);
    unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it('keeps Tab inside', () => {
    const { dialog } = open(sheet);
    const buttons = [...dialog.querySelectorAll<HTMLButtonElement>('button:not([disabled])')];
    buttons[buttons.length - 1]!.focus();
    fireEvent.keyDown(dialog, { key: 'Tab' });
    expect(document.activeElement).toBe(buttons[0]);
    expect(screen.getAllByRole(dialog.getAttribute('role') as 'dialog').length).toBe(1);
  });
});
