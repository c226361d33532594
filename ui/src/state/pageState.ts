// The page state and the one cell that holds it: every part of the store
// reads and patches the state here, and listeners hear of each change.
// No DOM access beyond the frame clock.

import type {
  CachePlace,
  DeleteOutcome,
  DockerItems,
  DockerUsage,
  ReclaimOutcome,
  ReclaimRecord,
  RestoreOutcome,
  ScanProgress,
  ScanResults,
  Settings,
  TrashPresence,
} from '../types';
import { errorText } from './errorText';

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

/** The page state with its listeners; shared by the parts of the store. */
export interface StateCell {
  get(): PageState;
  /** Patches the state and notifies at once. */
  set(patch: Partial<PageState>): void;
  /** Patches the state at once and notifies at most once per frame. */
  setCoalesced(patch: Partial<PageState>): void;
  /** Shows the failure's message to the user. */
  fail(failure: unknown): void;
  subscribe(listener: () => void): () => void;
  /** Drops a notification still waiting for its frame. */
  cancelPending(): void;
}

export function createStateCell(initial: Partial<PageState> | undefined, scheduleFrame: FrameScheduler): StateCell {
  let state: PageState = { scanning: false, history: [], selection: new Set(), ...initial };
  const listeners = new Set<() => void>();
  let cancelFrame: (() => void) | undefined;

  function cancelPending(): void {
    if (cancelFrame) {
      cancelFrame();
      cancelFrame = undefined;
    }
  }

  function set(patch: Partial<PageState>): void {
    state = { ...state, ...patch };
    cancelPending();
    for (const listener of [...listeners]) listener();
  }

  return {
    get: () => state,
    set,
    // Progress can arrive thousands of times a second: the state changes at
    // once, but listeners hear about it at most once per frame.
    setCoalesced(patch) {
      state = { ...state, ...patch };
      if (cancelFrame) return;
      cancelFrame = scheduleFrame(() => {
        cancelFrame = undefined;
        for (const listener of [...listeners]) listener();
      });
    },
    fail: (failure) => set({ error: errorText(failure) }),
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    cancelPending,
  };
}

/** The answer of `call`, or undefined when it fails: for reads whose failure the page does not report. */
export async function settle<T>(call: () => Promise<T>): Promise<T | undefined> {
  try {
    return await call();
  } catch {
    return undefined;
  }
}
