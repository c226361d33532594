import { cleanup, fireEvent, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { settled } from '../test/fakeBridge';
import { outcome, presenceMap, record, settings, trashAnswer as answer } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import type { DeleteOutcome, ReclaimRecord } from '../types';
import { DeleteBanners, freedText, FreeNowButton, trashNoticeText } from './FreeSpace';
import { HistoryView } from './HistoryView';
import { SettingsView } from './SettingsView';

afterEach(cleanup);

const NOW = 1_750_000_000_000;
const MINUTE = 60_000;
const GB = 1_000_000_000;

function deleted(overrides: Partial<DeleteOutcome> = {}): DeleteOutcome {
  return { records: [], deletedCount: 1, failedCount: 0, freedBytes: 3.2 * GB, ...overrides };
}

const inTrash = (overrides: Partial<ReclaimRecord> = {}) =>
  record({ trashPath: '/home/me/.local/share/Trash/files/node_modules', ...overrides });

describe('deleting for good: the texts', () => {
  it.each<[DeleteOutcome, string]>([
    [deleted({ freeBytesBefore: 41.5 * GB, freeBytesAfter: 44.7 * GB }), 'Freed 3.2 GB — 44.7 GB free now'],
    // The figure is what the disk says, not what the records promised.
    [deleted({ freeBytesBefore: 41.5 * GB, freeBytesAfter: 41.6 * GB }), 'Freed 100 MB — 41.6 GB free now'],
    [deleted({ freeBytesBefore: 41.5 * GB, freeBytesAfter: 41.4 * GB }), 'Freed 0 B — 41.4 GB free now'],
    [deleted({ deletedCount: 2 }), 'Deleted 2 items for good'],
    [
      deleted({
        deletedCount: 0,
        failedCount: 1,
        records: [{ itemId: 'a', timestampMs: 1, success: false, error: 'It is no longer in the Trash.' }],
      }),
      'Couldn’t delete 1 item. It is no longer in the Trash.',
    ],
    [
      deleted({
        failedCount: 1,
        freeBytesBefore: GB,
        freeBytesAfter: 2 * GB,
        records: [{ itemId: 'a', timestampMs: 1, success: false, error: 'A volume is mounted inside it.' }],
      }),
      'Freed 1.0 GB — 2.0 GB free now · 1 item could not be deleted. A volume is mounted inside it.',
    ],
  ])('reports %j as "%s"', (subject, text) => {
    expect(freedText(subject)).toBe(text);
  });

  it('tells what the automatic deletion did and after how long', () => {
    expect(trashNoticeText(deleted({ deletedCount: 3 }), 7)).toBe(
      'Quillbay deleted 3 items (3.2 GB) it had moved to the Trash more than 7 days ago.',
    );
    expect(trashNoticeText(deleted(), 1)).toBe(
      'Quillbay deleted 1 item (3.2 GB) it had moved to the Trash more than 1 day ago.',
    );
  });
});

describe('Free … now on the reclaim banner', () => {
  it('asks, saying it cannot be put back, then deletes what the reclaim moved and shows the new free space', async () => {
    const moved = [inTrash({ itemId: 'a', sizeBytes: 2 * GB }), inTrash({ itemId: 'b', sizeBytes: 1.2 * GB })];
    const failed = record({ itemId: 'c', success: false, error: 'busy' });
    const bridge = quietBridge()
      .on('delete_from_trash', () =>
        deleted({ deletedCount: 2, freeBytesBefore: 41.5 * GB, freeBytesAfter: 44.7 * GB }),
      )
      .on('get_reclaim_history', () => [])
      .on('get_trash_presence', () => []);
    const { store } = renderPage(
      <>
        <FreeNowButton outcome={outcome([...moved, failed])} />
        <DeleteBanners />
      </>,
      {
        bridge,
        initial: {
          lastReclaim: outcome([...moved, failed]),
          settings: settings(),
          trashPresence: presenceMap(moved.map((subject) => answer(subject))),
        },
      },
    );
    fireEvent.click(screen.getByText('Free 3.2 GB now'));
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain('Delete 2 folders (3.2 GB) for good?');
    expect(dialog.textContent).toContain('The folders are deleted for good and cannot be put back');

    fireEvent.click(screen.getByText('Cancel'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(bridge.callsOf('delete_from_trash')).toHaveLength(0);

    fireEvent.click(screen.getByText('Free 3.2 GB now'));
    fireEvent.click(screen.getByText('Delete for good'));
    await settled();
    await settled();
    expect(bridge.callsOf('delete_from_trash')[0]).toEqual({
      records: moved.map(({ itemId, timestampMs }) => ({ itemId, timestampMs })),
    });
    expect(screen.getByText('Freed 3.2 GB — 44.7 GB free now')).toBeTruthy();
    expect(store.getState().freeBytes).toBe(44.7 * GB);
    expect(store.getState().lastReclaim).toBeUndefined();
  });

  it('is not offered when nothing went to the Trash', () => {
    renderPage(<FreeNowButton outcome={outcome([record({ success: false })])} />);
    expect(screen.queryByText(/now$/)).toBeNull();
  });
});

describe('History: deleting for good', () => {
  const still = inTrash({ itemId: 'still', sizeBytes: 2 * GB, timestampMs: NOW - 10 * MINUTE });
  const gone = inTrash({
    itemId: 'gone',
    deletedAtMs: NOW - 5 * MINUTE,
    freedBytes: GB,
    timestampMs: NOW - 20 * MINUTE,
  });
  const back = inTrash({ itemId: 'back', restoredAtMs: NOW - MINUTE, timestampMs: NOW - 30 * MINUTE });

  // Its record alone would make it look deletable: the core's answer says no.
  const refused = inTrash({ itemId: 'refused', sizeBytes: 5 * GB, timestampMs: NOW - 40 * MINUTE });
  const answers = () => [
    answer(still),
    answer(gone, 'The core says: deleted.'),
    answer(back, 'The core says: back.'),
    answer(refused, 'The core says: not the folder it moved.'),
  ];

  it('offers "Delete for good" exactly where the core says it can; deleted rows say when and why not put back', async () => {
    const bridge = quietBridge().on('get_trash_presence', answers);
    const { container } = renderPage(<HistoryView now={NOW} />, {
      bridge,
      initial: { history: [still, gone, back, refused], settings: settings() },
    });
    await settled();
    const rows = [...container.querySelectorAll('.history-row')];
    expect(rows.map((row) => row.querySelector('.history-row__delete') !== null)).toEqual([true, false, false, false]);
    expect(rows[1]?.querySelector('.history-row__meta')?.textContent).toBe(
      'node_modules · 20 minutes ago · Deleted 5 minutes ago',
    );
    const putBack = rows[1]?.querySelector<HTMLButtonElement>('.history-row__put-back');
    expect(putBack?.disabled).toBe(true);
    expect(putBack?.title).toBe('The core says: deleted.');
    expect(screen.getByText('Free all (2.0 GB) that Quillbay moved to the Trash')).toBeTruthy();
  });

  it('offers no deleting before the core answered', () => {
    const { container } = renderPage(<HistoryView now={NOW} />, {
      initial: { history: [still], settings: settings() },
    });
    expect(container.querySelector('.history-row__delete')).toBeNull();
    expect(screen.queryByText(/^Free all/)).toBeNull();
  });

  it('frees all the rows still in the Trash after the confirmation', async () => {
    let deletedNow = false;
    const bridge = quietBridge()
      .on('delete_from_trash', () => {
        deletedNow = true;
        return deleted();
      })
      .on('get_reclaim_history', () => [{ ...still, deletedAtMs: NOW }, gone, back])
      .on('get_trash_presence', () => (deletedNow ? [answer(still, 'The core says: deleted.')] : answers()));
    renderPage(<HistoryView now={NOW} />, { bridge, initial: { history: [still, gone, back], settings: settings() } });
    await settled();
    fireEvent.click(screen.getByText('Free all (2.0 GB) that Quillbay moved to the Trash'));
    const dialog = screen.getByRole('alertdialog');
    expect(dialog.textContent).toContain('Delete 1 folder (2.0 GB) for good?');
    fireEvent.click(within(dialog).getByText('Delete for good'));
    await settled();
    await settled();
    expect(bridge.callsOf('delete_from_trash')[0]).toEqual({
      records: [{ itemId: 'still', timestampMs: still.timestampMs }],
    });
    expect(screen.queryByText(/^Free all/)).toBeNull();
    expect(screen.getAllByText(/Deleted just now/)).toHaveLength(1);
  });
});

describe('Settings: deleting after an age', () => {
  it.each<[string, number | null, Record<string, unknown>]>([
    ['7', 7, { theme: 'dark', deleteTrashedAfterDays: 7 }],
    ['never', null, { theme: 'dark', deleteTrashedAfterDays: null }],
  ])('choosing %s saves the preference with the others kept', async (value, _days, saved) => {
    const bridge = quietBridge().on('set_preferences', () => null);
    renderPage(<SettingsView navigate={() => undefined} />, {
      bridge,
      initial: { settings: settings({ preferences: { theme: 'dark', deleteTrashedAfterDays: 1 } }) },
    });
    const select = screen.getByLabelText<HTMLSelectElement>('Delete what Quillbay moved to the Trash after:');
    expect(select.value).toBe('1');
    expect([...select.options].map((option) => option.textContent)).toEqual(['Never', '1 day', '7 days', '30 days']);
    fireEvent.change(select, { target: { value } });
    await settled();
    expect(bridge.callsOf('set_preferences')[0]).toEqual({ preferences: saved });
  });
});
