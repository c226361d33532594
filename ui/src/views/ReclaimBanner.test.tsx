import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { settled } from '../test/fakeBridge';
import { completed, item, outcome, record, settings } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import { ReclaimBanner } from './ReclaimBanner';
import { StorageView } from './StorageView';

afterEach(cleanup);

const GONE = 'The item no longer exists at its original location.';
const DENIED = 'Could not move to Trash: Operation not permitted';

function failures(container: Element) {
  return [...container.querySelectorAll('.reclaim-banner__failure')].map((li) => li.textContent);
}

describe('reclaim banner', () => {
  it.each([
    {
      case: 'one moved, two failed',
      records: [
        record({ itemId: 'a', sizeBytes: 30_300_000 }),
        record({ itemId: 'b', success: false, error: GONE, path: '/home/ann/web-client/node_modules' }),
        record({ itemId: 'c', success: false, error: DENIED, path: '/home/ann/api/node_modules' }),
      ],
      text: '2 items failed — reclaimed 30.3 MB from the other item.',
      listed: ['web-client — No longer exists', 'api — Permission denied'],
      reasons: [GONE, DENIED],
      tone: 'partial',
    },
    {
      case: 'two moved freeing nothing, one failed',
      records: [
        record({ itemId: 'a', sizeBytes: 0 }),
        record({ itemId: 'd', sizeBytes: 0 }),
        record({ itemId: 'c', success: false, error: DENIED, path: '/home/ann/api/node_modules' }),
      ],
      text: '1 item failed — the other 2 items went.',
      listed: ['api — Permission denied'],
      reasons: [DENIED],
      tone: 'partial',
    },
    {
      case: 'every item failed',
      records: [
        record({ itemId: 'b', success: false, error: GONE }),
        record({ itemId: 'c', success: false, error: null }),
      ],
      text: 'Couldn’t move 2 items to Trash. Nothing was removed.',
      listed: ['web-client — No longer exists', 'api — No reason was given.'],
      reasons: [GONE, 'No reason was given.'],
      tone: 'failed',
    },
    {
      case: 'nothing failed',
      records: [record({ itemId: 'a', sizeBytes: 2000 })],
      text: 'Reclaimed 2.0 KB (1 item) — items are in the Trash; space frees up when you empty it.',
      listed: [],
      reasons: [],
      tone: 'success',
    },
    {
      case: 'only Docker items, deleted',
      records: [
        record({ itemId: 'a', sizeBytes: 2000, category: 'docker' }),
        record({ itemId: 'd', sizeBytes: 0, category: 'docker' }),
      ],
      text: 'Reclaimed 2.0 KB (2 items) — Docker deleted them for good.',
      listed: [],
      reasons: [],
      tone: 'success',
    },
    {
      case: 'Docker items that freed nothing Docker could measure',
      records: [record({ itemId: 'a', sizeBytes: 0, category: 'docker' })],
      text: 'Deleted (1 item) — Docker deleted them for good.',
      listed: [],
      reasons: [],
      tone: 'success',
    },
  ])('$case', ({ records, text, listed, reasons, tone }) => {
    const names = new Map([
      ['b', 'web-client'],
      ['c', 'api'],
    ]);
    const onShowHistory = vi.fn();
    const { container } = render(
      <ReclaimBanner outcome={outcome(records)} names={names} onShowHistory={onShowHistory} onDismiss={vi.fn()} />,
    );
    const banner = screen.getByRole('status');
    expect(banner.querySelector('.reclaim-banner__text')?.textContent).toBe(text);
    expect(failures(container)).toEqual(listed);
    // The full reason is kept for the tooltip.
    expect([...banner.querySelectorAll('.reclaim-banner__reason')].map((r) => r.getAttribute('title'))).toEqual(
      reasons,
    );
    expect(banner.classList.contains('reclaim-banner--failed')).toBe(tone === 'failed');
    expect(banner.classList.contains('reclaim-banner--partial')).toBe(tone === 'partial');
    expect(banner.querySelector('.reclaim-banner__icon')?.textContent).toBe(
      { success: '✓', partial: '⚠', failed: '✕' }[tone],
    );
    const history = within(banner).queryByRole('button', { name: 'Open History' });
    expect(history !== null).toBe(listed.length > 0);
    if (history) {
      fireEvent.click(history);
      expect(onShowHistory).toHaveBeenCalledTimes(1);
    }
  });

  it('names an item it has no name for by the last part of its path', () => {
    const { container } = render(
      <ReclaimBanner
        outcome={outcome([record({ itemId: 'z', success: false, error: GONE, path: '/w/App-abc/' })])}
        onShowHistory={vi.fn()}
        onDismiss={vi.fn()}
      />,
    );
    expect(failures(container)).toEqual(['App-abc — No longer exists']);
  });

  it('shows extra actions before Dismiss', () => {
    render(
      <ReclaimBanner
        outcome={outcome([record()])}
        onShowHistory={vi.fn()}
        onDismiss={vi.fn()}
        actions={<button type="button">Undo</button>}
      />,
    );
    const buttons = within(screen.getByRole('status'))
      .getAllByRole('button')
      .map((b) => b.textContent);
    expect(buttons).toEqual(['Undo', 'Dismiss']);
  });
});

describe('a partly failed reclaim in the Storage view', () => {
  it('names the failed items, drops the vanished one from the list and leads to History', async () => {
    const moved = item({ id: 'a', name: 'shop', sizeBytes: 5000 });
    const vanished = item({ id: 'b', name: 'web-client', sizeBytes: 4000 });
    const stuck = item({ id: 'c', name: 'api', sizeBytes: 3000 });
    const result = outcome([
      record({ itemId: 'a', sizeBytes: 5000 }),
      record({ itemId: 'b', success: false, error: GONE }),
      record({ itemId: 'c', success: false, error: DENIED }),
    ]);
    const bridge = quietBridge()
      .on('reclaim_items', () => result)
      .on('get_scan_results', () => completed([stuck]))
      .on('get_reclaim_history', () => result.records);
    const navigate = vi.fn();
    const { store, container } = renderPage(
      <StorageView now={Date.now()} navigate={navigate} openConfirmation={vi.fn()} />,
      {
        bridge,
        initial: {
          settings: settings({ scanRoots: ['/w'] }),
          results: completed([moved, vanished, stuck]),
          selection: new Set(['a', 'b', 'c']),
        },
      },
    );
    await act(async () => {
      await store.reclaim(['a', 'b', 'c']);
      await settled();
    });
    expect(failures(container)).toEqual(['web-client — No longer exists', 'api — Permission denied']);
    expect(container.querySelector('.reclaim-banner__icon')?.textContent).toBe('⚠');
    expect([...container.querySelectorAll('.item__name')].map((n) => n.textContent)).toEqual(['api']);
    // The one that could not be moved stays selected for another try.
    expect([...store.getState().selection]).toEqual(['c']);
    expect(screen.getByRole('checkbox', { name: 'Select api' })).toHaveProperty('checked', true);
    expect(screen.getByRole('button', { name: /^Reclaim up to|^Nothing selected/ }).textContent).toMatch(
      /^Reclaim up to /,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Open History' }));
    expect(navigate).toHaveBeenCalledWith('history');
  });
});
