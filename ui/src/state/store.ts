// The page state: everything the page knows, the operations the views call,
// and the matching of scan events to the scan the page is waiting for.
// No DOM access here; views subscribe and re-render on notification.

import type { Api } from '../api';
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
  ScanItem,
  ScanProgress,
  ScanResults,
  Settings,
  TrashPresence,
} from '../types';
import { errorText } from './errorText';
import { isKept, isSuggested, selectionAfterScan } from './selection';

export interface PageState {
  settings?: Settings;
  results?: ScanResults;
  progress?: ScanProgress;
  scanning: boolean;
  history: ReclaimRecord[];
  docker?: DockerUsage;
  /** The tool cache folders scans look at; absent until asked for, or when the application cannot tell. */
  cachePlaces?: readonly CachePlace[];
  /** Docker's objects as items, asked for together with the Docker report. */
  dockerItems?: DockerItems;
  selection: ReadonlySet<string>;
  lastReclaim?: ReclaimOutcome;
  /** The core's answer for each record (can it be put back, deleted for good, why not), by recordKey; absent until checked. */
  trashPresence?: ReadonlyMap<string, TrashPresence>;
  /** True while a restore runs. */
  restoring?: boolean;
  lastRestore?: RestoreOutcome;
  /** The names of the items of the last reclaim, by id, as they were before it. */
  lastReclaimNames?: ReadonlyMap<string, string>;
  /** Free bytes of the file system holding the home folder; absent until asked. */
  freeBytes?: number;
  /** True while Trash entries are deleted for good. */
  deleting?: boolean;
  /** What the last "Free … now" or "Delete for good" did. */
  lastDelete?: DeleteOutcome;
  /** What Quillbay deleted by itself (the Settings' age), until dismissed. */
  trashNotice?: DeleteOutcome;
  error?: string;
}

/** One text per history record: the item and the time of the reclaim that moved it. */
export function recordKey(record: RecordKey): string {
  return `${record.timestampMs}:${record.itemId}`;
}

export const SCAN_FAILED_MESSAGE = 'The scan stopped unexpectedly. Try scanning again.';

/** Shown while a scan starts: no items, no summary, the id not known yet. */
export const PLACEHOLDER_RESULTS: ScanResults = Object.freeze({
  status: 'running',
  scanId: 0,
  items: [],
  summary: null,
});

/** Which scan's events are accepted: any, one id, or none while a start is on its way. */
type AwaitedScan = { kind: 'any' } | { kind: 'pending' } | { kind: 'id'; id: number };

/** Schedules `flush` for the next frame; returns a function that cancels it. */
export type FrameScheduler = (flush: () => void) => () => void;

export function defaultFrameScheduler(): FrameScheduler {
  if (typeof requestAnimationFrame === 'function') {
    return (flush) => {
      const handle = requestAnimationFrame(() => flush());
      return () => cancelAnimationFrame(handle);
    };
  }
  return (flush) => {
    const handle = setTimeout(flush, 16);
    return () => clearTimeout(handle);
  };
}

export interface StoreOptions {
  initial?: Partial<PageState>;
  scheduleFrame?: FrameScheduler;
  /** Milliseconds since the epoch; the automatic selection's idea of now. */
  clock?: () => number;
}

