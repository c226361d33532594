// The scan session: starting and cancelling scans, and matching the scan
// events to the scan the page is waiting for (an event may arrive before the
// start command has answered with its scan's id).

import type { Api } from '../api';
import type { ScanProgress, ScanResults } from '../types';
import { errorText } from './errorText';
import { settle, type PageState, type StateCell } from './pageState';

export const SCAN_FAILED_MESSAGE = 'The scan stopped unexpectedly. Try scanning again.';

/** Shown while a scan starts: no items, no summary, the id not known yet. */
export const PLACEHOLDER_RESULTS: ScanResults = Object.freeze({
  status: 'running',
  scanId: 0,
  items: [],
  summary: null,
});

export interface ScanOperations {
  /**
   * The window has opened and `start` has loaded: scans the project folders
   * unless the preference is off, there are none, or a scan already runs.
   */
  scanOnOpen(): Promise<void>;
  startScan(): Promise<void>;
  cancelScan(): Promise<void>;
}

export interface ScanPart {
  operations: ScanOperations;
  /** Starts a scan; with `keepRestoreReport`, the put-back report stays on screen through it. */
  startScan(options?: { keepRestoreReport?: boolean }): Promise<void>;
  onProgress(progress: ScanProgress): void;
  onComplete(results: ScanResults): void;
  /** The results the core holds when the page starts: a scan running, finished or none. */
  onStartupResults(results: ScanResults): void;
}

/** What the session needs of the rest of the store. */
export interface ScanNeeds {
  /** False once the page has gone away: events are ignored from then on. */
  isLive(): boolean;
  /** The selection for a finished scan's items. */
  selectionAfterScan(results: ScanResults): Set<string>;
  /** Reads the settings again for the new last-scan time. */
  refreshSettings(): Promise<void>;
}

/** Which scan's events are accepted: any, one id, or none while a start is on its way. */
type AwaitedScan = { kind: 'any' } | { kind: 'pending' } | { kind: 'id'; id: number };

function isRunning(results: ScanResults): boolean {
  return results.status === 'running';
}

export function createScanSession(cell: StateCell, api: Api, needs: ScanNeeds): ScanPart {
  let awaited: AwaitedScan = { kind: 'any' };
  let parked: ScanResults | undefined;
  let startInProgress = false;

  function acceptsScan(scanId: number): boolean {
    return awaited.kind !== 'id' || awaited.id === scanId;
  }

  function applyFinished(results: ScanResults): void {
    awaited = { kind: 'id', id: results.scanId };
    const finished: Partial<PageState> = { results, scanning: false, progress: undefined };
    if (results.status === 'failed') {
      cell.set({ ...finished, error: SCAN_FAILED_MESSAGE, selection: new Set() });
      return;
    }
    const cancelled = results.status === 'cancelled' || results.summary?.cancelled === true;
    cell.set({ ...finished, selection: cancelled ? new Set<string>() : needs.selectionAfterScan(results) });
    void needs.refreshSettings();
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
        cell.set({ scanning: isRunning(current), results: current, error: errorText(failure) });
      } else {
        awaited = remembered.kind === 'pending' ? { kind: 'any' } : remembered;
        cell.set({ scanning: false, error: errorText(failure) });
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
    const state = cell.get();
    const alreadyApplied = !state.scanning && state.results?.scanId === scanId;
    if (polled && polled.scanId === scanId && !isRunning(polled) && !alreadyApplied) {
      applyFinished(polled);
    }
  }

  async function startScan({ keepRestoreReport = false } = {}): Promise<void> {
    const state = cell.get();
    if (startInProgress || state.scanning || awaited.kind === 'pending') return;
    startInProgress = true;
    const remembered = awaited;
    parked = undefined;
    awaited = { kind: 'pending' };
    cell.set({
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
    operations: {
      async scanOnOpen() {
        const settings = cell.get().settings;
        if (!needs.isLive() || !settings || settings.scanRoots.length === 0) return;
        if (settings.preferences.scanOnOpen === false) return;
        await startScan();
      },

      startScan: () => startScan(),

      async cancelScan() {
        try {
          await api.cancelScan();
        } catch (failure) {
          cell.fail(failure);
          return;
        }
        const results = await settle(() => api.getScanResults());
        if (results && !isRunning(results)) applyFinished(results);
      },
    },

    startScan,

    onProgress(progress) {
      if (!needs.isLive() || awaited.kind === 'pending' || !acceptsScan(progress.scanId)) return;
      cell.setCoalesced({ progress, scanning: true });
    },

    onComplete(results) {
      if (!needs.isLive()) return;
      if (awaited.kind === 'pending') {
        parked = results;
        return;
      }
      if (!acceptsScan(results.scanId)) return;
      parked = undefined;
      applyFinished(results);
    },

    onStartupResults(results) {
      cell.set({ results });
      if (isRunning(results)) {
        awaited = { kind: 'id', id: results.scanId };
        cell.set({ scanning: true });
      } else if (results.status === 'failed' || results.summary != null) {
        applyFinished(results);
      }
    },
  };
}
