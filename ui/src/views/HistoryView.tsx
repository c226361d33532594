import { useEffect } from 'preact/hooks';
import { countOf, formatBytes, formatRelative, truncateMiddle } from '../format';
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
  if (record.error != null) meta.push(record.error);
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
        <div class="history-row__meta">{meta.join(' · ')}</div>
      </div>
      <span class="history-row__bytes">{formatBytes(record.sizeBytes)}</span>
      <DeleteForGoodButton record={record} />
      <PutBackButton record={record} />
    </li>
  );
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
  const moved = sumSizes(history.filter((record) => record.success));
  const operations = new Set(history.map((record) => record.timestampMs)).size;
  return (
    <>
      <section class="headline headline--history">
        <div class="headline__figures">
          <h1 class="headline__label">Reclaimed with Quillbay</h1>
          <div class="headline__total">
            <span class="big-figure">{formatBytes(moved)}</span>
            <span class="headline__across">{`across ${countOf(operations, 'operation', 'operations')}`}</span>
          </div>
          <div class="headline__hint headline__hint--history">
            Items stay in Trash until you empty it, so recent entries can still be recovered manually.
          </div>
        </div>
        <div class="headline__action">
          <FreeAllButton />
        </div>
      </section>
      <ul class="panel history-list">
        {history.map((record, index) => (
          <HistoryRow key={`${record.timestampMs}:${record.itemId}:${index}`} record={record} now={now} />
        ))}
      </ul>
    </>
  );
}
