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
    [
      'restoreItems',
      (api) => api.restoreItems([{ itemId: 'a', timestampMs: 5, path: '/p' } as never]),
      'restore_items',
      { records: [{ itemId: 'a', timestampMs: 5 }] },
    ],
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
