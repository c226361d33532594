import { afterEach, describe, expect, it, vi } from 'vitest';
import { createApi } from '../api';
import { deferred, FakeBridge, settled } from '../test/fakeBridge';
import { completed, item, outcome, progress, record, running, settings } from '../test/fixtures';
import type { Preferences, ScanResults } from '../types';
import { createStore, PLACEHOLDER_RESULTS, SCAN_FAILED_MESSAGE, type FrameScheduler, type PageState } from './store';

/** A frame scheduler the test drives by hand. */
function manualFrames() {
  const pending = new Set<() => void>();
  const schedule: FrameScheduler = (flush) => {
    pending.add(flush);
    return () => pending.delete(flush);
  };
  return {
    schedule,
    get count() {
      return pending.size;
    },
    run() {
      const due = [...pending];
      pending.clear();
      due.forEach((flush) => flush());
    },
  };
}

function setup(bridge = new FakeBridge(), initial?: Partial<PageState>) {
  const frames = manualFrames();
  const store = createStore(createApi(bridge), { initial, scheduleFrame: frames.schedule });
  return { store, bridge, frames };
}

/** A store that has subscribed to the events, with nothing loaded. */
async function started(bridge = new FakeBridge()) {
  bridge
    .on('get_settings', () => settings({ scanRoots: ['/w'] }))
    .sequence('get_scan_results', { ok: { status: 'idle', scanId: 0, items: [], summary: null } })
    .on('get_reclaim_history', () => []);
  const context = setup(bridge);
  await context.store.start();
  bridge.calls.length = 0;
  return context;
}

const safe = item({ id: 'safe', safety: 'safeToRegenerate' });
const safeIneligible = item({ id: 'safe-locked', safety: 'safeToRegenerate', eligible: false });
const review = item({ id: 'review', safety: 'reviewRecommended' });
const risky = item({ id: 'risky', safety: 'highRisk', category: 'xcodeArchives', eligible: false });
const allLevels = [safe, safeIneligible, review, risky];

describe('start-up', () => {
  it('subscribes to both events before loading settings, results and history', async () => {
    const bridge = new FakeBridge();
    const subscribedWhenLoading: number[] = [];
    bridge
      .on('get_settings', () => {
        subscribedWhenLoading.push(
          bridge.subscriberCount('scan://progress') + bridge.subscriberCount('scan://complete'),
        );
        return settings({ scanRoots: ['/w'] });
      })
      .on('get_scan_results', () => completed([safe]))
      .on('get_reclaim_history', () => [record()]);
    const { store } = setup(bridge);
    await store.start();
    await settled();

    expect(subscribedWhenLoading[0]).toBe(2);
    const state = store.getState();
    expect(state.settings?.scanRoots).toEqual(['/w']);
    expect(state.history).toHaveLength(1);
    expect(state.results?.scanId).toBe(1);
    expect([...state.selection]).toEqual(['safe']);
    // A finished result is applied, so the settings are read once more.
    expect(bridge.callsOf('get_settings')).toHaveLength(2);
  });

  it('follows a scan that is already running', async () => {
    const bridge = new FakeBridge()
      .on('get_settings', () => settings())
      .on('get_scan_results', () => running(5))
      .on('get_reclaim_history', () => []);
    const { store, frames } = setup(bridge);
    await store.start();

    expect(store.getState().scanning).toBe(true);
    bridge.emit('scan://progress', progress(4));
    expect(store.getState().progress).toBeUndefined();
    bridge.emit('scan://progress', progress(5, { itemsDiscovered: 9 }));
    frames.run();
    expect(store.getState().progress?.itemsDiscovered).toBe(9);
  });

  it('shows a stored failed scan as a failure with nothing selected', async () => {
    const bridge = new FakeBridge()
      .on('get_settings', () => settings())
      .on('get_scan_results', () => completed([safe], { status: 'failed', summary: null }))
      .on('get_reclaim_history', () => []);
    const { store } = setup(bridge);
    await store.start();
    expect(store.getState().error).toBe(SCAN_FAILED_MESSAGE);
    expect(store.getState().selection.size).toBe(0);
  });

  it('ignores failures of the three loads without a message', async () => {
    const bridge = new FakeBridge(); // every command fails
    const { store } = setup(bridge);
    await store.start();
    const state = store.getState();
    expect(state.error).toBeUndefined();
    expect(state.settings).toBeUndefined();
    expect(state.history).toEqual([]);
  });

  it('drops the subscriptions and ignores events once the page goes away', async () => {
    const { store, bridge } = await started();
    store.stop();
    expect(bridge.subscriberCount('scan://progress')).toBe(0);
    expect(bridge.subscriberCount('scan://complete')).toBe(0);
  });

  it('drops both subscriptions when the page went away while subscribing', async () => {
    const bridge = new FakeBridge();
    const { store } = setup(bridge);
    const starting = store.start();
    store.stop();
    await starting;
    expect(bridge.subscriberCount('scan://progress')).toBe(0);
    expect(bridge.calls).toEqual([]);
  });
});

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

