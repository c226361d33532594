import { act, cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { completed, item, record, settings } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import { HistoryView } from './HistoryView';
import { SettingsView } from './SettingsView';
import { StorageView } from './StorageView';

afterEach(cleanup);

describe('headings and focus for screen readers', () => {
  it('Storage has a level-1 heading, card titles are headings, and a finished scan focuses the headline', () => {
    renderPage(<StorageView now={Date.now()} navigate={vi.fn()} openConfirmation={vi.fn()} />, {
      initial: { settings: settings(), results: completed([item({ category: 'nodeModules' })]) },
    });
    const h1 = screen.getByRole('heading', { level: 1 });
    expect(h1.textContent).toBe('Developer storage on this computer');
    expect(screen.getByRole('heading', { level: 2, name: 'JavaScript projects' })).toBeTruthy();
    expect(document.activeElement).toBe(h1);
  });

  it('History has a level-1 heading', () => {
    renderPage(<HistoryView now={Date.now()} />, { initial: { history: [record()], settings: settings() } });
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Reclaimed with Quillbay');
  });

  it('a root chosen in the picker gets the focus', async () => {
    const bridge = quietBridge().on('add_scan_root', () => settings({ scanRoots: ['/w', '/home/ann/src'] }));
    bridge.pickFolderResult = () => Promise.resolve('/home/ann/src');
    renderPage(<SettingsView navigate={vi.fn()} />, { bridge, initial: { settings: settings({ scanRoots: ['/w'] }) } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Add folder…' }));
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(document.activeElement?.textContent).toBe('~/src');
  });
});
