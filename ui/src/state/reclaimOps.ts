// Reclaiming the chosen items: folders go to the Trash, Docker's objects are
// deleted by Docker; the results, the history and the selection follow.

import type { Api } from '../api';
import type { ReclaimOutcome, ScanItem } from '../types';
import { settle, type StateCell } from './pageState';
import { selectionWithin } from './selectionOps';
import type { DockerPart } from './dockerOps';

export interface ReclaimOperations {
  reclaim(ids: readonly string[]): Promise<ReclaimOutcome | undefined>;
  reveal(id: string): Promise<void>;
  // A property rather than a method: views hand it to onClick unbound.
  dismissLastReclaim: () => void;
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

/** What a reclaim needs of the rest of the store. */
export interface ReclaimNeeds {
  docker: DockerPart;
  /** Asks the core what of the history can be put back or deleted for good, which the reclaim banner offers. */
  checkTrash(): Promise<void>;
}

export function createReclaim(cell: StateCell, api: Api, needs: ReclaimNeeds): ReclaimOperations {
  const { docker } = needs;
  async function refreshAfterFailure(): Promise<void> {
    const [results, history] = await Promise.all([
      settle(() => api.getScanResults()),
      settle(() => api.getReclaimHistory()),
      needs.checkTrash(),
    ]);
    cell.set({ ...(results ? { results } : {}), ...(history ? { history } : {}) });
  }

  return {
    async reclaim(ids) {
      cell.set({ error: undefined });
      const before = cell.get();
      const dockerIds = new Set((before.dockerItems?.items ?? []).map((item) => item.id));
      const trashIds = ids.filter((id) => !dockerIds.has(id));
      const deleteIds = ids.filter((id) => dockerIds.has(id));
      try {
        const names = namesOf([...(before.results?.items ?? []), ...(before.dockerItems?.items ?? [])], ids);
        const trashed = trashIds.length > 0 ? await api.reclaimItems(trashIds) : undefined;
        const deleted = deleteIds.length > 0 ? await api.removeDockerItems(deleteIds) : undefined;
        const outcome = joinOutcomes(trashed, deleted);
        // Moved and deleted items are gone. Those that failed stay selected,
        // and are not remembered as a choice of the user's, so that they can
        // be tried again at once or after the next scan.
        const selection = new Set(cell.get().selection);
        for (const { itemId, success } of outcome.records) {
          if (success) selection.delete(itemId);
        }
        cell.set({
          lastReclaim: outcome,
          lastReclaimNames: names,
          lastRestore: undefined,
          lastDelete: undefined,
          selection,
        });
        const [results, history] = await Promise.all([
          api.getScanResults(),
          api.getReclaimHistory(),
          needs.checkTrash(),
        ]);
        // A failed item that is gone from the results (it vanished) is no longer selectable.
        const present = new Set(results.items.map((item) => item.id));
        if (deleted) await docker.refreshQuietly();
        for (const item of cell.get().dockerItems?.items ?? []) present.add(item.id);
        cell.set({ results, history, selection: selectionWithin(cell.get().selection, present) });
        return outcome;
      } catch (failure) {
        cell.fail(failure);
        await refreshAfterFailure();
        if (deleteIds.length > 0) await docker.refreshQuietly();
        return undefined;
      }
    },

    async reveal(id) {
      try {
        await api.revealItem(id);
      } catch (failure) {
        cell.fail(failure);
      }
    },

    dismissLastReclaim: () => cell.set({ lastReclaim: undefined, lastReclaimNames: undefined }),
  };
}
