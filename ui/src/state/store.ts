// The page's store: one object the views read and call, composed of parts
// by concern (pageState, scanSession, selectionOps, settingsOps, dockerOps,
// reclaimOps, historyOps). This file wires them and runs the page's start
// and stop. No DOM access here; views subscribe and re-render on notification.

import type { Api } from '../api';
import { createDocker, type DockerOperations } from './dockerOps';
import { createHistory, type HistoryOperations } from './historyOps';
import { createStateCell, defaultFrameScheduler, settle, type FrameScheduler, type PageState } from './pageState';
import { createReclaim, type ReclaimOperations } from './reclaimOps';
import { createScanSession, type ScanOperations } from './scanSession';
import { createSelection, type SelectionOperations } from './selectionOps';
import { createSettings, type SettingsOperations } from './settingsOps';

export { mayDeleteForGood, mayPutBack, presenceOf, recordKey } from './historyOps';
export type { PageState } from './pageState';

export interface StoreOptions {
  initial?: Partial<PageState>;
  scheduleFrame?: FrameScheduler;
  /** Milliseconds since the epoch; the automatic selection's idea of now. */
  clock?: () => number;
}

export interface PageStore
  extends
    ScanOperations,
    SelectionOperations,
    SettingsOperations,
    DockerOperations,
    ReclaimOperations,
    HistoryOperations {
  getState(): PageState;
  subscribe(listener: () => void): () => void;
  /** Subscribes to the scan and Trash events and loads settings, results, history and free space. */
  start(): Promise<void>;
  /** The page goes away: later events are ignored and subscriptions dropped. */
  stop(): void;
  // A property rather than a method: views hand it to onClick unbound.
  dismissError: () => void;
}

export function createStore(api: Api, options: StoreOptions = {}): PageStore {
  const cell = createStateCell(options.initial, options.scheduleFrame ?? defaultFrameScheduler());
  let live = true;
  let unsubscribers: Array<() => void> = [];

  const selection = createSelection(cell, options.clock ?? Date.now);
  const settings = createSettings(cell, api, selection);
  const scan = createScanSession(cell, api, {
    isLive: () => live,
    selectionAfterScan: (results) => selection.afterScan(results.items),
    refreshSettings: () => settings.refreshQuietly(),
  });
  const docker = createDocker(cell, api);
  const history = createHistory(cell, api, {
    rescanAfterRestore: () => scan.startScan({ keepRestoreReport: true }),
  });
  const reclaim = createReclaim(cell, api, { docker, checkTrash: () => history.operations.checkTrash() });

  return {
    getState: () => cell.get(),
    subscribe: (listener) => cell.subscribe(listener),

    async start() {
      const subscriptions = await Promise.allSettled([
        api.onProgress((progress) => scan.onProgress(progress)),
        api.onComplete((results) => scan.onComplete(results)),
        api.onTrashDeleted(() => void history.takeTrashNotice()),
      ]);
      const stand = subscriptions.flatMap((s) => (s.status === 'fulfilled' ? [s.value] : []));
      if (!live) {
        for (const unsubscribe of stand) unsubscribe();
        return;
      }
      unsubscribers = stand;
      await Promise.all([
        settle(() => api.getSettings()).then((loaded) => loaded && cell.set({ settings: loaded })),
        settle(() => api.getScanResults()).then((results) => results && scan.onStartupResults(results)),
        settle(() => api.getReclaimHistory()).then((records) => records && cell.set({ history: records })),
        history.operations.refreshFreeSpace(),
        history.takeTrashNotice(),
      ]);
    },

    stop() {
      live = false;
      for (const unsubscribe of unsubscribers) unsubscribe();
      unsubscribers = [];
      cell.cancelPending();
    },

    ...scan.operations,
    ...selection.operations,
    ...settings.operations,
    ...docker.operations,
    ...reclaim,
    ...history.operations,

    dismissError: () => cell.set({ error: undefined }),
  };
}
