// Putting reclaimed items back from the Trash: the History row's control,
// the reclaim banner's Undo, and the banner that reports a restore.

import { countOf, formatRelative } from '../format';
import { mayPutBack, presenceOf } from '../state/store';
import type { ReclaimOutcome, ReclaimRecord, RestoreOutcome, TrashPresence } from '../types';
import { usePageState, useStore } from './context';

/** Whether a History row's "Put back" is offered, and why not; nothing for a record that moved nothing to the Trash. */
export type PutBackState = { kind: 'none' } | { kind: 'offered' } | { kind: 'disabled'; reason: string };

/** The core's answer for the record (get_trash_presence) as the row shows it; nothing until the core answered. */
export function putBackState(
  record: ReclaimRecord,
  presence: ReadonlyMap<string, TrashPresence> | undefined,
): PutBackState {
  const answer = presenceOf(record, presence);
  if (!answer) return { kind: 'none' };
  if (mayPutBack(record, presence)) return { kind: 'offered' };
  return { kind: 'disabled', reason: answer.putBackRefusal ?? '' };
}

/** "Put back 5 minutes ago", "Put back just now". */
export function putBackWhen(restoredAtMs: number, now: number): string {
  const when = formatRelative(restoredAtMs, now);
  return `Put back ${when === 'Just now' ? 'just now' : when}`;
}

export function PutBackButton({ record }: { record: ReclaimRecord }) {
  const store = useStore();
  const { trashPresence, restoring, scanning } = usePageState();
  const offer = putBackState(record, trashPresence);
  if (offer.kind === 'none') return null;
  const reason = offer.kind === 'disabled' ? offer.reason : undefined;
  return (
    <button
      type="button"
      class="button history-row__put-back"
      disabled={offer.kind === 'disabled' || restoring === true || scanning}
      title={reason}
      aria-description={reason}
      onClick={() => void store.restore([record])}
    >
      Put back
    </button>
  );
}

/** The reclaim banner's "Undo": offered once the core says something that reclaim moved can be put back. */
export function UndoButton({ outcome }: { outcome: ReclaimOutcome }) {
  const store = useStore();
  const { restoring, scanning, trashPresence } = usePageState();
  if (!outcome.records.some((record) => mayPutBack(record, trashPresence))) return null;
  return (
    <button
      type="button"
      class="link"
      disabled={restoring === true || scanning}
      onClick={() => void store.undoLastReclaim()}
    >
      {restoring ? 'Putting back…' : 'Undo'}
    </button>
  );
}

/** The restore's report: what came back, each reason something did not, and the way to see it listed. */
export function restoreSummaryText(outcome: RestoreOutcome): string {
  const restored = outcome.restoredCount;
  const failed = outcome.failedCount;
  let text: string;
  if (restored > 0) {
    text = `Put back ${countOf(restored, 'item', 'items')}`;
    text += failed > 0 ? `; ${countOf(failed, 'item', 'items')} could not be put back.` : '.';
  } else {
    text = `Couldn’t put back ${countOf(failed, 'item', 'items')}.`;
  }
  const reasons = new Set(outcome.records.flatMap((record) => (record.error ? [record.error] : [])));
  for (const reason of reasons) text += ` ${reason}`;
  return text;
}

export function RestoreBanner() {
  const store = useStore();
  const { lastRestore, error } = usePageState();
  if (!lastRestore || error) return null;
  return (
    <div class={`banner ${lastRestore.restoredCount > 0 ? 'banner--success' : 'banner--error'}`} role="status">
      <span class="banner__text">{restoreSummaryText(lastRestore)}</span>
      <button type="button" class="link" onClick={store.dismissLastRestore}>
        Dismiss
      </button>
    </div>
  );
}
