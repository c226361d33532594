import { describe, expect, it } from 'vitest';
import { deferred, FakeBridge, settled } from '../test/fakeBridge';
import { completed, outcome, progress, record, running, settings } from '../test/fixtures';
import { allLevels, review, safe, setup, started } from '../test/storeHarness';
import type { ScanResults } from '../types';
import { PLACEHOLDER_RESULTS } from './scanSession';

describe('scanning when the window opens', () => {
  const idle: ScanResults = { status: 'idle', scanId: 0, items: [], summary: null };

  it.each<[string, Parameters<typeof settings>[0], ScanResults, number]>([
    ['roots and the preference unset', { scanRoots: ['/w'] }, idle, 1],
    ['roots and the preference on', { scanRoots: ['/w'], preferences: { theme: 'system', scanOnOpen: true } }, idle, 1],
    ['a finished scan from before', { scanRoots: ['/w'], lastScanMs: 5 }, completed([safe]), 1],
    ['no roots', { scanRoots: [] }, idle, 0],
    ['the preference off', { scanRoots: ['/w'], preferences: { theme: 'system', scanOnOpen: false } }, idle, 0],
    ['a scan already running', { scanRoots: ['/w'] }, running(4), 0],
  ])('%s: starts %i scans', async (_case, stored, results, starts) => {
    const bridge = new FakeBridge()
      .on('get_settings', () => settings(stored))
      .on('get_scan_results', () => results)
      .on('get_reclaim_history', () => [])
      .on('start_scan', () => 9);
    const { store } = setup(bridge);
    await store.start();
    await store.scanOnOpen();
    expect(bridge.callsOf('start_scan')).toHaveLength(starts);
    if (starts > 0) expect(store.getState().scanning).toBe(true);
  });

  it('does nothing when the settings could not be read', async () => {
    const bridge = new FakeBridge().on('start_scan', () => 9);
    const { store } = setup(bridge);
    await store.start();
    await store.scanOnOpen();
    expect(bridge.callsOf('start_scan')).toHaveLength(0);
  });
});

describe('startScan', () => {
  it('shows the placeholder and clears the previous scan at once', async () => {
    const { store, bridge } = await started();
    store.addToSelection(['old']);
    const answer = deferred<number>();
    bridge.on('start_scan', () => answer.promise);
    void store.startScan();

    const state = store.getState();
    expect(state.scanning).toBe(true);
    expect(state.results).toEqual(PLACEHOLDER_RESULTS);
    expect(state.selection.size).toBe(0);
    expect(state.progress).toBeUndefined();
  });

  it('clears the error and the last reclaim when a scan starts', async () => {
    const { store, bridge } = setup(new FakeBridge(), {
      error: 'Old message.',
      lastReclaim: outcome([record()]),
    });
    bridge.on('start_scan', () => 2).on('get_scan_results', () => running(2));
    await store.startScan();
    expect(store.getState().error).toBeUndefined();
    expect(store.getState().lastReclaim).toBeUndefined();
  });

  it.each([
    ['the same id is applied once the id is known', 7, true],
    ['a different id is ignored', 6, false],
  ])('a completion before "start_scan" answers: %s', async (_case, completedId, applied) => {
    const { store, bridge } = await started();
    const answer = deferred<number>();
    bridge.on('start_scan', () => answer.promise).on('get_scan_results', () => running(7));
    const starting = store.startScan();
    await settled();

    bridge.emit('scan://complete', completed([safe, review], { scanId: completedId }));
    // Parked, not applied, while the id is unknown.
    expect(store.getState().scanning).toBe(true);
    expect(store.getState().results).toEqual(PLACEHOLDER_RESULTS);

    answer.resolve(7);
    await starting;

    const state = store.getState();
    expect(state.scanning).toBe(!applied);
    expect(state.results?.scanId).toBe(applied ? 7 : 0);
    expect([...state.selection]).toEqual(applied ? ['safe'] : []);
  });

  it('drops progress while a start is pending and accepts it once the id is known', async () => {
    const { store, bridge, frames } = await started();
    const answer = deferred<number>();
    bridge.on('start_scan', () => answer.promise).on('get_scan_results', () => running(3));
    const starting = store.startScan();

    bridge.emit('scan://progress', progress(3));
    expect(store.getState().progress).toBeUndefined();
    expect(frames.count).toBe(0);

    answer.resolve(3);
    await starting;
    bridge.emit('scan://progress', progress(2));
    expect(store.getState().progress).toBeUndefined();
    bridge.emit('scan://progress', progress(3, { itemsDiscovered: 4 }));
    expect(store.getState().progress?.itemsDiscovered).toBe(4);
  });

  it('applies a scan that finished before its id was known, read by polling (with one retry)', async () => {
    const { store, bridge } = await started();
    bridge
      .on('start_scan', () => 9)
      .sequence('get_scan_results', { fail: 'busy' }, { ok: completed([safe], { scanId: 9 }) });
    await store.startScan();
    expect(bridge.callsOf('get_scan_results')).toHaveLength(2);
    expect(store.getState().scanning).toBe(false);
    expect(store.getState().results?.scanId).toBe(9);
  });

  it('keeps the user’s changes when the polled result repeats a completion already applied', async () => {
    const { store, bridge } = await started();
    const poll = deferred<ScanResults>();
    bridge
      .on('start_scan', () => 5)
      .on('get_scan_results', () => poll.promise)
      .on('get_settings', () => settings());
    const starting = store.startScan();
    await settled();

    bridge.emit('scan://complete', completed([safe, review], { scanId: 5 }));
    store.toggleSelected('review');
    poll.resolve(completed([safe, review], { scanId: 5 }));
    await starting;

    expect([...store.getState().selection].sort()).toEqual(['review', 'safe']);
    expect(bridge.callsOf('get_settings')).toHaveLength(1);
  });

  it('does not start twice while a start is on its way', async () => {
    const { store, bridge } = await started();
    const answer = deferred<number>();
    bridge.on('start_scan', () => answer.promise).on('get_scan_results', () => running(1));
    const first = store.startScan();
    void store.startScan();
    answer.resolve(1);
    await first;
    await store.startScan(); // still scanning: nothing happens
    expect(bridge.callsOf('start_scan')).toHaveLength(1);
  });

  it('follows the running scan the backend reports when the start is refused', async () => {
    const { store, bridge } = await started();
    bridge
      .on('start_scan', () => Promise.reject('A scan is already running.'))
      .on('get_scan_results', () => running(4));
    await store.startScan();

    const state = store.getState();
    expect(state.scanning).toBe(true);
    expect(state.error).toBe('A scan is already running.');
    expect(state.results).toEqual(running(4));
    bridge.emit('scan://progress', progress(3));
    expect(store.getState().progress).toBeUndefined();
    bridge.emit('scan://progress', progress(4));
    expect(store.getState().progress?.scanId).toBe(4);
    bridge.emit('scan://complete', completed([safe], { scanId: 4 }));
    expect(store.getState().scanning).toBe(false);
  });

  it('returns to idle and the previously awaited id when the refused start cannot be re-read', async () => {
    const { store, bridge } = await started();
    bridge.on('get_settings', () => settings());
    bridge.emit('scan://complete', completed([safe], { scanId: 3 }));
    bridge
      .on('start_scan', () => Promise.reject(new Error('Wait for the current reclaim to finish first.')))
      .on('get_scan_results', () => Promise.reject('unreadable'));
    await store.startScan();

    expect(store.getState().scanning).toBe(false);
    expect(store.getState().error).toBe('Wait for the current reclaim to finish first.');
    bridge.emit('scan://complete', completed([safe], { scanId: 12 }));
    expect(store.getState().results?.scanId).toBe(0);
    bridge.emit('scan://complete', completed([safe], { scanId: 3 }));
    expect(store.getState().results?.scanId).toBe(3);
  });

  it('accepts any scan again when nothing was awaited before the refused start', async () => {
    const { store, bridge } = await started();
    bridge
      .on('start_scan', () => Promise.reject('No project folders yet.'))
      .on('get_scan_results', () => Promise.reject('unreadable'))
      .on('get_settings', () => settings());
    await store.startScan();
    bridge.emit('scan://complete', completed([safe], { scanId: 12 }));
    expect(store.getState().results?.scanId).toBe(12);
  });
});

