import type { ComponentChildren } from 'preact';
import { countOf, formatBytes } from '../format';
import type { ReclaimOutcome, ReclaimRecord } from '../types';
import { succeededCount } from './selectors';

export interface ReclaimBannerProps {
  outcome: ReclaimOutcome;
  /** Item names by id, as they were before the reclaim. */
  names?: ReadonlyMap<string, string>;
  onShowHistory: () => void;
  onDismiss: () => void;
  /** More actions, shown before "Dismiss". */
  actions?: ComponentChildren;
}

/** The headline sentence of the Storage view's banner: a bold lead and the rest. */
export function reclaimBannerText(outcome: ReclaimOutcome): { lead: string; rest: string } {
  const succeeded = succeededCount(outcome);
  const failed = outcome.failedCount;
  const bytes = outcome.reclaimedBytes;
  if (succeeded === 0) {
    return { lead: `Couldn’t move ${countOf(failed, 'item', 'items')} to Trash`, rest: '. Nothing was removed.' };
  }
  const count = countOf(succeeded, 'item', 'items');
  // Docker's objects were deleted, not moved: nothing of them is in the Trash.
  const deletedOnly = outcome.records.every((record) => !record.success || record.category === 'docker');
  const lead =
    bytes > 0
      ? `Reclaimed ${formatBytes(bytes)} (${count})`
      : `${deletedOnly ? 'Deleted' : 'Moved to Trash'} (${count})`;
  if (failed > 0) return { lead, rest: ` — ${countOf(failed, 'item', 'items')} failed.` };
  if (deletedOnly) return { lead, rest: ' — Docker deleted them for good.' };
  if (bytes > 0) return { lead, rest: ' — items are in the Trash; space frees up when you empty it.' };
  return { lead, rest: ' — little or no exclusive space was freed (shared or empty files).' };
}

/** The item's name as the list showed it, else the last part of its path. */
export function failedItemName(record: ReclaimRecord, names?: ReadonlyMap<string, string>): string {
  const known = names?.get(record.itemId);
  if (known !== undefined) return known;
  const parts = record.path.split('/').filter((part) => part !== '');
  return parts[parts.length - 1] ?? record.path;
}

const NO_REASON = 'No reason was given.';

/** What the last reclaim did, with each failed item's name and reason. */
export function ReclaimBanner({ outcome, names, onShowHistory, onDismiss, actions }: ReclaimBannerProps) {
  const succeeded = succeededCount(outcome) > 0;
  const { lead, rest } = reclaimBannerText(outcome);
  const failures = outcome.records.filter((record) => !record.success);
  return (
    <div class={`reclaim-banner${succeeded ? '' : ' reclaim-banner--failed'}`} role="status">
      <span class="reclaim-banner__icon" aria-hidden="true">
        {succeeded ? '✓' : '✕'}
      </span>
      <div class="reclaim-banner__body">
        <span class="reclaim-banner__text">
          <strong>{lead}</strong>
          {rest}
        </span>
        {failures.length > 0 && (
          <>
            <ul class="reclaim-banner__failures" aria-label="Items that could not be moved">
              {failures.map((record) => (
                <li key={record.itemId} class="reclaim-banner__failure">
                  <span class="reclaim-banner__failure-name">{failedItemName(record, names)}</span>
                  {` — ${record.error ?? NO_REASON}`}
                </li>
              ))}
            </ul>
            <button type="button" class="link" onClick={onShowHistory}>
              Open History
            </button>
          </>
        )}
      </div>
      <div class="reclaim-banner__actions">
        {actions}
        <button type="button" class="link" onClick={onDismiss}>
          Dismiss
        </button>
      </div>
    </div>
  );
}
