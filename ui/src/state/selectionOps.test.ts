import { describe, expect, it } from 'vitest';
import { createApi } from '../api';
import { FakeBridge, settled } from '../test/fakeBridge';
import { completed, item, settings } from '../test/fixtures';
import { manualFrames, setup } from '../test/storeHarness';
import { createStore } from './store';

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

describe('changing the selection by hand', () => {
  it('toggles, adds and removes selected ids', () => {
    const { store } = setup();
    store.toggleSelected('a');
    store.addToSelection(['b', 'c']);
    store.toggleSelected('a');
    store.removeFromSelection(['c', 'zz']);
    expect([...store.getState().selection]).toEqual(['b']);
  });
});
