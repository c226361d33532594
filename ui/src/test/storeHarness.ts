// The store over a fake bridge, for the tests of its parts: frames flushed
// by hand, a started store, and items at each level of safety.

import { createApi } from '../api';
import type { FrameScheduler } from '../state/pageState';
import { createStore, type PageState } from '../state/store';
import { FakeBridge } from './fakeBridge';
import { item, settings } from './fixtures';

/** A frame scheduler the test drives by hand. */
export function manualFrames() {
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

/** A store over `bridge` starting from `initial`; frames run only when the test says. */
export function setup(bridge = new FakeBridge(), initial?: Partial<PageState>) {
  const frames = manualFrames();
  const store = createStore(createApi(bridge), { initial, scheduleFrame: frames.schedule });
  return { store, bridge, frames };
}

/** A store that has subscribed to the events, with nothing loaded. */
export async function started(bridge = new FakeBridge()) {
  bridge
    .on('get_settings', () => settings({ scanRoots: ['/w'] }))
    .sequence('get_scan_results', { ok: { status: 'idle', scanId: 0, items: [], summary: null } })
    .on('get_reclaim_history', () => []);
  const context = setup(bridge);
  await context.store.start();
  bridge.calls.length = 0;
  return context;
}

export const safe = item({ id: 'safe', safety: 'safeToRegenerate' });
export const safeIneligible = item({ id: 'safe-locked', safety: 'safeToRegenerate', eligible: false });
export const review = item({ id: 'review', safety: 'reviewRecommended' });
export const risky = item({ id: 'risky', safety: 'highRisk', category: 'xcodeArchives', eligible: false });
export const allLevels = [safe, safeIneligible, review, risky];
