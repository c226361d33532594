// One typed function per application command, over an injectable bridge.

import type {
  CachePlace,
  DeleteOutcome,
  DockerItems,
  DockerUsage,
  Preferences,
  ReclaimOutcome,
  ReclaimRecord,
  RecordKey,
  RestoreOutcome,
  ScanProgress,
  ScanResults,
  Settings,
  TrashPresence,
} from './types';

export interface Bridge {
  invoke<T>(name: string, args?: object): Promise<T>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
  pickFolder(): Promise<string | null>;
}

export const PROGRESS_EVENT = 'scan://progress';
export const COMPLETE_EVENT = 'scan://complete';
/** Quillbay deleted old Trash entries by itself; takeTrashNotice says what. */
export const TRASH_DELETED_EVENT = 'trash://deleted';
/** The most records one put-back or deletion call may name. */
export const MAX_KEYS_PER_CALL = 200;

export interface Api {
  getSettings(): Promise<Settings>;
  addScanRoot(path: string): Promise<Settings>;
  removeScanRoot(path: string): Promise<Settings>;
  setPreferences(preferences: Preferences): Promise<void>;
  startScan(): Promise<number>;
  cancelScan(): Promise<void>;
  getScanResults(): Promise<ScanResults>;
  getDockerUsage(): Promise<DockerUsage>;
  getCachePlaces(): Promise<CachePlace[]>;
  getDockerItems(): Promise<DockerItems>;
  removeDockerItems(itemIds: string[]): Promise<ReclaimOutcome>;
  reclaimItems(itemIds: string[]): Promise<ReclaimOutcome>;
  getReclaimHistory(): Promise<ReclaimRecord[]>;
  restoreItems(records: RecordKey[]): Promise<RestoreOutcome>;
  getTrashPresence(): Promise<TrashPresence[]>;
  deleteFromTrash(records: RecordKey[]): Promise<DeleteOutcome>;
  getFreeSpace(): Promise<{ freeBytes: number }>;
  /** What the last automatic deletion did, once; null when there is nothing new. */
  takeTrashNotice(): Promise<DeleteOutcome | null>;
  onTrashDeleted(handler: () => void): Promise<() => void>;
  revealItem(itemId: string): Promise<void>;
  onProgress(handler: (progress: ScanProgress) => void): Promise<() => void>;
  onComplete(handler: (results: ScanResults) => void): Promise<() => void>;
  pickFolder(): Promise<string | null>;
}

export function createApi(bridge: Bridge): Api {
  return {
    getSettings: () => bridge.invoke<Settings>('get_settings'),
    addScanRoot: (path) => bridge.invoke<Settings>('add_scan_root', { path }),
    removeScanRoot: (path) => bridge.invoke<Settings>('remove_scan_root', { path }),
    setPreferences: async (preferences) => {
      await bridge.invoke<null>('set_preferences', { preferences });
    },
    startScan: () => bridge.invoke<number>('start_scan'),
    cancelScan: async () => {
      await bridge.invoke<null>('cancel_scan');
    },
    getScanResults: () => bridge.invoke<ScanResults>('get_scan_results'),
    getDockerUsage: () => bridge.invoke<DockerUsage>('get_docker_usage'),
    getCachePlaces: () => bridge.invoke<CachePlace[]>('get_cache_places'),
    getDockerItems: () => bridge.invoke<DockerItems>('get_docker_items'),
    removeDockerItems: (itemIds) => bridge.invoke<ReclaimOutcome>('remove_docker_items', { itemIds }),
    reclaimItems: (itemIds) => bridge.invoke<ReclaimOutcome>('reclaim_items', { itemIds }),
    getReclaimHistory: () => bridge.invoke<ReclaimRecord[]>('get_reclaim_history'),
    restoreItems: async (records) => {
      // The core takes at most MAX_KEYS_PER_CALL keys a call, and one item
      // of many folders leaves a record for each.
      const outcome: RestoreOutcome = { records: [], restoredCount: 0, failedCount: 0 };
      for (let start = 0; start === 0 || start < records.length; start += MAX_KEYS_PER_CALL) {
        const part = await bridge.invoke<RestoreOutcome>('restore_items', {
          records: records
            .slice(start, start + MAX_KEYS_PER_CALL)
            .map(({ itemId, timestampMs }) => ({ itemId, timestampMs })),
        });
        outcome.records.push(...part.records);
        outcome.restoredCount += part.restoredCount;
        outcome.failedCount += part.failedCount;
      }
      return outcome;
    },
    getTrashPresence: () => bridge.invoke<TrashPresence[]>('get_trash_presence'),
    deleteFromTrash: (records) =>
      bridge.invoke<DeleteOutcome>('delete_from_trash', {
        records: records.map(({ itemId, timestampMs }) => ({ itemId, timestampMs })),
      }),
    getFreeSpace: () => bridge.invoke<{ freeBytes: number }>('get_free_space'),
    takeTrashNotice: () => bridge.invoke<DeleteOutcome | null>('take_trash_notice'),
    onTrashDeleted: (handler) => bridge.listen(TRASH_DELETED_EVENT, () => handler()),
    revealItem: async (itemId) => {
      await bridge.invoke<null>('reveal_item', { itemId });
    },
    onProgress: (handler) => bridge.listen(PROGRESS_EVENT, (payload) => handler(payload as ScanProgress)),
    onComplete: (handler) => bridge.listen(COMPLETE_EVENT, (payload) => handler(payload as ScanResults)),
    pickFolder: () => bridge.pickFolder(),
  };
}
