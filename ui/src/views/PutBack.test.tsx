import { cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { settled } from '../test/fakeBridge';
import { completed, item, outcome, record, settings } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import type { ReclaimRecord, RestoreOutcome } from '../types';
import { Frame } from './Frame';
import { HistoryView } from './HistoryView';
import {
  GONE_REASON,
  NOT_RECORDED_REASON,
  putBackState,
  putBackWhen,
  RESTORED_REASON,
  restoreSummaryText,
} from './PutBack';

afterEach(cleanup);

const NOW = 1_750_000_000_000;
const MINUTE = 60_000;

const inTrash = (entry: ReclaimRecord, present: boolean) =>
  new Map([[`${entry.timestampMs}:${entry.itemId}`, present]]);

describe('Put back rules', () => {
  const moved = record({ itemId: 'a', timestampMs: 5, trashPath: '/t/files/node_modules' });
  it.each<[string, ReclaimRecord, ReadonlyMap<string, boolean> | undefined, ReturnType<typeof putBackState>]>([
    ['a failed record', record({ success: false, error: 'x', trashPath: null }), undefined, { kind: 'none' }],
    ['a record still in the Trash', moved, inTrash(moved, true), { kind: 'offered' }],
    ['a record not checked yet', moved, undefined, { kind: 'offered' }],
    ['a record gone from the Trash', moved, inTrash(moved, false), { kind: 'disabled', reason: GONE_REASON }],
    [
      'a record put back',
      { ...moved, restoredAtMs: 9 },
      inTrash(moved, true),
      { kind: 'disabled', reason: RESTORED_REASON },
    ],
    ['an old record without its place', record(), undefined, { kind: 'disabled', reason: NOT_RECORDED_REASON }],
  ])('%s', (_name, entry, presence, expected) => {
    expect(putBackState(entry, presence)).toEqual(expected);
  });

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
  it('checks the Trash once on opening and disables what it no longer holds, with the reason', async () => {
    const kept = record({ itemId: 'kept', timestampMs: NOW - MINUTE, trashPath: '/t/files/node_modules' });
    const gone = record({ itemId: 'gone', timestampMs: NOW - MINUTE, trashPath: '/t/files/node_modules.2' });
    const back = { ...kept, itemId: 'back', restoredAtMs: NOW - 5 * MINUTE };
    const failed = record({ itemId: 'failed', success: false, error: 'Could not move to Trash: busy' });
    const bridge = quietBridge().on('get_trash_presence', () => [
      { itemId: 'kept', timestampMs: kept.timestampMs, inTrash: true },
      { itemId: 'gone', timestampMs: gone.timestampMs, inTrash: false },
    ]);
    const { container } = renderPage(<HistoryView now={NOW} />, {
      bridge,
      initial: { history: [kept, gone, back, failed] },
    });
    await settled();
    expect(bridge.callsOf('get_trash_presence')).toHaveLength(1);
    const rows = [...container.querySelectorAll('.history-row')];
    const button = (row: Element) => row.querySelector<HTMLButtonElement>('.history-row__put-back');
    expect(button(rows[0]!)?.disabled).toBe(false);
    expect(button(rows[1]!)?.disabled).toBe(true);
    expect(button(rows[1]!)?.title).toBe(GONE_REASON);
    expect(button(rows[2]!)?.title).toBe(RESTORED_REASON);
    expect(rows[2]!.querySelector('.history-row__meta')?.textContent).toBe(
      'node_modules · 1 minute ago · Put back 5 minutes ago',
    );
    expect(button(rows[3]!)).toBeNull();
  });

  it('puts one row back, then re-reads the history and the Trash', async () => {
    const kept = record({ itemId: 'kept', timestampMs: 7, trashPath: '/t/files/node_modules' });
    let presenceCalls = 0;
    const bridge = quietBridge()
      .on('get_trash_presence', () => {
        presenceCalls += 1;
        return [{ itemId: 'kept', timestampMs: 7, inTrash: presenceCalls === 1 }];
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

  it('is not offered when nothing the reclaim moved can be found in the Trash', () => {
    renderPage(<Frame />, {
      initial: {
        settings: settings({ scanRoots: ['/w'] }),
        results: completed([item()]),
        lastReclaim: outcome([record({ success: false, error: 'x' }), record({ itemId: 'old' })]),
      },
    });
    expect(screen.getByText('Dismiss')).toBeTruthy();
    expect(screen.queryByText('Undo')).toBeNull();
  });
});
