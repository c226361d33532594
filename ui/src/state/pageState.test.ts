import { afterEach, describe, expect, it, vi } from 'vitest';
import { createApi } from '../api';
import { FakeBridge } from '../test/fakeBridge';
import { completed, progress, running } from '../test/fixtures';
import { safe, started } from '../test/storeHarness';
import { createStore } from './store';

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

afterEach(() => {
  vi.useRealTimers();
});
