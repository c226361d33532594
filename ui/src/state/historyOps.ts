// The history of reclaims and what is still in the Trash: putting items
// back, deleting them for good, the free space that changes with it, and
// what the core deleted by itself.

import type { Api } from '../api';
import type { DeleteOutcome, RecordKey, RestoreOutcome, TrashPresence } from '../types';
import { settle, type PageState, type StateCell } from './pageState';

/** One text per history record: the item and the time of the reclaim that moved it. */
export function recordKey(record: RecordKey): string {
  return `${record.timestampMs}:${record.itemId}`;
}

/** The core's answer about a record's Trash entry (get_trash_presence); undefined until the core answered. */
export function presenceOf(
  record: RecordKey,
  presence: ReadonlyMap<string, TrashPresence> | undefined,
): TrashPresence | undefined {
  return presence?.get(recordKey(record));
}

/** Whether the core says the record's item can be put back now. */
export function mayPutBack(record: RecordKey, presence: ReadonlyMap<string, TrashPresence> | undefined): boolean {
  return presenceOf(record, presence)?.inTrash === true;
}

/** Whether the core says the record's Trash entry may be deleted for good now. */
export function mayDeleteForGood(record: RecordKey, presence: ReadonlyMap<string, TrashPresence> | undefined): boolean {
  return presenceOf(record, presence)?.canDeleteForGood === true;
}

export interface HistoryOperations {
  /** Asks the core which records' items the Trash still holds; a failure leaves the last answer. */
  checkTrash(): Promise<void>;
  /**
   * Puts the records' items back from the Trash, then re-reads the history
   * and the Trash, and scans again when anything came back (keeping the report).
   */
  restore(records: readonly RecordKey[]): Promise<RestoreOutcome | undefined>;
  /** Puts back what the core says can come back of the last reclaim; the reclaim banner gives way to the restore's. */
  undoLastReclaim(): Promise<void>;
  /** Asks the core for the free space of the file system holding the home folder. */
  refreshFreeSpace(): Promise<void>;
  /** Deletes the records' Trash entries for good, then re-reads the history, the Trash and the free space. */
  deleteForGood(records: readonly RecordKey[]): Promise<DeleteOutcome | undefined>;
  /** Deletes for good what the core says may be deleted of the last reclaim. */
  freeLastReclaim(): Promise<void>;
  // Properties rather than methods: views hand them to onClick unbound.
  dismissLastRestore: () => void;
  dismissLastDelete: () => void;
  dismissTrashNotice: () => void;
}

export interface HistoryPart {
  operations: HistoryOperations;
  /** Takes the core's notice of what it deleted by itself; told once, so asked when the core says there is one. */
  takeTrashNotice(): Promise<void>;
}

/** What the history needs of the rest of the store. */
export interface HistoryNeeds {
  /** Scans again after a put back, keeping its report on screen. */
  rescanAfterRestore(): Promise<void>;
}

export function createHistory(cell: StateCell, api: Api, needs: HistoryNeeds): HistoryPart {
  async function refreshHistory(): Promise<void> {
    const history = await settle(() => api.getReclaimHistory());
    if (history) cell.set({ history });
  }

  async function checkTrash(): Promise<void> {
    const presence = await settle(() => api.getTrashPresence());
    if (presence) cell.set({ trashPresence: new Map(presence.map((entry) => [recordKey(entry), entry])) });
  }

  async function refreshFreeSpace(): Promise<void> {
    const space = await settle(() => api.getFreeSpace());
    if (space) cell.set({ freeBytes: space.freeBytes });
  }

  async function restore(records: readonly RecordKey[]): Promise<RestoreOutcome | undefined> {
    if (cell.get().restoring) return undefined;
    cell.set({ error: undefined, restoring: true });
    let outcome: RestoreOutcome | undefined;
    try {
      outcome = await api.restoreItems([...records]);
      cell.set({ lastRestore: outcome });
    } catch (failure) {
      cell.fail(failure);
    }
    await refreshHistory();
    await checkTrash();
    cell.set({ restoring: false });
    // What came back is listed again by a fresh scan; the report stays.
    if (outcome && outcome.restoredCount > 0) await needs.rescanAfterRestore();
    return outcome;
  }

  async function deleteForGood(records: readonly RecordKey[]): Promise<DeleteOutcome | undefined> {
    if (cell.get().deleting || records.length === 0) return undefined;
    cell.set({ error: undefined, deleting: true });
    let outcome: DeleteOutcome | undefined;
    try {
      outcome = await api.deleteFromTrash([...records]);
      const patch: Partial<PageState> = { lastDelete: outcome };
      if (outcome.freeBytesAfter !== undefined) patch.freeBytes = outcome.freeBytesAfter;
      // The reclaim banner offers Undo and Free for its folders: once every
      // one of them is deleted, it has nothing left to offer.
      const deleted = new Set(outcome.records.filter((record) => record.success).map(recordKey));
      const moved = cell.get().lastReclaim?.records.filter((record) => record.success) ?? [];
      if (moved.length > 0 && moved.every((record) => deleted.has(recordKey(record)))) patch.lastReclaim = undefined;
      cell.set(patch);
    } catch (failure) {
      cell.fail(failure);
    }
    await refreshHistory();
    await checkTrash();
    cell.set({ deleting: false });
    return outcome;
  }

  return {
    operations: {
      checkTrash,
      restore,

      async undoLastReclaim() {
        const { lastReclaim, trashPresence } = cell.get();
        const back = lastReclaim?.records.filter((record) => mayPutBack(record, trashPresence)) ?? [];
        if (back.length === 0) return;
        const outcome = await restore(back);
        if (outcome) cell.set({ lastReclaim: undefined });
      },

      refreshFreeSpace,
      deleteForGood,

      async freeLastReclaim() {
        const { lastReclaim, trashPresence } = cell.get();
        const deletable = lastReclaim?.records.filter((record) => mayDeleteForGood(record, trashPresence)) ?? [];
        const outcome = await deleteForGood(deletable);
        if (outcome) cell.set({ lastReclaim: undefined });
      },

      dismissLastRestore: () => cell.set({ lastRestore: undefined }),
      dismissLastDelete: () => cell.set({ lastDelete: undefined }),
      dismissTrashNotice: () => cell.set({ trashNotice: undefined }),
    },

    async takeTrashNotice() {
      const notice = await settle(() => api.takeTrashNotice());
      if (!notice) return;
      cell.set({ trashNotice: notice });
      await refreshHistory();
      await refreshFreeSpace();
    },
  };
}
