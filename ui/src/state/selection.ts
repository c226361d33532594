// Which items are selected after a scan: the automatic rule for items the
// user has not touched, the user's own choice for those they have.

import type { ScanItem } from '../types';

export const DAY_MS = 86_400_000;

/** The ages Settings offers for "Pre-select only items unused for"; absent means any age. */
export const PRESELECT_AGES = [7, 30, 90] as const;

/** Ticked (true) or unticked (false) by hand during this run of the page, by item id. */
export type UserChoices = ReadonlyMap<string, boolean>;

/** Used within the last week: the row's "Used …" chip and the sheet's fact line. */
export function isRecentlyUsed(item: ScanItem, now: number): boolean {
  const used = item.lastModifiedMs;
  return typeof used === 'number' && Number.isFinite(used) && now - used < 7 * DAY_MS && now - used >= 0;
}

/** Whether the user asked never to suggest the item, by its own path or its project's. */
export function isKept(item: ScanItem, neverSuggest: readonly string[] | undefined): boolean {
  if (!neverSuggest || neverSuggest.length === 0) return false;
  return neverSuggest.includes(item.path) || (item.projectPath != null && neverSuggest.includes(item.projectPath));
}

/**
 * What the page may tick on the user's behalf, after a scan or with Ctrl+A:
 * eligible, safe to regenerate, and not kept out of suggestions.
 */
export function isSuggested(item: ScanItem, neverSuggest: readonly string[] | undefined): boolean {
  return item.eligible && item.safety === 'safeToRegenerate' && !isKept(item, neverSuggest);
}

/**
 * Suggested and, with an age limit, known to be unused for at least that
 * many days (an item of unknown age is left out then).
 */
export function isPreselected(
  item: ScanItem,
  unusedForDays: number | null | undefined,
  now: number,
  neverSuggest?: readonly string[],
): boolean {
  if (!isSuggested(item, neverSuggest)) return false;
  if (unusedForDays == null) return true;
  const used = item.lastModifiedMs;
  return typeof used === 'number' && Number.isFinite(used) && now - used >= unusedForDays * DAY_MS;
}

/** The selection after a completed scan; an item kept out of suggestions is never pre-selected. */
export function selectionAfterScan(
  items: readonly ScanItem[],
  choices: UserChoices,
  unusedForDays: number | null | undefined,
  now: number,
  neverSuggest?: readonly string[],
): Set<string> {
  const selected = new Set<string>();
  for (const item of items) {
    const choice = choices.get(item.id);
    const chosen =
      choice === undefined ? isPreselected(item, unusedForDays, now, neverSuggest) : choice && item.eligible;
    if (chosen) selected.add(item.id);
  }
  return selected;
}
