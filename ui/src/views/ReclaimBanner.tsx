import type { ComponentChildren } from 'preact';
import { countOf, formatBytes, shortReason } from '../format';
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
  if (failed > 0) {
    // Led by what went wrong: a partial success is not reported as a success.
    const others = succeeded === 1 ? 'the other item' : `the other ${count}`;
    const done = bytes > 0 ? `reclaimed ${formatBytes(bytes)} from ${others}` : `${others} went`;
    return { lead: `${countOf(failed, 'item', 'items')} failed`, rest: ` — ${done}.` };
  }
  const lead =
    bytes > 0
      ? `Reclaimed ${formatBytes(bytes)} (${count})`
      : `${deletedOnly ? 'Deleted' : 'Moved to Trash'} (${count})`;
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

/** How the banner looks: a success only when nothing failed. */
export function reclaimBannerTone(outcome: ReclaimOutcome): 'success' | 'partial' | 'failed' {
  if (succeededCount(outcome) === 0) return 'failed';
  return outcome.failedCount > 0 ? 'partial' : 'success';
}

const TONE_MARKS = { success: '✓', partial: '⚠', failed: '✕' } as const;

/** What the last reclaim did, with each failed item's name and short reason (the full text on hover). */
export function ReclaimBanner({ outcome, names, onShowHistory, onDismiss, actions }: ReclaimBannerProps) {
  const tone = reclaimBannerTone(outcome);
  const { lead, rest } = reclaimBannerText(outcome);
  const failures = outcome.records.filter((record) => !record.success);
  return (
    <div class={`reclaim-banner${tone === 'success' ? '' : ` reclaim-banner--${tone}`}`} role="status">
      <span class="reclaim-banner__icon" aria-hidden="true">
        {TONE_MARKS[tone]}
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
                  {' — '}
                  <span class="reclaim-banner__reason" title={record.error ?? NO_REASON}>
                    {shortReason(record.error ?? NO_REASON)}
                  </span>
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
