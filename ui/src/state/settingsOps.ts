// The settings as the user changes them: scan folders, preferences, the
// never-suggest list and where the tool caches are.

import type { Api } from '../api';
import type { Preferences } from '../types';
import { settle, type StateCell } from './pageState';
import { isKept } from './selection';
import { selectionWithin, type SelectionPart } from './selectionOps';

export interface SettingsOperations {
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
  /** What Quillbay moved to the Trash is deleted for good after this many days; null for never. */
  setTrashKeepAge(days: number | null): Promise<void>;
  /** Asks once where the tool caches are; a failure leaves them unknown. */
  loadCachePlaces(): Promise<void>;
}

export interface SettingsPart {
  operations: SettingsOperations;
  /** Reads the settings again (after a scan, for its time); a failure keeps the last ones. */
  refreshQuietly(): Promise<void>;
}

export function createSettings(cell: StateCell, api: Api, selection: SelectionPart): SettingsPart {
  let cachePlacesAsked = false;

  const preferences = (): Preferences => cell.get().settings?.preferences ?? { theme: 'system' };

  // Shown at once, put back as it was when saving fails.
  async function save(next: Preferences): Promise<void> {
    const previous = cell.get().settings?.preferences;
    const current = cell.get().settings;
    if (current) cell.set({ settings: { ...current, preferences: next } });
    try {
      await api.setPreferences(next);
    } catch (failure) {
      const settings = cell.get().settings;
      if (settings && previous !== undefined) cell.set({ settings: { ...settings, preferences: previous } });
      cell.fail(failure);
    }
  }

  async function addScanRoot(path: string): Promise<void> {
    try {
      cell.set({ settings: await api.addScanRoot(path) });
    } catch (failure) {
      cell.fail(failure);
    }
  }

  return {
    operations: {
      addScanRoot,

      async chooseScanRoot() {
        let path: string | null;
        try {
          path = await api.pickFolder();
        } catch (failure) {
          cell.fail(failure);
          return;
        }
        if (path) await addScanRoot(path);
      },

      async removeScanRoot(path) {
        try {
          cell.set({ settings: await api.removeScanRoot(path) });
        } catch (failure) {
          cell.fail(failure);
          return;
        }
        const results = await settle(() => api.getScanResults());
        if (!results) return;
        const present = new Set(results.items.map((item) => item.id));
        cell.set({ results, selection: selectionWithin(cell.get().selection, present) });
      },

      // Preferences travel whole, so members this page does not know survive.
      // The core keeps a member left out, so "Any age" and "no group off" are
      // sent as null and an empty list.
      async setTheme(theme) {
        await save({ ...cell.get().settings?.preferences, theme });
      },

      async setPreselectAge(days) {
        await save({ ...preferences(), preselectUnusedForDays: days });
      },

      async neverSuggest(path) {
        const current = preferences();
        const kept = [...(current.neverSuggest ?? []).filter((p) => p !== path), path];
        const covered = (cell.get().results?.items ?? []).filter((item) => isKept(item, [path])).map((item) => item.id);
        selection.operations.removeFromSelection(covered);
        await save({ ...current, neverSuggest: kept });
      },

      async suggestAgain(path) {
        const current = preferences();
        // Unticked by "Never suggest", not by hand: the automatic rule decides again.
        const covered = (cell.get().results?.items ?? []).filter((item) => isKept(item, [path])).map((item) => item.id);
        selection.forgetChoices(covered);
        await save({ ...current, neverSuggest: (current.neverSuggest ?? []).filter((p) => p !== path) });
      },

      async setScanOnOpen(enabled) {
        await save({ ...preferences(), scanOnOpen: enabled });
      },

      async setKindGroupEnabled(group, enabled) {
        const current = preferences();
        const others = (current.disabledKindGroups ?? []).filter((id) => id !== group);
        await save({ ...current, disabledKindGroups: enabled ? others : [...others, group] });
      },

      async setTrashKeepAge(days) {
        // null clears the stored age: a member left out would keep it.
        await save({ ...preferences(), deleteTrashedAfterDays: days });
      },

      async loadCachePlaces() {
        if (cell.get().cachePlaces || cachePlacesAsked) return;
        cachePlacesAsked = true;
        const cachePlaces = await settle(() => api.getCachePlaces());
        if (cachePlaces) cell.set({ cachePlaces });
      },
    },

    async refreshQuietly() {
      const settings = await settle(() => api.getSettings());
      if (settings) cell.set({ settings });
    },
  };
}
