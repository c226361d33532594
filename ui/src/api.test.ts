import { describe, expect, it } from 'vitest';
import { createApi, type Api } from './api';
import { FakeBridge } from './test/fakeBridge';

describe('command client', () => {
  const cases: Array<[string, (api: Api) => Promise<unknown>, string, Record<string, unknown>]> = [
    ['getSettings', (api) => api.getSettings(), 'get_settings', {}],
    ['addScanRoot', (api) => api.addScanRoot('/w'), 'add_scan_root', { path: '/w' }],
    ['removeScanRoot', (api) => api.removeScanRoot('/w'), 'remove_scan_root', { path: '/w' }],
    [
      'setPreferences',
      (api) => api.setPreferences({ theme: 'dark' }),
      'set_preferences',
      { preferences: { theme: 'dark' } },
    ],
    ['startScan', (api) => api.startScan(), 'start_scan', {}],
    ['cancelScan', (api) => api.cancelScan(), 'cancel_scan', {}],
    ['getScanResults', (api) => api.getScanResults(), 'get_scan_results', {}],
    ['getDockerUsage', (api) => api.getDockerUsage(), 'get_docker_usage', {}],
    ['getCachePlaces', (api) => api.getCachePlaces(), 'get_cache_places', {}],
    ['reclaimItems', (api) => api.reclaimItems(['b', 'a']), 'reclaim_items', { itemIds: ['b', 'a'] }],
    ['getReclaimHistory', (api) => api.getReclaimHistory(), 'get_reclaim_history', {}],
    ['revealItem', (api) => api.revealItem('a'), 'reveal_item', { itemId: 'a' }],
    ['getTrashPresence', (api) => api.getTrashPresence(), 'get_trash_presence', {}],
    [
      'deleteFromTrash',
      (api) => api.deleteFromTrash([{ itemId: 'a', timestampMs: 5, path: '/p' } as never]),
      'delete_from_trash',
      { records: [{ itemId: 'a', timestampMs: 5 }] },
    ],
    ['getFreeSpace', (api) => api.getFreeSpace(), 'get_free_space', {}],
    ['takeTrashNotice', (api) => api.takeTrashNotice(), 'take_trash_notice', {}],
  ];

  it.each(cases)('%s calls %s with its arguments', async (_name, call, command, args) => {
    const bridge = new FakeBridge().on(command, () => null);
    await call(createApi(bridge));
    expect(bridge.calls).toEqual([{ name: command, args }]);
  });

  it('puts back records in calls of at most 200 keys and adds up their outcomes', async () => {
    const records = Array.from({ length: 450 }, (_, i) => ({ itemId: `i${i}`, timestampMs: 5, path: `/p/${i}` }));
    const bridge = new FakeBridge().on('restore_items', (args) => {
      const keys = (args as { records: Array<{ itemId: string }> }).records;
      return {
        records: keys.map(({ itemId }) => ({ itemId, timestampMs: 5, success: itemId !== 'i7' })),
        restoredCount: keys.length - (keys.some(({ itemId }) => itemId === 'i7') ? 1 : 0),
        failedCount: keys.some(({ itemId }) => itemId === 'i7') ? 1 : 0,
      };
    });
    const outcome = await createApi(bridge).restoreItems(records);
    const sent = bridge.callsOf('restore_items') as Array<{ records: Array<{ itemId: string; timestampMs: number }> }>;
    expect(sent.map((call) => call.records.length)).toEqual([200, 200, 50]);
    expect(sent[0]?.records[0]).toEqual({ itemId: 'i0', timestampMs: 5 });
    expect(sent[2]?.records[49]).toEqual({ itemId: 'i449', timestampMs: 5 });
    expect(outcome.records).toHaveLength(450);
    expect(outcome.restoredCount).toBe(449);
    expect(outcome.failedCount).toBe(1);
  });

  it('subscribes to the two scan events and hands over the payload', async () => {
    const bridge = new FakeBridge();
    const api = createApi(bridge);
    const seen: unknown[] = [];
    await api.onProgress((p) => seen.push(['progress', p.scanId]));
    await api.onComplete((r) => seen.push(['complete', r.scanId]));
    bridge.emit('scan://progress', { scanId: 3 });
    bridge.emit('scan://complete', { scanId: 4 });
    expect(seen).toEqual([
      ['progress', 3],
      ['complete', 4],
    ]);
  });
});
