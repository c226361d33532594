import { describe, expect, it } from 'vitest';
import { createApi } from '../api';
import { FakeBridge, settled } from '../test/fakeBridge';
import { completed, item, outcome, record, settings, trashAnswer } from '../test/fixtures';
import { manualFrames, setup } from '../test/storeHarness';
import { createStore } from './store';

describe('reclaim', () => {
  it('deselects the items that were moved, keeps the one that failed, and remembers their names', async () => {
    const { store, bridge } = setup(new FakeBridge(), {
      selection: new Set(['a', 'b', 'c']),
      error: 'Old message.',
      results: completed([item({ id: 'a', name: 'alpha' }), item({ id: 'c', name: 'gamma' }), item({ id: 'x' })]),
    });
    const result = outcome([
      record({ itemId: 'a' }),
      record({ itemId: 'b' }),
      record({ itemId: 'c', success: false, error: 'Could not move to Trash: busy' }),
    ]);
    bridge
      .on('reclaim_items', () => result)
      .on('get_scan_results', () => completed([item({ id: 'c' })]))
      .on('get_reclaim_history', () => result.records);

    await expect(store.reclaim(['a', 'b', 'c'])).resolves.toEqual(result);

    const state = store.getState();
    expect(bridge.callsOf('reclaim_items')).toEqual([{ itemIds: ['a', 'b', 'c'] }]);
    expect([...state.selection]).toEqual(['c']);
    expect([...(state.lastReclaimNames ?? [])]).toEqual([
      ['a', 'alpha'],
      ['c', 'gamma'],
    ]);
    expect(state.lastReclaim).toEqual(result);
    expect(state.error).toBeUndefined();
    expect(state.history).toHaveLength(3);
    expect(state.results?.items.map((i) => i.id)).toEqual(['c']);
  });

  it('leaves the item that failed to the automatic selection of later scans', async () => {
    const [a, c] = [item({ id: 'a' }), item({ id: 'c' })];
    const bridge = new FakeBridge()
      .on('get_settings', () => settings({ scanRoots: ['/w'] }))
      .on('get_reclaim_history', () => [])
      .sequence(
        'get_scan_results',
        { ok: completed([a, c], { scanId: 1 }) },
        { ok: completed([c], { scanId: 1 }) },
        { ok: completed([c], { scanId: 2 }) },
      )
      .on('reclaim_items', () => outcome([record({ itemId: 'a' }), record({ itemId: 'c', success: false })]))
      .on('start_scan', () => 2);
    const store = createStore(createApi(bridge), { scheduleFrame: manualFrames().schedule });
    await store.start();
    await settled();
    expect([...store.getState().selection].sort()).toEqual(['a', 'c']);

    await store.reclaim(['a', 'c']);
    expect([...store.getState().selection]).toEqual(['c']);
    await store.startScan();
    await settled();
    expect(store.getState().results?.scanId).toBe(2);
    expect([...store.getState().selection]).toEqual(['c']);
  });

  it('shows a refused reclaim, re-reads results and history and yields nothing', async () => {
    const { store, bridge } = setup(new FakeBridge(), { selection: new Set(['a']) });
    bridge
      .on('reclaim_items', () => Promise.reject('Wait for the current scan to finish first.'))
      .on('get_scan_results', () => completed([item({ id: 'a' })], { scanId: 8 }))
      .on('get_reclaim_history', () => Promise.reject('unreadable'));

    await expect(store.reclaim(['a'])).resolves.toBeUndefined();
    const state = store.getState();
    expect(state.error).toBe('Wait for the current scan to finish first.');
    expect(state.results?.scanId).toBe(8);
    expect(state.history).toEqual([]);
    expect([...state.selection]).toEqual(['a']);
  });

  it('counts a failed refresh after a successful reclaim as a failure', async () => {
    const { store, bridge } = setup(new FakeBridge(), { selection: new Set(['a']) });
    bridge
      .on('reclaim_items', () => outcome([record({ itemId: 'a' })]))
      .on('get_scan_results', () => Promise.reject(new Error('Results are not available.')))
      .on('get_reclaim_history', () => []);
    await expect(store.reclaim(['a'])).resolves.toBeUndefined();
    expect(store.getState().error).toBe('Results are not available.');
    expect(store.getState().lastReclaim?.records).toHaveLength(1);
  });

  // The banner offers Undo and "Free … now" from this answer alone, so it is asked after every reclaim.
  it.each([
    ['the results are read', () => completed([])],
    ['reading the results fails', () => Promise.reject('Results are not available.')],
  ])('asks the core what of the history can come back, when %s', async (_case, results) => {
    const moved = record({ itemId: 'a', timestampMs: 4 });
    const { store, bridge } = setup(new FakeBridge(), { selection: new Set(['a']) });
    bridge
      .on('reclaim_items', () => outcome([moved]))
      .on('get_scan_results', results)
      .on('get_reclaim_history', () => [moved])
      .on('get_trash_presence', () => [trashAnswer(moved)]);
    await store.reclaim(['a']);
    expect(bridge.callsOf('get_trash_presence').length).toBeGreaterThan(0);
    expect([...(store.getState().trashPresence ?? new Map()).values()]).toEqual([trashAnswer(moved)]);
    expect(store.getState().lastReclaim?.records).toEqual([moved]);
  });
});

describe('reveal', () => {
  it('shows the message of a failed reveal or Docker query', async () => {
    const { store, bridge } = setup(new FakeBridge(), { docker: { installed: true, running: true, categories: [] } });
    bridge.on('reveal_item', () => Promise.reject({ message: 'That item is no longer in the scan results.' }));
    await store.reveal('gone');
    expect(store.getState().error).toBe('That item is no longer in the scan results.');

    bridge.on('get_docker_usage', () => Promise.reject('Docker query failed unexpectedly.'));
    await store.refreshDocker();
    expect(store.getState().error).toBe('Docker query failed unexpectedly.');
    expect(store.getState().docker?.running).toBe(true);
  });
});