describe('progress coalescing', () => {
  it('notifies once for 100 progress events within one frame', async () => {
    const { store, bridge, frames } = await started();
    const listener = vi.fn();
    store.subscribe(listener);
    for (let i = 1; i <= 100; i += 1) bridge.emit('scan://progress', progress(0, { itemsDiscovered: i }));

    expect(listener).not.toHaveBeenCalled();
    expect(store.getState().progress?.itemsDiscovered).toBe(100);
    frames.run();
    expect(listener).toHaveBeenCalledTimes(1);
    expect(frames.count).toBe(0);
  });

  it('lets a completion in the same frame win over earlier progress', async () => {
    const { store, bridge, frames } = await started();
    const listener = vi.fn();
    store.subscribe(listener);
    bridge.emit('scan://progress', progress(0));
    bridge.emit('scan://complete', completed([safe], { scanId: 0 }));
    expect(listener).toHaveBeenCalledTimes(1);
    expect(frames.count).toBe(0);
    expect(store.getState().scanning).toBe(false);
    expect(store.getState().progress).toBeUndefined();
  });

  it('falls back to a 16 ms timer where animation frames are missing', async () => {
    vi.useFakeTimers();
    vi.stubGlobal('requestAnimationFrame', undefined);
    try {
      const bridge = new FakeBridge().on('get_scan_results', () => running(1));
      const store = createStore(createApi(bridge));
      await store.start();
      const listener = vi.fn();
      store.subscribe(listener);
      for (let i = 0; i < 50; i += 1) bridge.emit('scan://progress', progress(1));
      vi.advanceTimersByTime(15);
      expect(listener).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(listener).toHaveBeenCalledTimes(1);
    } finally {
      vi.unstubAllGlobals();
      vi.useRealTimers();
    }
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

describe('selection across a rescan', () => {
  const NOW = 1_750_000_000_000;
  const DAY = 86_400_000;
  const aged = (id: string, days: number, overrides = {}) =>
    item({ id, lastModifiedMs: NOW - days * DAY, ...overrides });

  async function scanTwice(
    first: ReturnType<typeof item>[],
    second: ReturnType<typeof item>[],
    touch: (store: ReturnType<typeof setup>['store']) => void,
    preferences: { theme: string; preselectUnusedForDays?: number } = { theme: 'system' },
  ) {
    const bridge = new FakeBridge()
      .on('get_settings', () => settings({ scanRoots: ['/w'], preferences }))
      .on('get_reclaim_history', () => [])
      .sequence('get_scan_results', { ok: completed(first, { scanId: 1 }) }, { ok: completed(second, { scanId: 2 }) })
      .on('start_scan', () => 2);
    const store = createStore(createApi(bridge), { scheduleFrame: manualFrames().schedule, clock: () => NOW });
    await store.start();
    await settled();
    touch(store);
    await store.startScan();
    await settled();
    return [...store.getState().selection].sort();
  }

  it.each<[string, (store: ReturnType<typeof setup>['store']) => void, string[]]>([
    ['nothing touched: the rule alone', () => {}, ['a', 'b', 'new-safe']],
    ['unticked by hand stays unticked', (store) => store.toggleSelected('a'), ['b', 'new-safe']],
    ['ticked by hand stays ticked', (store) => store.toggleSelected('r'), ['a', 'b', 'new-safe', 'r']],
    ['a card unticked stays unticked', (store) => store.removeFromSelection(['a', 'b']), ['new-safe']],
    [
      'ticked then unticked is unticked',
      (store) => (store.toggleSelected('r'), store.toggleSelected('r')),
      ['a', 'b', 'new-safe'],
    ],
  ])('%s', async (_case, touch, expected) => {
    const a = aged('a', 40);
    const b = aged('b', 40);
    const r = aged('r', 40, { safety: 'reviewRecommended' });
    const fresh = aged('new-safe', 40);
    const freshReview = aged('new-review', 40, { safety: 'reviewRecommended' });
    expect(await scanTwice([a, b, r], [a, b, r, fresh, freshReview], touch)).toEqual(expected);
  });

  it('drops a choice for an item that is not found again', async () => {
    const a = aged('a', 40);
    expect(await scanTwice([a, aged('b', 40)], [a], (store) => store.toggleSelected('b'))).toEqual(['a']);
  });

  it.each<[string, number | undefined, string[]]>([
    ['any age', undefined, ['day-old', 'month-old', 'no-age', 'year-old']],
    ['7 days', 7, ['month-old', 'year-old']],
    ['30 days', 30, ['month-old', 'year-old']],
    ['90 days', 90, ['year-old']],
  ])('pre-selects by age: %s', async (_case, days, expected) => {
    const items = [
      aged('day-old', 1),
      aged('month-old', 31),
      aged('year-old', 365),
      item({ id: 'no-age', lastModifiedMs: null }),
    ];
    const preferences = days === undefined ? { theme: 'system' } : { theme: 'system', preselectUnusedForDays: days };
    expect(await scanTwice(items, items, () => {}, preferences)).toEqual(expected);
  });

  it('keeps a hand tick on a recent item even with an age limit', async () => {
    const items = [aged('day-old', 1), aged('year-old', 365)];
    const chosen = await scanTwice(items, items, (store) => store.toggleSelected('day-old'), {
      theme: 'system',
      preselectUnusedForDays: 30,
    });
    expect(chosen).toEqual(['day-old', 'year-old']);
  });
});

describe('settings operations', () => {
  it('saves the pre-selection age with the other preferences, and Any age as null', async () => {
    const { store, bridge } = setup(new FakeBridge(), {
      settings: settings({ preferences: { theme: 'dark', enabledKinds: ['x'] } as never }),
    });
    bridge.on('set_preferences', () => null);
    await store.setPreselectAge(30);
    expect(store.getState().settings?.preferences.preselectUnusedForDays).toBe(30);
    await store.setPreselectAge(null);
    await store.setTheme('light');
    expect(bridge.callsOf('set_preferences')).toEqual([
      { preferences: { theme: 'dark', enabledKinds: ['x'], preselectUnusedForDays: 30 } },
      { preferences: { theme: 'dark', enabledKinds: ['x'], preselectUnusedForDays: null } },
      { preferences: { theme: 'light', enabledKinds: ['x'], preselectUnusedForDays: null } },
    ]);
  });

  it('reverts the theme and shows the message when saving it fails', async () => {
    const save = deferred<null>();
    const { store, bridge } = setup(new FakeBridge(), { settings: settings({ preferences: { theme: 'dark' } }) });
    bridge.on('set_preferences', () => save.promise);
    const changing = store.setTheme('light');
    expect(store.getState().settings?.preferences.theme).toBe('light');
    expect(bridge.callsOf('set_preferences')).toEqual([{ preferences: { theme: 'light' } }]);

    save.reject('could not write data file: disk full');
    await changing;
    expect(store.getState().settings?.preferences.theme).toBe('dark');
    expect(store.getState().error).toBe('could not write data file: disk full');
  });

  it('keeps the new theme when saving succeeds', async () => {
    const { store, bridge } = setup(new FakeBridge(), { settings: settings() });
    bridge.on('set_preferences', () => null);
    await store.setTheme('dark');
    expect(store.getState().settings?.preferences.theme).toBe('dark');
    expect(store.getState().error).toBeUndefined();
  });

  it('replaces the settings with the answer of an added root and shows a refusal', async () => {
    const { store, bridge } = setup(new FakeBridge(), { settings: settings() });
    bridge.on('add_scan_root', ({ path }) =>
      path === '/'
        ? Promise.reject('Choose a folder inside your disk, not the whole disk.')
        : settings({ scanRoots: [String(path)] }),
    );
    await store.addScanRoot('/w');
    expect(store.getState().settings?.scanRoots).toEqual(['/w']);
    await store.addScanRoot('/');
    expect(store.getState().settings?.scanRoots).toEqual(['/w']);
    expect(store.getState().error).toBe('Choose a folder inside your disk, not the whole disk.');
  });

  it('keeps only selected ids that remain after a root is removed', async () => {
    const { store, bridge } = setup(new FakeBridge(), { selection: new Set(['a', 'b']) });
    bridge
      .on('remove_scan_root', () => settings())
      .on('get_scan_results', () => completed([item({ id: 'b' }), item({ id: 'c' })]));
    await store.removeScanRoot('/w');
    expect(bridge.callsOf('remove_scan_root')).toEqual([{ path: '/w' }]);
    expect([...store.getState().selection]).toEqual(['b']);
    expect(store.getState().results?.items.map((i) => i.id)).toEqual(['b', 'c']);
  });

  it('adds the folder chosen in the picker and does nothing on cancel', async () => {
    const { store, bridge } = setup(new FakeBridge());
    bridge.on('add_scan_root', ({ path }) => settings({ scanRoots: [String(path)] }));
    bridge.pickFolderResult = () => Promise.resolve(null);
    await store.chooseScanRoot();
    expect(bridge.calls).toEqual([]);
    expect(store.getState().error).toBeUndefined();

    bridge.pickFolderResult = () => Promise.resolve('/home/ann/dev');
    await store.chooseScanRoot();
    expect(bridge.callsOf('add_scan_root')).toEqual([{ path: '/home/ann/dev' }]);
  });
});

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
});

describe('Docker items', () => {
  const listing = (ids: string[]) => ({
    installed: true,
    running: true,
    items: ids.map((id) => item({ id, category: 'docker', kind: 'docker-image', path: `docker:image/${id}` })),
  });

  it('asks for the report and the items together and forgets choices of items that went away', async () => {
    const bridge = new FakeBridge()
      .on('get_docker_usage', () => ({ installed: true, running: true, categories: [] }))
      .sequence('get_docker_items', { ok: listing(['a', 'b']) }, { ok: listing(['b']) });
    const { store } = setup(bridge);
    await store.refreshDocker();
    store.addToSelection(['a', 'b', 'folder']);
    await store.refreshDocker();
    expect(store.getState().dockerItems?.items.map((i) => i.id)).toEqual(['b']);
    expect([...store.getState().selection].sort()).toEqual(['b', 'folder']);
    expect(store.getState().error).toBeUndefined();
  });

  it('shows a failed item list but keeps the report', async () => {
    const bridge = new FakeBridge()
      .on('get_docker_usage', () => ({ installed: true, running: true, categories: [] }))
      .on('get_docker_items', () => Promise.reject('Docker returned a list Quillbay could not read.'));
    const { store } = setup(bridge);
    await store.refreshDocker();
    expect(store.getState().docker?.running).toBe(true);
    expect(store.getState().error).toBe('Docker returned a list Quillbay could not read.');
  });

  it('puts back only what went to the Trash: deleted Docker items cannot come back', async () => {
    const bridge = new FakeBridge()
      .on('restore_items', () => ({ records: [], restoredCount: 1, failedCount: 0 }))
      .on('get_reclaim_history', () => [])
      .on('get_trash_presence', () => []);
    const last = outcome([
      record({ itemId: 'folder', timestampMs: 5 }),
      record({ itemId: 'image', timestampMs: 5, category: 'docker' }),
    ]);
    const { store } = setup(bridge, { lastReclaim: last });
    await store.undoLastReclaim();
    expect(bridge.callsOf('restore_items')).toEqual([{ records: [{ itemId: 'folder', timestampMs: 5 }] }]);
  });
});

describe('putting back', () => {
  const restoredOutcome = (restoredCount: number) => ({
    records: [{ itemId: 'a', timestampMs: 5, success: restoredCount > 0, error: restoredCount > 0 ? null : 'gone' }],
    restoredCount,
    failedCount: 1 - restoredCount,
  });

  it.each([
    [1, 1],
    [0, 0],
  ])('with %i put back, scans %i times and keeps the report through the scan', async (restoredCount, scans) => {
    const scan = deferred<number>();
    const bridge = new FakeBridge()
      .on('restore_items', () => restoredOutcome(restoredCount))
      .on('get_reclaim_history', () => [])
      .on('get_trash_presence', () => [])
      .on('start_scan', () => scan.promise)
      .on('get_scan_results', () => completed([safe], { scanId: 3 }));
    const { store } = setup(bridge, { settings: settings({ scanRoots: ['/w'] }), results: completed([review]) });
    const restoring = store.restore([{ itemId: 'a', timestampMs: 5 }]);
    await settled();
    expect(bridge.callsOf('start_scan')).toHaveLength(scans);
    expect(store.getState().lastRestore?.restoredCount).toBe(restoredCount);
    scan.resolve(3);
    expect((await restoring)?.restoredCount).toBe(restoredCount);
    if (scans > 0) expect(store.getState().results?.items.map((i) => i.id)).toEqual(['safe']);
    expect(store.getState().lastRestore?.restoredCount).toBe(restoredCount);
    expect(store.getState().error).toBeUndefined();
  });
});

describe('other operations', () => {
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

  it('toggles, adds and removes selected ids', () => {
    const { store } = setup();
    store.toggleSelected('a');
    store.addToSelection(['b', 'c']);
    store.toggleSelected('a');
    store.removeFromSelection(['c', 'zz']);
    expect([...store.getState().selection]).toEqual(['b']);
  });

  it('dismisses the error and the last reclaim', () => {
    const { store } = setup(new FakeBridge(), { error: 'x', lastReclaim: outcome([]) });
    store.dismissError();
    store.dismissLastReclaim();
    expect(store.getState().error).toBeUndefined();
    expect(store.getState().lastReclaim).toBeUndefined();
  });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('free space and what Quillbay deleted by itself', () => {
  it.each([
    ['every folder of the last reclaim deleted', ['a', 'b'], false],
    ['one of its folders still in the Trash', ['a'], true],
  ])('deleting for good with %s: the reclaim banner stays only while it has folders left', async (_, gone, stays) => {
    const reclaimed = outcome([record({ itemId: 'a' }), record({ itemId: 'b' })]);
    const timestampMs = reclaimed.records.map((each) => each.timestampMs).find(Boolean) ?? 0;
    const { store, bridge } = setup(new FakeBridge(), { lastReclaim: reclaimed });
    bridge
      .on('delete_from_trash', () => ({
        records: gone.map((itemId) => ({ itemId, timestampMs, success: true })),
        deletedCount: gone.length,
        failedCount: 0,
        freedBytes: 10,
        freeBytesBefore: 100,
        freeBytesAfter: 110,
      }))
      .on('get_reclaim_history', () => reclaimed.records);
    await store.deleteForGood(gone.map((itemId) => ({ itemId, timestampMs })));
    expect(store.getState().lastReclaim !== undefined).toBe(stays);
    expect(store.getState().freeBytes).toBe(110);
    expect(store.getState().lastDelete?.deletedCount).toBe(gone.length);
  });

  it('reads the free space and takes the deletion notice at start and again when the core says there is news', async () => {
    const notice = { records: [], deletedCount: 2, failedCount: 0, freedBytes: 5000 };
    const bridge = new FakeBridge()
      .on('get_free_space', () => ({ freeBytes: 123 }))
      .sequence('take_trash_notice', { ok: notice }, { ok: null }, { ok: { ...notice, deletedCount: 1 } });
    const { store } = await started(bridge);
    expect(store.getState().freeBytes).toBe(123);
    expect(store.getState().trashNotice?.deletedCount).toBe(2);
    store.dismissTrashNotice();

    bridge.emit('trash://deleted', null);
    await settled();
    expect(store.getState().trashNotice).toBeUndefined();
    bridge.emit('trash://deleted', null);
    await settled();
    expect(store.getState().trashNotice?.deletedCount).toBe(1);
    expect(bridge.callsOf('get_reclaim_history').length).toBeGreaterThan(0);
  });
});

describe('never suggest', () => {
  const web = item({ id: 'web', path: '/w/web/node_modules', projectPath: '/w/web' });
  const webBuild = item({ id: 'web-dist', category: 'buildOutput', path: '/w/web/.next', projectPath: '/w/web' });
  const api = item({ id: 'api', path: '/w/api/node_modules', projectPath: '/w/api' });

  /** A started store whose saved preferences are what get_settings answers afterwards. */
  async function startedWith(neverSuggest: string[] | undefined) {
    let preferences: Preferences = { theme: 'dark', ...(neverSuggest ? { neverSuggest } : {}) };
    const bridge = new FakeBridge()
      .on('get_settings', () => settings({ scanRoots: ['/w'], preferences }))
      .on('get_scan_results', () => completed([web, webBuild, api]))
      .on('get_reclaim_history', () => [])
      .on('set_preferences', (args) => {
        preferences = args.preferences as Preferences;
        return null;
      });
    const context = setup(bridge);
    await context.store.start();
    return context;
  }

  /** A later scan that finds the same items. */
  async function rescan(
    { store, bridge }: { store: ReturnType<typeof setup>['store']; bridge: FakeBridge },
    id: number,
  ) {
    bridge.on('start_scan', () => id).on('get_scan_results', () => completed([web, webBuild, api], { scanId: id }));
    await store.startScan();
    expect(store.getState().results?.scanId).toBe(id);
  }

  it.each<[string, string, string[]]>([
    ['an item by its path', '/w/web/node_modules', ['api', 'web-dist']],
    ['a project, every item in it', '/w/web', ['api']],
  ])('keeps %s out: unticked now, saved, and never pre-selected by later scans', async (_case, path, left) => {
    const context = await startedWith(undefined);
    const { store, bridge } = context;
    expect([...store.getState().selection].sort()).toEqual(['api', 'web', 'web-dist']);
    await store.neverSuggest(path);
    expect([...store.getState().selection].sort()).toEqual(left);
    expect(bridge.callsOf('set_preferences')).toEqual([{ preferences: { theme: 'dark', neverSuggest: [path] } }]);

    await rescan(context, 2);
    expect([...store.getState().selection].sort()).toEqual(left);
  });

  it('selects every suggested item at once (Ctrl+A), never a kept, unsafe or ineligible one', () => {
    const others = [item({ id: 'r', safety: 'reviewRecommended' }), item({ id: 'locked', eligible: false })];
    const { store } = setup(new FakeBridge(), {
      settings: settings({ preferences: { theme: 'system', neverSuggest: ['/w/web'] } }),
      results: completed([web, webBuild, api, ...others]),
    });
    store.selectAllSuggested();
    expect([...store.getState().selection]).toEqual(['api']);
  });

  it('suggests again what is taken off the list, from the next scan', async () => {
    const context = await startedWith(['/w/api']);
    const { store, bridge } = context;
    expect([...store.getState().selection].sort()).toEqual(['web', 'web-dist']);
    await store.neverSuggest('/w/web');
    await store.suggestAgain('/w/web');
    await store.suggestAgain('/w/api');
    expect(bridge.callsOf('set_preferences')).toEqual([
      { preferences: { theme: 'dark', neverSuggest: ['/w/api', '/w/web'] } },
      { preferences: { theme: 'dark', neverSuggest: ['/w/api'] } },
      { preferences: { theme: 'dark', neverSuggest: [] } },
    ]);
    await rescan(context, 4);
    expect([...store.getState().selection].sort()).toEqual(['api', 'web', 'web-dist']);
  });
});
