import { describe, expect, it } from 'vitest';
import { deferred, FakeBridge, settled } from '../test/fakeBridge';
import { completed, outcome, record, settings } from '../test/fixtures';
import { review, safe, setup, started } from '../test/storeHarness';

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