export interface PageStore {
  getState(): PageState;
  subscribe(listener: () => void): () => void;
  /** Subscribes to the scan events and loads settings, results and history. */
  start(): Promise<void>;
  /** The page goes away: later events are ignored and subscriptions dropped. */
  stop(): void;
  /**
   * The window has opened and `start` has loaded: scans the project folders
   * unless the preference is off, there are none, or a scan already runs.
   */
  scanOnOpen(): Promise<void>;
  startScan(): Promise<void>;
  cancelScan(): Promise<void>;
  addScanRoot(path: string): Promise<void>;
  /** Asks the folder picker for a folder and adds it; a cancelled picker changes nothing. */
  chooseScanRoot(): Promise<void>;
  removeScanRoot(path: string): Promise<void>;
  setTheme(theme: string): Promise<void>;
  /** Only items unused for this many days are pre-selected after later scans; null for any age. */
  setPreselectAge(days: number | null): Promise<void>;
  /** Never suggests the item or project at `path` again: unticks what it covers and saves it. */
  neverSuggest(path: string): Promise<void>;
  /** Takes `path` off the never-suggest list; its items are suggested from the next scan. */
  suggestAgain(path: string): Promise<void>;
  /** Whether the window scans the project folders each time it opens. */
  setScanOnOpen(enabled: boolean): Promise<void>;
  /** Turns a "What to look for" group on or off for the next scans. */
  setKindGroupEnabled(group: string, enabled: boolean): Promise<void>;
  refreshDocker(): Promise<void>;
  /** Asks once where the tool caches are; a failure leaves them unknown. */
  loadCachePlaces(): Promise<void>;
  toggleSelected(id: string): void;
  addToSelection(ids: readonly string[]): void;
  /** Ticks every item of the results that the page would suggest (Ctrl+A). */
  selectAllSuggested(): void;
  removeFromSelection(ids: readonly string[]): void;
  reclaim(ids: readonly string[]): Promise<ReclaimOutcome | undefined>;
  reveal(id: string): Promise<void>;
  /** Asks the core which records' items the Trash still holds; a failure leaves the last answer. */
  checkTrash(): Promise<void>;
  /**
   * Puts the records' items back from the Trash, then re-reads the history
   * and the Trash, and scans again when anything came back (keeping the report).
   */
  restore(records: readonly RecordKey[]): Promise<RestoreOutcome | undefined>;
  /** Puts back every item the last reclaim moved; the reclaim banner gives way to the restore's. */
  undoLastReclaim(): Promise<void>;
  /** Asks the core for the free space of the file system holding the home folder. */
  refreshFreeSpace(): Promise<void>;
  /** Deletes the records' Trash entries for good, then re-reads the history, the Trash and the free space. */
  deleteForGood(records: readonly RecordKey[]): Promise<DeleteOutcome | undefined>;
  /** Deletes for good what the last reclaim moved to the Trash. */
  freeLastReclaim(): Promise<void>;
  /** What Quillbay moved to the Trash is deleted for good after this many days; null for never. */
  setTrashKeepAge(days: number | null): Promise<void>;
  // Properties rather than methods: views hand them to onClick unbound.
  dismissError: () => void;
  dismissLastReclaim: () => void;
  dismissLastRestore: () => void;
  dismissLastDelete: () => void;
  dismissTrashNotice: () => void;
}

function isRunning(results: ScanResults): boolean {
  return results.status === 'running';
}

/** Two outcomes as one, the records of `first` first. */
function joinOutcomes(first: ReclaimOutcome | undefined, second: ReclaimOutcome | undefined): ReclaimOutcome {
  return {
    records: [...(first?.records ?? []), ...(second?.records ?? [])],
    reclaimedBytes: (first?.reclaimedBytes ?? 0) + (second?.reclaimedBytes ?? 0),
    failedCount: (first?.failedCount ?? 0) + (second?.failedCount ?? 0),
  };
}

function namesOf(items: readonly ScanItem[], ids: readonly string[]): Map<string, string> {
  const wanted = new Set(ids);
  return new Map(items.filter((item) => wanted.has(item.id)).map((item) => [item.id, item.name]));
}

async function settle<T>(call: () => Promise<T>): Promise<T | undefined> {
  try {
    return await call();
  } catch {
    return undefined;
  }
}

