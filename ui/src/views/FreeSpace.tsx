// Giving the space back for real: deleting for good what Quillbay moved to
// the Trash (the banner's "Free … now", History's "Delete for good" and
// "Free all"), the confirmation that says it cannot be undone, and the
// banners that report the free space it gave.

import { useState } from 'preact/hooks';
import { countOf, formatBytes, formatRelative } from '../format';
import { mayDeleteForGood } from '../state/store';
import type { DeleteOutcome, ReclaimOutcome, ReclaimRecord } from '../types';
import { usePageState, useStore } from './context';
import { Sheet } from './Sheet';

const HEADING_ID = 'for-good-heading';

/** "Deleted 5 minutes ago", "Deleted just now". */
export function deletedWhen(deletedAtMs: number, now: number): string {
  const when = formatRelative(deletedAtMs, now);
  return `Deleted ${when === 'Just now' ? 'just now' : when}`;
}

/** The banner's report: the free space measured before and after, never assumed. */
export function freedText(outcome: DeleteOutcome): string {
  const { freeBytesBefore: before, freeBytesAfter: after } = outcome;
  let text: string;
  if (outcome.deletedCount === 0) {
    text = `Couldn’t delete ${countOf(outcome.failedCount, 'item', 'items')}.`;
  } else if (before !== undefined && after !== undefined) {
    text = `Freed ${formatBytes(Math.max(0, after - before))} — ${formatBytes(after)} free now`;
  } else {
    text = `Deleted ${countOf(outcome.deletedCount, 'item', 'items')} for good`;
  }
  if (outcome.deletedCount > 0 && outcome.failedCount > 0) {
    text += ` · ${countOf(outcome.failedCount, 'item', 'items')} could not be deleted.`;
  }
  const reasons = new Set(outcome.records.flatMap((record) => (record.error ? [record.error] : [])));
  for (const reason of reasons) text += ` ${reason}`;
  return text;
}

/** What the automatic deletion did, told once. */
export function trashNoticeText(outcome: DeleteOutcome, days: number | null | undefined): string {
  const age = days == null ? '' : ` more than ${countOf(days, 'day', 'days')} ago`;
  return `Quillbay deleted ${countOf(outcome.deletedCount, 'item', 'items')} (${formatBytes(outcome.freedBytes)}) it had moved to the Trash${age}.`;
}

interface ForGoodDialogProps {
  count: number;
  bytes: number;
  onConfirm: () => Promise<unknown>;
  onClose: () => void;
}

/** Asks before deleting for good, saying plainly that it cannot be undone. */
export function ForGoodDialog({ count, bytes, onConfirm, onClose }: ForGoodDialogProps) {
  const [busy, setBusy] = useState(false);
  return (
    <Sheet
      headingId={HEADING_ID}
      heading={`Delete ${countOf(count, 'folder', 'folders')} (${formatBytes(bytes)}) for good?`}
      role="alertdialog"
      small
      busy={busy}
      onClose={onClose}
    >
      <p class="sheet__warning">
        The folders are deleted for good and cannot be put back — not with Undo, not from the Trash.
      </p>
      <footer class="sheet__footer">
        <div class="sheet__buttons">
          <button type="button" class="button" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            class="button button--danger"
            disabled={busy}
            onClick={() => {
              setBusy(true);
              void onConfirm().finally(onClose);
            }}
          >
            {busy ? 'Deleting…' : 'Delete for good'}
          </button>
        </div>
      </footer>
    </Sheet>
  );
}

/** A button that asks first, then deletes. */
function ConfirmedButton(props: {
  label: string;
  className: string;
  count: number;
  bytes: number;
  onConfirm: () => Promise<unknown>;
}) {
  const { deleting, restoring, scanning } = usePageState();
  const [asking, setAsking] = useState(false);
  return (
    <>
      <button
        type="button"
        class={props.className}
        disabled={deleting === true || restoring === true || scanning}
        onClick={() => setAsking(true)}
      >
        {props.label}
      </button>
      {asking && (
        <ForGoodDialog
          count={props.count}
          bytes={props.bytes}
          onConfirm={props.onConfirm}
          onClose={() => setAsking(false)}
        />
      )}
    </>
  );
}

/** The reclaim banner's "Free {B} now", beside Undo, for what the core says may be deleted for good. */
export function FreeNowButton({ outcome }: { outcome: ReclaimOutcome }) {
  const store = useStore();
  const { trashPresence } = usePageState();
  const moved = outcome.records.filter((record) => mayDeleteForGood(record, trashPresence));
  if (moved.length === 0) return null;
  const bytes = moved.reduce((sum, record) => sum + record.sizeBytes, 0);
  return (
    <ConfirmedButton
      label={`Free ${formatBytes(bytes)} now`}
      className="link"
      count={moved.length}
      bytes={bytes}
      onConfirm={() => store.freeLastReclaim()}
    />
  );
}

/** A History row's "Delete for good". */
export function DeleteForGoodButton({ record }: { record: ReclaimRecord }) {
  const store = useStore();
  const { trashPresence } = usePageState();
  if (!mayDeleteForGood(record, trashPresence)) return null;
  return (
    <ConfirmedButton
      label="Delete for good"
      className="button history-row__delete"
      count={1}
      bytes={record.sizeBytes}
      onConfirm={() => store.deleteForGood([record])}
    />
  );
}

/** History's "Free all ({total}) that Quillbay moved to the Trash". */
export function FreeAllButton() {
  const store = useStore();
  const { history, trashPresence } = usePageState();
  const deletable = history.filter((record) => mayDeleteForGood(record, trashPresence));
  if (deletable.length === 0) return null;
  const bytes = deletable.reduce((sum, record) => sum + record.sizeBytes, 0);
  return (
    <ConfirmedButton
      label={`Free all (${formatBytes(bytes)}) that Quillbay moved to the Trash`}
      className="button button--primary"
      count={deletable.length}
      bytes={bytes}
      onConfirm={() => store.deleteForGood(deletable)}
    />
  );
}

/** What the last deletion gave back, and the automatic deletion's notice. */
export function DeleteBanners() {
  const store = useStore();
  const { lastDelete, trashNotice, settings, error } = usePageState();
  if (error) return null;
  return (
    <>
      {lastDelete && (
        <div class={`banner ${lastDelete.deletedCount > 0 ? 'banner--success' : 'banner--error'}`} role="status">
          <span class="banner__text">{freedText(lastDelete)}</span>
          <button type="button" class="link" onClick={store.dismissLastDelete}>
            Dismiss
          </button>
        </div>
      )}
      {trashNotice && trashNotice.deletedCount > 0 && (
        <div class="banner banner--success" role="status">
          <span class="banner__text">
            {trashNoticeText(trashNotice, settings?.preferences.deleteTrashedAfterDays)} It is recorded in History.
          </span>
          <button type="button" class="link" onClick={store.dismissTrashNotice}>
            Dismiss
          </button>
        </div>
      )}
    </>
  );
}
