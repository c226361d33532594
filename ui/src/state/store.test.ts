import { describe, expect, it } from 'vitest';
import { FakeBridge, settled } from '../test/fakeBridge';
import { completed, outcome, progress, record, running, settings } from '../test/fixtures';
import { safe, setup, started } from '../test/storeHarness';
import { SCAN_FAILED_MESSAGE } from './scanSession';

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

describe('dismissing', () => {
  it('dismisses the error and the last reclaim', () => {
    const { store } = setup(new FakeBridge(), { error: 'x', lastReclaim: outcome([]) });
    store.dismissError();
    store.dismissLastReclaim();
    expect(store.getState().error).toBeUndefined();
    expect(store.getState().lastReclaim).toBeUndefined();
  });
});
