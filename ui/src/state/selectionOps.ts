// The selection as the user changes it: ticks and unticks by hand are
// remembered across rescans, and each scan's selection follows the rules of
// selection.ts for the items the user has not touched.

import type { ScanItem } from '../types';
import type { StateCell } from './pageState';
import { isSuggested, selectionAfterScan } from './selection';

export interface SelectionOperations {
  toggleSelected(id: string): void;
  addToSelection(ids: readonly string[]): void;
  removeFromSelection(ids: readonly string[]): void;
  /** Ticks every item of the results that the page would suggest (Ctrl+A). */
  selectAllSuggested(): void;
}

export interface SelectionPart {
  operations: SelectionOperations;
  /** The selection for a finished scan's items: the rules, then the user's own choices. */
  afterScan(items: readonly ScanItem[]): Set<string>;
  /** Forgets the hand choices for `ids`: the automatic rule decides for them again. */
  forgetChoices(ids: readonly string[]): void;
}

/** The ids of `selection` that are still among `present`. */
export function selectionWithin(selection: ReadonlySet<string>, present: ReadonlySet<string>): Set<string> {
  return new Set([...selection].filter((id) => present.has(id)));
}

/** `clock` gives milliseconds since the epoch: the automatic selection's idea of now. */
export function createSelection(cell: StateCell, clock: () => number): SelectionPart {
  // Ticks and unticks by hand, kept across rescans for items found again.
  const choices = new Map<string, boolean>();

  function choose(ids: readonly string[], selected: boolean): void {
    for (const id of ids) choices.set(id, selected);
  }

  function update(change: (next: Set<string>) => void): void {
    const next = new Set(cell.get().selection);
    change(next);
    cell.set({ selection: next });
  }

  function addToSelection(ids: readonly string[]): void {
    choose(ids, true);
    update((next) => ids.forEach((id) => next.add(id)));
  }

  return {
    operations: {
      toggleSelected(id) {
        choose([id], !cell.get().selection.has(id));
        update((next) => {
          if (!next.delete(id)) next.add(id);
        });
      },

      addToSelection,

      removeFromSelection(ids) {
        choose(ids, false);
        update((next) => ids.forEach((id) => next.delete(id)));
      },

      selectAllSuggested() {
        const { results, settings } = cell.get();
        const neverSuggest = settings?.preferences.neverSuggest;
        addToSelection((results?.items ?? []).filter((item) => isSuggested(item, neverSuggest)).map((item) => item.id));
      },
    },

    afterScan(items) {
      const { preselectUnusedForDays, neverSuggest } = cell.get().settings?.preferences ?? {};
      return selectionAfterScan(items, choices, preselectUnusedForDays, clock(), neverSuggest);
    },

    forgetChoices(ids) {
      for (const id of ids) choices.delete(id);
    },
  };
}
