import type { DockerItems, ReclaimOutcome, ScanCategory, ScanItem, ScanResults } from '../types';

/** Selected items that may be reclaimed, in the order of the results, then Docker's in the order of its list. */
export function selectedEligible(
  results: ScanResults | undefined,
  selection: ReadonlySet<string>,
  dockerItems?: DockerItems,
): ScanItem[] {
  if (selection.size === 0) return [];
  const listed = [...(results?.items ?? []), ...(dockerItems?.running === true ? dockerItems.items : [])];
  return listed.filter((item) => item.eligible && selection.has(item.id));
}

export function sumSizes(items: readonly { sizeBytes: number }[]): number {
  return items.reduce((total, item) => total + item.sizeBytes, 0);
}

export function succeededCount(outcome: ReclaimOutcome): number {
  return outcome.records.filter((record) => record.success).length;
}

/** Round to the nearest integer, halves upward. */
export function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5);
}

export function percentOf(part: number, total: number): number {
  return total > 0 ? roundHalfUp((part / total) * 100) : 0;
}

export interface CategoryCardInfo {
  key: string;
  category: ScanCategory;
  title: string;
  subtitle: string;
  kept: boolean;
}
