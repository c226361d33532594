import { act, cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { deferred, settled } from '../test/fakeBridge';
import { completed, item, outcome, presenceMap, record, settings, trashAnswer } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import type { RestoreOutcome, TrashPresence } from '../types';
import { Frame } from './Frame';
import { HistoryView } from './HistoryView';
import { putBackWhen, restoreSummaryText } from './PutBack';

afterEach(cleanup);

const NOW = 1_750_000_000_000;
const MINUTE = 60_000;

// Any text stands for the core's reason: the page has none of its own.
const GONE_REASON = 'The core says: gone.';

describe('Put back texts', () => {
  it.each([
    [NOW - 10_000, 'Put back just now'],
    [NOW - 5 * MINUTE, 'Put back 5 minutes ago'],
    [NOW - 60 * MINUTE, 'Put back 1 hour ago'],
  ])('restored at %d reads %s', (when, text) => {
    expect(putBackWhen(when, NOW)).toBe(text);
  });

  const restored = (...errors: Array<string | undefined>): RestoreOutcome => ({
    records: errors.map((error, index) => ({ itemId: `i${index}`, timestampMs: 1, success: !error, error })),
    restoredCount: errors.filter((error) => !error).length,
    failedCount: errors.filter(Boolean).length,
  });
  it.each([
    [restored(undefined, undefined), 'Put back 2 items.'],
    [restored(undefined, GONE_REASON), `Put back 1 item; 1 item could not be put back. ${GONE_REASON}`],
    [restored(GONE_REASON, GONE_REASON), `Couldn’t put back 2 items. ${GONE_REASON}`],
  ])('summarises a restore', (result, text) => {
    expect(restoreSummaryText(result)).toBe(text);
  });
});

describe('History rows', () => {
  it('renders the core’s answer for each row: offered, or disabled with the core’s reason', async () => {
    const kept = record({ itemId: 'kept', timestampMs: NOW - MINUTE, trashPath: '/t/files/node_modules' });
    const gone = record({ itemId: 'gone', timestampMs: NOW - MINUTE, trashPath: '/t/files/node_modules.2' });
    const back = { ...kept, itemId: 'back', restoredAtMs: NOW - 5 * MINUTE };
    const failed = record({ itemId: 'failed', success: false, error: 'Could not move to Trash: busy' });
    // A row the page would judge fine by its record alone: only the core's answer counts.
    const refused = record({ itemId: 'refused', timestampMs: NOW - MINUTE, trashPath: '/t/files/node_modules.3' });
    const bridge = quietBridge().on('get_trash_presence', () => [
      { itemId: 'kept', timestampMs: kept.timestampMs, inTrash: true, canDeleteForGood: true },
      {
        itemId: 'gone',
        timestampMs: gone.timestampMs,
        inTrash: false,
        putBackRefusal: GONE_REASON,
        canDeleteForGood: false,
      },
      {
        itemId: 'back',
        timestampMs: back.timestampMs,
        inTrash: false,
        putBackRefusal: 'The core says: back already.',
        canDeleteForGood: false,
      },
      {
        itemId: 'refused',
        timestampMs: refused.timestampMs,
        inTrash: false,
        putBackRefusal: 'The core says: not yours.',
        canDeleteForGood: false,
      },
    ]);
    const { container } = renderPage(<HistoryView now={NOW} />, {
      bridge,
      initial: { history: [kept, gone, back, failed, refused] },
    });
    await settled();
    expect(bridge.callsOf('get_trash_presence')).toHaveLength(1);
    const rows = [...container.querySelectorAll('.history-row')];
    const button = (row: Element) => row.querySelector<HTMLButtonElement>('.history-row__put-back');
    const reasons = rows.map((row) => [button(row)?.disabled, button(row)?.title]);
    expect(reasons).toEqual([
      [false, ''],
      [true, GONE_REASON],
      [true, 'The core says: back already.'],
      [true, 'The core says: not yours.'],
      [undefined, undefined], // the core gives no answer for a failed record: nothing to offer
    ]);
    expect(button(rows[1]!)?.getAttribute('aria-description')).toBe(GONE_REASON);
    expect(rows[2]!.querySelector('.history-row__meta')?.textContent).toBe(
      'node_modules · 1 minute ago · Put back 5 minutes ago',
    );
  });

  it('offers nothing before the core answered', () => {
    const kept = record({ itemId: 'kept', timestampMs: NOW - MINUTE, trashPath: '/t/files/node_modules' });
    const { container } = renderPage(<HistoryView now={NOW} />, { initial: { history: [kept] } });
    expect(container.querySelector('.history-row__put-back')).toBeNull();
  });

  it('puts one row back, then re-reads the history and the Trash', async () => {
    const kept = record({ itemId: 'kept', timestampMs: 7, trashPath: '/t/files/node_modules' });
    let presenceCalls = 0;
    const bridge = quietBridge()
      .on('get_trash_presence', () => {
        presenceCalls += 1;
        return [
          presenceCalls === 1
            ? { itemId: 'kept', timestampMs: 7, inTrash: true, canDeleteForGood: true }
            : { itemId: 'kept', timestampMs: 7, inTrash: false, putBackRefusal: 'Back.', canDeleteForGood: false },
        ];
      })
      .on('restore_items', () => ({
        records: [{ itemId: 'kept', timestampMs: 7, path: kept.path, success: true }],
        restoredCount: 1,
        failedCount: 0,
      }))
      .on('get_reclaim_history', () => [{ ...kept, restoredAtMs: NOW }]);
    const { store } = renderPage(<HistoryView now={NOW} />, { bridge, initial: { history: [kept] } });
    await settled();
    fireEvent.click(screen.getByText('Put back'));
    await settled();
    expect(bridge.callsOf('restore_items')).toEqual([{ records: [{ itemId: 'kept', timestampMs: 7 }] }]);
    expect(store.getState().history[0]?.restoredAtMs).toBe(NOW);
    expect(store.getState().lastRestore?.restoredCount).toBe(1);
    expect(presenceCalls).toBe(2);
    expect(screen.getByText('Put back').closest('button')?.disabled).toBe(true);
  });
});

describe('Undo on the reclaim banner', () => {
  it('puts back exactly the items the reclaim moved, reports it and lists them again by itself', async () => {
    const moved = [
      record({ itemId: 'a', timestampMs: 3, trashPath: '/t/files/node_modules' }),
      record({ itemId: 'b', timestampMs: 3, trashPath: '/t/files/node_modules.2' }),
    ];
    const refused = record({ itemId: 'c', timestampMs: 3, success: false, error: 'busy' });
    const bridge = quietBridge()
      .on('restore_items', () => ({
        records: moved.map(({ itemId, timestampMs, path }) => ({ itemId, timestampMs, path, success: true })),
        restoredCount: 2,
        failedCount: 0,
      }))
      .on('get_reclaim_history', () => [])
      .on('get_trash_presence', () => [])
      .on('start_scan', () => 8)
      .on('get_scan_results', () => completed([item()], { scanId: 8 }));
    const { store } = renderPage(<Frame />, {
      bridge,
      initial: {
        settings: settings({ scanRoots: ['/w'] }),
        results: completed([item()]),
        lastReclaim: outcome([...moved, refused]),
        trashPresence: presenceMap(moved.map((subject) => trashAnswer(subject))),
      },
    });
    fireEvent.click(screen.getByText('Undo'));
    await settled();
    expect(bridge.callsOf('restore_items')).toEqual([
      {
        records: [
          { itemId: 'a', timestampMs: 3 },
          { itemId: 'b', timestampMs: 3 },
        ],
      },
    ]);
    await settled();
    expect(store.getState().lastReclaim).toBeUndefined();
    expect(bridge.callsOf('start_scan')).toHaveLength(1);
    expect(store.getState().results?.scanId).toBe(8);
    expect(screen.getByText('Put back 2 items.')).toBeTruthy();
    expect(screen.queryByText('Undo')).toBeNull();
  });
});

describe('the reclaim banner offers what the core answers for the records', () => {
  const folders = [item({ id: 'a', sizeBytes: 2000 }), item({ id: 'b', sizeBytes: 3000 })];
  const moved = folders.map((folder) =>
    record({ itemId: folder.id, timestampMs: 9, sizeBytes: folder.sizeBytes, trashPath: `/t/files/${folder.id}` }),
  );
  const [a, b] = moved as [(typeof moved)[0], (typeof moved)[0]];
  const putBackOnly = (subject: typeof a): TrashPresence => ({
    ...trashAnswer(subject),
    canDeleteForGood: false,
    deleteForGoodRefusal: 'The core says: not deletable.',
  });

  /** Reclaims both folders through the store; the core's Trash answer waits until the test gives it. */
  async function reclaimBoth() {
    const answer = deferred<TrashPresence[]>();
    const bridge = quietBridge()
      .on('reclaim_items', () => outcome(moved))
      .on('get_scan_results', () => completed([]))
      .on('get_reclaim_history', () => moved)
      .on('get_trash_presence', () => answer.promise)
      .on('restore_items', () => ({ records: [], restoredCount: 1, failedCount: 0 }))
      .on('start_scan', () => 2);
    const page = renderPage(<Frame />, {
      bridge,
      initial: { settings: settings({ scanRoots: ['/w'] }), results: completed(folders) },
    });
    let reclaimed: Promise<unknown> = Promise.resolve();
    await act(async () => {
      reclaimed = page.store.reclaim(['a', 'b']);
      await settled();
    });
    /** Gives the core's answer (or its failure) and waits for the reclaim to end. */
    const give = async (answers: TrashPresence[] | 'fails') => {
      await act(async () => {
        if (answers === 'fails') answer.reject('Trash unreadable.');
        else answer.resolve(answers);
        await reclaimed;
        await settled();
      });
    };
    return { ...page, give };
  }

  it.each<[string, TrashPresence[] | 'fails', string | null, string | null]>([
    ['both can come back', [trashAnswer(a), trashAnswer(b)], 'Undo', 'Free 5.0 KB now'],
    [
      'one was taken out of the Trash',
      [trashAnswer(a), trashAnswer(b, 'The core says: gone.')],
      'Undo',
      'Free 2.0 KB now',
    ],
    [
      'neither can come back',
      [trashAnswer(a, 'The core says: gone.'), trashAnswer(b, 'The core says: gone.')],
      null,
      null,
    ],
    ['they can come back but not be deleted', [putBackOnly(a), putBackOnly(b)], 'Undo', null],
    ['the core answers nothing about them', [], null, null],
    ['the question fails', 'fails', null, null],
  ])('when %s', async (_case, answers, undo, free) => {
    const { bridge, give } = await reclaimBoth();
    expect(screen.getByText(/Reclaimed/)).toBeTruthy();
    // Nothing is offered before the core answered.
    expect(bridge.callsOf('get_trash_presence')).toHaveLength(1);
    expect(screen.queryByText('Undo')).toBeNull();
    expect(screen.queryByText(/^Free .* now$/)).toBeNull();

    await give(answers);
    expect(screen.queryByText('Undo')?.textContent ?? null).toBe(undo);
    expect(screen.queryByText(/^Free .* now$/)?.textContent ?? null).toBe(free);
  });

  it('puts back only what the core says can come back', async () => {
    const { bridge, give } = await reclaimBoth();
    await give([trashAnswer(a, 'The core says: gone.'), trashAnswer(b)]);
    await act(async () => {
      fireEvent.click(screen.getByText('Undo'));
      await settled();
    });
    expect(bridge.callsOf('restore_items')).toEqual([{ records: [{ itemId: 'b', timestampMs: 9 }] }]);
  });
});