describe('applying a finished scan', () => {
  async function finish(results: ScanResults) {
    const context = await started();
    context.bridge.on('get_settings', () => settings({ lastScanMs: 123 }));
    context.bridge.emit('scan://complete', results);
    await settled();
    return context;
  }

  it('selects exactly the eligible items that are safe to regenerate', async () => {
    const { store, bridge } = await finish(completed(allLevels));
    expect([...store.getState().selection]).toEqual(['safe']);
    // The new last-scan time is read afterwards.
    expect(bridge.callsOf('get_settings')).toHaveLength(1);
    expect(store.getState().settings?.lastScanMs).toBe(123);
  });

  it.each<[string, ScanResults]>([
    ['status cancelled', completed(allLevels, { status: 'cancelled' })],
    [
      'a summary marked cancelled',
      { ...completed(allLevels), summary: { ...completed(allLevels).summary!, cancelled: true } },
    ],
  ])('selects nothing after %s', async (_case, results) => {
    const { store } = await finish(results);
    expect(store.getState().selection.size).toBe(0);
    expect(store.getState().error).toBeUndefined();
  });

  it('reports a failed scan and selects nothing', async () => {
    const { store, bridge } = await finish(completed(allLevels, { status: 'failed' }));
    expect(store.getState().error).toBe('The scan stopped unexpectedly. Try scanning again.');
    expect(store.getState().selection.size).toBe(0);
    expect(store.getState().scanning).toBe(false);
    expect(bridge.callsOf('get_settings')).toHaveLength(0);
  });

  it('ignores the completion of another scan once one is awaited', async () => {
    const { store, bridge } = await finish(completed([safe], { scanId: 3 }));
    bridge.emit('scan://complete', completed([review], { scanId: 2 }));
    expect(store.getState().results?.scanId).toBe(3);
  });
});

describe('cancelScan', () => {
  it('applies the cancelled result when the scan has already stopped', async () => {
    const { store, bridge } = await started();
    bridge
      .on('cancel_scan', () => null)
      .on('get_scan_results', () => completed([safe], { status: 'cancelled', scanId: 2 }))
      .on('get_settings', () => settings());
    await store.cancelScan();
    expect(store.getState().results?.status).toBe('cancelled');
    expect(store.getState().selection.size).toBe(0);
  });

  it('waits for the completion event while the scan still runs', async () => {
    const { store, bridge } = setup(new FakeBridge(), { scanning: true });
    bridge.on('cancel_scan', () => null).on('get_scan_results', () => running(2));
    await store.cancelScan();
    expect(store.getState().scanning).toBe(true);
  });

  it('shows the failure of the cancel command', async () => {
    const { store, bridge } = setup(new FakeBridge(), { scanning: true });
    bridge.on('cancel_scan', () => Promise.reject('No scan is running.'));
    await store.cancelScan();
    expect(store.getState().error).toBe('No scan is running.');
    expect(bridge.callsOf('get_scan_results')).toHaveLength(0);
  });
});
