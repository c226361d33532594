import { describe, expect, it } from 'vitest';
import { FakeBridge } from '../test/fakeBridge';
import { item, outcome, presenceMap, record, trashAnswer } from '../test/fixtures';
import { setup } from '../test/storeHarness';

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
    const folder = record({ itemId: 'folder', timestampMs: 5 });
    const last = outcome([folder, record({ itemId: 'image', timestampMs: 5, category: 'docker' })]);
    // The core answers for what it moved to the Trash only.
    const { store } = setup(bridge, { lastReclaim: last, trashPresence: presenceMap([trashAnswer(folder)]) });
    await store.undoLastReclaim();
    expect(bridge.callsOf('restore_items')).toEqual([{ records: [{ itemId: 'folder', timestampMs: 5 }] }]);
  });
});