export function createStore(api: Api, options: StoreOptions = {}): PageStore {
  const scheduleFrame = options.scheduleFrame ?? defaultFrameScheduler();
  const clock = options.clock ?? Date.now;
  // Ticks and unticks by hand, kept across rescans for items found again.
  const choices = new Map<string, boolean>();
  let state: PageState = { scanning: false, history: [], selection: new Set(), ...options.initial };
  const listeners = new Set<() => void>();
  let cancelFrame: (() => void) | undefined;

  let awaited: AwaitedScan = { kind: 'any' };
  let parked: ScanResults | undefined;
  let startInProgress = false;
  let cachePlacesAsked = false;
  let live = true;
  let unsubscribers: Array<() => void> = [];

  function notify(): void {
    if (cancelFrame) {
      cancelFrame();
      cancelFrame = undefined;
    }
    for (const listener of [...listeners]) listener();
  }

  function set(patch: Partial<PageState>): void {
    state = { ...state, ...patch };
    notify();
  }

  // Progress can arrive thousands of times a second: the state changes at
  // once, but listeners hear about it at most once per frame.
  function setCoalesced(patch: Partial<PageState>): void {
    state = { ...state, ...patch };
    if (cancelFrame) return;
    cancelFrame = scheduleFrame(() => {
      cancelFrame = undefined;
      for (const listener of [...listeners]) listener();
    });
  }

  function fail(failure: unknown): void {
    set({ error: errorText(failure) });
  }

  function acceptsScan(scanId: number): boolean {
    return awaited.kind !== 'id' || awaited.id === scanId;
  }

  function applyFinished(results: ScanResults): void {
    awaited = { kind: 'id', id: results.scanId };
    const finished: Partial<PageState> = { results, scanning: false, progress: undefined };
    if (results.status === 'failed') {
      set({ ...finished, error: SCAN_FAILED_MESSAGE, selection: new Set() });
      return;
    }
    const cancelled = results.status === 'cancelled' || results.summary?.cancelled === true;
    const { preselectUnusedForDays, neverSuggest } = state.settings?.preferences ?? {};
    const selection = cancelled
      ? new Set<string>()
      : selectionAfterScan(results.items, choices, preselectUnusedForDays, clock(), neverSuggest);
    set({ ...finished, selection });
    void refreshSettingsQuietly();
  }

  async function refreshSettingsQuietly(): Promise<void> {
    const settings = await settle(() => api.getSettings());
    if (settings) set({ settings });
  }

  function onProgress(progress: ScanProgress): void {
    if (!live || awaited.kind === 'pending' || !acceptsScan(progress.scanId)) return;
    setCoalesced({ progress, scanning: true });
  }

  function onComplete(results: ScanResults): void {
    if (!live) return;
    if (awaited.kind === 'pending') {
      parked = results;
      return;
    }
    if (!acceptsScan(results.scanId)) return;
    parked = undefined;
    applyFinished(results);
  }

  function onStartupResults(results: ScanResults): void {
    set({ results });
    if (isRunning(results)) {
      awaited = { kind: 'id', id: results.scanId };
      set({ scanning: true });
    } else if (results.status === 'failed' || results.summary != null) {
      applyFinished(results);
    }
  }

  async function readResultsWithRetry(): Promise<ScanResults | undefined> {
    return (await settle(() => api.getScanResults())) ?? (await settle(() => api.getScanResults()));
  }

  async function requestStart(remembered: AwaitedScan): Promise<void> {
    let scanId: number;
    try {
      scanId = await api.startScan();
    } catch (failure) {
      parked = undefined;
      const current = await settle(() => api.getScanResults());
      if (current) {
        awaited = { kind: 'id', id: current.scanId };
        set({ scanning: isRunning(current), results: current, error: errorText(failure) });
      } else {
        awaited = remembered.kind === 'pending' ? { kind: 'any' } : remembered;
        set({ scanning: false, error: errorText(failure) });
      }
      return;
    }

    awaited = { kind: 'id', id: scanId };
    const early = parked;
    parked = undefined;
    if (early && early.scanId === scanId && !isRunning(early)) {
      applyFinished(early);
      return;
    }
    const polled = await readResultsWithRetry();
    // A completion event may have been applied while the poll was on its way.
    const alreadyApplied = !state.scanning && state.results?.scanId === scanId;
    if (polled && polled.scanId === scanId && !isRunning(polled) && !alreadyApplied) {
      applyFinished(polled);
    }
  }

  async function refreshAfterReclaim(): Promise<void> {
    const [results, history] = await Promise.all([
      settle(() => api.getScanResults()),
      settle(() => api.getReclaimHistory()),
    ]);
    const patch: Partial<PageState> = {};
    if (results) patch.results = results;
    if (history) patch.history = history;
    set(patch);
  }

  async function refreshDockerQuietly(): Promise<void> {
    const [usage, items] = await Promise.all([settle(() => api.getDockerUsage()), settle(() => api.getDockerItems())]);
    if (usage) set({ docker: usage });
    if (items) set({ dockerItems: items });
  }

  async function addScanRoot(path: string): Promise<void> {
    try {
      set({ settings: await api.addScanRoot(path) });
    } catch (failure) {
      fail(failure);
    }
  }

  async function checkTrash(): Promise<void> {
    const presence = await settle(() => api.getTrashPresence());
    if (presence) set({ trashPresence: new Map(presence.map((entry) => [recordKey(entry), entry])) });
  }

  async function restore(records: readonly RecordKey[]): Promise<RestoreOutcome | undefined> {
    if (state.restoring) return undefined;
    set({ error: undefined, restoring: true });
    let outcome: RestoreOutcome | undefined;
    try {
      outcome = await api.restoreItems([...records]);
      set({ lastRestore: outcome });
    } catch (failure) {
      fail(failure);
    }
    const history = await settle(() => api.getReclaimHistory());
    if (history) set({ history });
    await checkTrash();
    set({ restoring: false });
    // What came back is listed again by a fresh scan; the report stays.
    if (outcome && outcome.restoredCount > 0) await startScan({ keepRestoreReport: true });
    return outcome;
  }

  async function refreshFreeSpace(): Promise<void> {
    const space = await settle(() => api.getFreeSpace());
    if (space) set({ freeBytes: space.freeBytes });
  }

  async function deleteForGood(records: readonly RecordKey[]): Promise<DeleteOutcome | undefined> {
    if (state.deleting || records.length === 0) return undefined;
    set({ error: undefined, deleting: true });
    let outcome: DeleteOutcome | undefined;
    try {
      outcome = await api.deleteFromTrash([...records]);
      const patch: Partial<PageState> = { lastDelete: outcome };
      if (outcome.freeBytesAfter !== undefined) patch.freeBytes = outcome.freeBytesAfter;
      // The reclaim banner offers Undo and Free for its folders: once every
      // one of them is deleted, it has nothing left to offer.
      const deleted = new Set(outcome.records.filter((record) => record.success).map(recordKey));
      const moved = state.lastReclaim?.records.filter((record) => record.success) ?? [];
      if (moved.length > 0 && moved.every((record) => deleted.has(recordKey(record)))) patch.lastReclaim = undefined;
      set(patch);
    } catch (failure) {
      fail(failure);
    }
    const history = await settle(() => api.getReclaimHistory());
    if (history) set({ history });
    await checkTrash();
    set({ deleting: false });
    return outcome;
  }

  // Told once: the core hands a notice over a single time.
  async function takeTrashNotice(): Promise<void> {
    const notice = await settle(() => api.takeTrashNotice());
    if (!notice) return;
    set({ trashNotice: notice });
    const history = await settle(() => api.getReclaimHistory());
    if (history) set({ history });
    await refreshFreeSpace();
  }

  function updateSelection(change: (next: Set<string>) => void): void {
    const next = new Set(state.selection);
    change(next);
    set({ selection: next });
  }

  function choose(ids: readonly string[], selected: boolean): void {
    for (const id of ids) choices.set(id, selected);
  }

  async function savePreferences(preferences: Preferences): Promise<void> {
    const previous = state.settings?.preferences;
    if (state.settings) set({ settings: { ...state.settings, preferences } });
    try {
      await api.setPreferences(preferences);
    } catch (failure) {
      const settings = state.settings;
      if (settings && previous !== undefined) set({ settings: { ...settings, preferences: previous } });
      fail(failure);
    }
  }

  async function startScan({ keepRestoreReport = false } = {}): Promise<void> {
    if (startInProgress || state.scanning || awaited.kind === 'pending') return;
    startInProgress = true;
    const remembered = awaited;
    parked = undefined;
    awaited = { kind: 'pending' };
    set({
      error: undefined,
      lastReclaim: undefined,
      lastRestore: keepRestoreReport ? state.lastRestore : undefined,
      scanning: true,
      progress: undefined,
      results: PLACEHOLDER_RESULTS,
      selection: new Set(),
    });
    try {
      await requestStart(remembered);
    } finally {
      startInProgress = false;
    }
  }

  return {
    getState: () => state,

    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },

    async start() {
      const subscriptions = await Promise.allSettled([
        api.onProgress(onProgress),
        api.onComplete(onComplete),
        api.onTrashDeleted(() => void takeTrashNotice()),
      ]);
      const stand = subscriptions.flatMap((s) => (s.status === 'fulfilled' ? [s.value] : []));
      if (!live) {
        for (const unsubscribe of stand) unsubscribe();
        return;
      }
      unsubscribers = stand;
      await Promise.all([
        settle(() => api.getSettings()).then((settings) => settings && set({ settings })),
        settle(() => api.getScanResults()).then((results) => results && onStartupResults(results)),
        settle(() => api.getReclaimHistory()).then((history) => history && set({ history })),
        refreshFreeSpace(),
        takeTrashNotice(),
      ]);
    },

    stop() {
      live = false;
      for (const unsubscribe of unsubscribers) unsubscribe();
      unsubscribers = [];
      if (cancelFrame) {
        cancelFrame();
        cancelFrame = undefined;
      }
    },

    async scanOnOpen() {
      const settings = state.settings;
      if (!live || !settings || settings.scanRoots.length === 0 || settings.preferences.scanOnOpen === false) return;
      await startScan();
    },

    startScan: () => startScan(),

    async cancelScan() {
      try {
        await api.cancelScan();
      } catch (failure) {
        fail(failure);
        return;
      }
      const results = await settle(() => api.getScanResults());
      if (results && !isRunning(results)) applyFinished(results);
    },

    addScanRoot,

    async chooseScanRoot() {
      let path: string | null;
      try {
        path = await api.pickFolder();
      } catch (failure) {
        fail(failure);
        return;
      }
      if (path) await addScanRoot(path);
    },

    async removeScanRoot(path) {
      try {
        set({ settings: await api.removeScanRoot(path) });
      } catch (failure) {
        fail(failure);
        return;
      }
      const results = await settle(() => api.getScanResults());
      if (!results) return;
      const present = new Set(results.items.map((item) => item.id));
      set({ results, selection: new Set([...state.selection].filter((id) => present.has(id))) });
    },

    // Preferences travel whole, so members this page does not know survive.
    // The core keeps a member left out, so "Any age" and "no group off" are
    // sent as null and an empty list.
    async setTheme(theme) {
      await savePreferences({ ...state.settings?.preferences, theme });
    },

    async setPreselectAge(days) {
      await savePreferences({ ...(state.settings?.preferences ?? { theme: 'system' }), preselectUnusedForDays: days });
    },

    async neverSuggest(path) {
      const preferences = state.settings?.preferences ?? { theme: 'system' };
      const kept = [...(preferences.neverSuggest ?? []).filter((p) => p !== path), path];
      const covered = (state.results?.items ?? []).filter((item) => isKept(item, [path])).map((item) => item.id);
      choose(covered, false);
      updateSelection((next) => covered.forEach((id) => next.delete(id)));
      await savePreferences({ ...preferences, neverSuggest: kept });
    },

    async suggestAgain(path) {
      const preferences = state.settings?.preferences ?? { theme: 'system' };
      // Unticked by "Never suggest", not by hand: the automatic rule decides again.
      for (const item of state.results?.items ?? []) if (isKept(item, [path])) choices.delete(item.id);
      await savePreferences({
        ...preferences,
        neverSuggest: (preferences.neverSuggest ?? []).filter((p) => p !== path),
      });
    },

    async setScanOnOpen(enabled) {
      await savePreferences({ ...(state.settings?.preferences ?? { theme: 'system' }), scanOnOpen: enabled });
    },

    async setKindGroupEnabled(group, enabled) {
      const preferences = state.settings?.preferences ?? { theme: 'system' };
      const others = (preferences.disabledKindGroups ?? []).filter((id) => id !== group);
      await savePreferences({ ...preferences, disabledKindGroups: enabled ? others : [...others, group] });
    },

    async loadCachePlaces() {
      if (state.cachePlaces || cachePlacesAsked) return;
      cachePlacesAsked = true;
      const cachePlaces = await settle(() => api.getCachePlaces());
      if (cachePlaces) set({ cachePlaces });
    },

    async setTrashKeepAge(days) {
      // null clears the stored age: a member left out would keep it.
      await savePreferences({ ...(state.settings?.preferences ?? { theme: 'system' }), deleteTrashedAfterDays: days });
    },

    async refreshDocker() {
      const [usage, items] = await Promise.allSettled([api.getDockerUsage(), api.getDockerItems()]);
      if (usage.status === 'fulfilled') set({ docker: usage.value });
      if (items.status === 'fulfilled') {
        const present = new Set(items.value.items.map((item) => item.id));
        const gone = (state.dockerItems?.items ?? []).filter((item) => !present.has(item.id));
        set({ dockerItems: items.value });
        if (gone.length > 0) updateSelection((next) => gone.forEach((item) => next.delete(item.id)));
      }
      if (usage.status === 'rejected') fail(usage.reason);
      else if (items.status === 'rejected') fail(items.reason);
    },

    toggleSelected(id) {
      choose([id], !state.selection.has(id));
      updateSelection((next) => {
        if (!next.delete(id)) next.add(id);
      });
    },

    addToSelection(ids) {
      choose(ids, true);
      updateSelection((next) => ids.forEach((id) => next.add(id)));
    },

    selectAllSuggested() {
      const neverSuggest = state.settings?.preferences.neverSuggest;
      const suggested = (state.results?.items ?? []).filter((item) => isSuggested(item, neverSuggest));
      const ids = suggested.map((item) => item.id);
      choose(ids, true);
      updateSelection((next) => ids.forEach((id) => next.add(id)));
    },

    removeFromSelection(ids) {
      choose(ids, false);
      updateSelection((next) => ids.forEach((id) => next.delete(id)));
    },

    async reclaim(ids) {
      set({ error: undefined });
      // Docker's objects are deleted by Docker, everything else goes to the Trash.
      const dockerIds = new Set((state.dockerItems?.items ?? []).map((item) => item.id));
      const trashIds = ids.filter((id) => !dockerIds.has(id));
      const deleteIds = ids.filter((id) => dockerIds.has(id));
      try {
        const names = namesOf([...(state.results?.items ?? []), ...(state.dockerItems?.items ?? [])], ids);
        const trashed = trashIds.length > 0 ? await api.reclaimItems(trashIds) : undefined;
        const deleted = deleteIds.length > 0 ? await api.removeDockerItems(deleteIds) : undefined;
        const outcome = joinOutcomes(trashed, deleted);
        // Moved and deleted items are gone. Those that failed stay selected,
        // and are not remembered as a choice of the user's, so that they can
        // be tried again at once or after the next scan.
        const selection = new Set(state.selection);
        for (const { itemId, success } of outcome.records) {
          if (success) selection.delete(itemId);
        }
        set({
          lastReclaim: outcome,
          lastReclaimNames: names,
          lastRestore: undefined,
          lastDelete: undefined,
          selection,
        });
        const [results, history] = await Promise.all([api.getScanResults(), api.getReclaimHistory()]);
        // A failed item that is gone from the results (it vanished) is no longer selectable.
        const present = new Set(results.items.map((item) => item.id));
        if (deleted) await refreshDockerQuietly();
        for (const item of state.dockerItems?.items ?? []) present.add(item.id);
        set({ results, history, selection: new Set([...state.selection].filter((id) => present.has(id))) });
        return outcome;
      } catch (failure) {
        fail(failure);
        await refreshAfterReclaim();
        if (deleteIds.length > 0) await refreshDockerQuietly();
        return undefined;
      }
    },

    async reveal(id) {
      try {
        await api.revealItem(id);
      } catch (failure) {
        fail(failure);
      }
    },

    checkTrash,
    restore,

    async undoLastReclaim() {
      // Docker's objects were deleted for good: nothing of them can come back.
      const moved = state.lastReclaim?.records.filter((record) => record.success && record.category !== 'docker') ?? [];
      if (moved.length === 0) return;
      const outcome = await restore(moved);
      if (outcome) set({ lastReclaim: undefined });
    },

    refreshFreeSpace,
    deleteForGood,

    async freeLastReclaim() {
      const moved = state.lastReclaim?.records.filter((record) => record.success && record.trashPath != null) ?? [];
      const outcome = await deleteForGood(moved);
      if (outcome) set({ lastReclaim: undefined });
    },

    dismissError: () => set({ error: undefined }),
    dismissLastReclaim: () => set({ lastReclaim: undefined, lastReclaimNames: undefined }),
    dismissLastRestore: () => set({ lastRestore: undefined }),
    dismissLastDelete: () => set({ lastDelete: undefined }),
    dismissTrashNotice: () => set({ trashNotice: undefined }),
  };
}
