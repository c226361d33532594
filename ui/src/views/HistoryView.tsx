import { useEffect } from 'preact/hooks';
import { countOf, formatBytes, formatRelative, shortReason, truncateMiddle } from '../format';
import type { ReclaimRecord } from '../types';
import { usePageState, useShortenHome, useStore } from './context';
import { DeleteForGoodButton, deletedWhen, FreeAllButton } from './FreeSpace';
import { PutBackButton, putBackWhen } from './PutBack';
import { sumSizes } from './selectors';

const CATEGORY_NAMES: Record<string, string> = {
  nodeModules: 'node_modules',
  xcodeDerivedData: 'DerivedData',
  xcodeArchives: 'Archive',
  docker: 'Docker',
  buildOutput: 'Build output',
  toolCache: 'Tool cache',
};

export function historyCategoryName(category: string): string {
  return Object.hasOwn(CATEGORY_NAMES, category) ? (CATEGORY_NAMES[category] as string) : category;
}

function HistoryRow({ record, now }: { record: ReclaimRecord; now: number }) {
  const shorten = useShortenHome();
  const meta = [historyCategoryName(record.category), formatRelative(record.timestampMs, now)];
  if (record.category === 'docker' && record.success) meta.push('deleted for good');
  if (record.error != null) meta.push(shortReason(record.error));
  if (record.restoredAtMs != null) meta.push(putBackWhen(record.restoredAtMs, now));
  if (record.deletedAtMs != null) meta.push(deletedWhen(record.deletedAtMs, now));
  return (
    <li class="history-row">
      {record.success ? (
        <span class="status-mark status-mark--success" role="img" aria-label="Succeeded">
          ✓
        </span>
      ) : (
        <span class="status-mark status-mark--failed" role="img" aria-label="Failed">
          ✕
        </span>
      )}
      <div class="history-row__text">
        <code class="history-row__path" title={record.path}>
          {truncateMiddle(shorten(record.path))}
        </code>
        <div class="history-row__meta" title={record.error ?? undefined}>
          {meta.join(' · ')}
        </div>
      </div>
      <span class="history-row__bytes">{formatBytes(record.sizeBytes)}</span>
      <DeleteForGoodButton record={record} />
      <PutBackButton record={record} />
    </li>
  );
}

/** The records in operations as the command gave them (newest first); inside one, largest first. */
export function historyOrder(history: readonly ReclaimRecord[]): ReclaimRecord[] {
  const operations = new Map<number, ReclaimRecord[]>();
  for (const record of history) {
    const members = operations.get(record.timestampMs);
    if (members) members.push(record);
    else operations.set(record.timestampMs, [record]);
  }
  // Array.prototype.sort is stable: equal sizes keep the command's order.
  return [...operations.values()].flatMap((members) => members.sort((a, b) => b.sizeBytes - a.sizeBytes));
}

/** What History's headline counts: what is still reclaimed, and what was put back or deleted for good apart. */
export interface HistoryTotals {
  reclaimedBytes: number;
  operations: number;
  putBack: { count: number; bytes: number };
  deleted: { count: number; bytes: number };
}

export function historyTotals(history: readonly ReclaimRecord[]): HistoryTotals {
  const moved = history.filter((record) => record.success);
  const kept = moved.filter((record) => record.restoredAtMs == null);
  const putBack = moved.filter((record) => record.restoredAtMs != null);
  const deleted = kept.filter((record) => record.deletedAtMs != null || record.category === 'docker');
  return {
    reclaimedBytes: sumSizes(kept),
    operations: new Set(kept.map((record) => record.timestampMs)).size,
    putBack: { count: putBack.length, bytes: sumSizes(putBack) },
    deleted: { count: deleted.length, bytes: sumSizes(deleted) },
  };
}

/** The line under History's figure: what was put back and what of the figure is gone for good. */
export function historyApartText(totals: HistoryTotals): string | undefined {
  const parts: string[] = [];
  if (totals.deleted.count > 0) {
    parts.push(
      `${formatBytes(totals.deleted.bytes)} of it deleted for good (${countOf(totals.deleted.count, 'item', 'items')})`,
    );
  }
  if (totals.putBack.count > 0) {
    parts.push(
      `${formatBytes(totals.putBack.bytes)} put back (${countOf(totals.putBack.count, 'item', 'items')}), not counted`,
    );
  }
  return parts.length > 0 ? parts.join(' · ') : undefined;
}

export function HistoryView({ now }: { now: number }) {
  const { history } = usePageState();
  const store = useStore();
  // One look at the Trash each time the view opens, for the rows' "Put back".
  useEffect(() => void store.checkTrash(), [store]);
  if (history.length === 0) {
    return (
      <section class="centred-screen">
        <h1 class="centred-screen__heading">No reclaims yet</h1>
        <p class="centred-screen__text">
          When you move items to Trash with Quillbay, a record of each operation appears here.
        </p>
      </section>
    );
  }
  const totals = historyTotals(history);
  const apart = historyApartText(totals);
  return (
    <>
      <section class="headline headline--history">
        <div class="headline__figures">
          <h1 class="headline__label">Reclaimed with Quillbay</h1>
          <div class="headline__total">
            <span class="big-figure">{formatBytes(totals.reclaimedBytes)}</span>
            <span class="headline__across">
              {totals.operations > 0
                ? `across ${countOf(totals.operations, 'operation', 'operations')}`
                : 'nothing is reclaimed now'}
            </span>
          </div>
          {apart !== undefined && <div class="headline__apart">{apart}</div>}
          <div class="headline__hint headline__hint--history">
            Items stay in Trash until you empty it, so recent entries can still be recovered manually.
          </div>
        </div>
        <div class="headline__action">
          <FreeAllButton />
        </div>
      </section>
      <ul class="panel history-list">
        {historyOrder(history).map((record, index) => (
          <HistoryRow key={`${record.timestampMs}:${record.itemId}:${index}`} record={record} now={now} />
        ))}
      </ul>
    </>
  );
}
