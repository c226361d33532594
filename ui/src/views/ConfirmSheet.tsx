import { useEffect, useRef, useState } from 'preact/hooks';
import { countOf, formatBytes, formatCount, listNames, plural, truncateMiddle } from '../format';
import { isRecentlyUsed } from '../state/selection';
import type { ScanItem } from '../types';
import { useShortenHome, useStore } from './context';
import { gatheredFolders } from './kinds';
import { sumSizes } from './selectors';
import { Sheet } from './Sheet';

const HEADING_ID = 'confirm-sheet-heading';

function facts(items: readonly ScanItem[], deleted: readonly ScanItem[]): string[] {
  const safeCount = items.filter((item) => item.safety === 'safeToRegenerate').length;
  const lines: string[] = [];
  if (deleted.length === 0) {
    lines.push('Everything goes to Trash — restore any item from there at any time.');
  } else if (items.length === 0) {
    lines.push('Docker deletes these for good — they do not go to Trash and cannot be put back.');
  } else {
    lines.push(
      `Docker deletes ${countOf(deleted.length, 'Docker item', 'Docker items')} for good — they do not go to Trash and cannot be put back.`,
      'Everything else goes to Trash — restore any item from there at any time.',
    );
  }
  if (safeCount > 0) {
    lines.push(
      safeCount === items.length
        ? deleted.length === 0
          ? 'All selected items are recreated automatically the next time you build or install.'
          : 'All the folders going to Trash are recreated automatically the next time you build or install.'
        : `${formatCount(safeCount)} of these items are recreated automatically the next time you build or install.`,
    );
  }
  if (items.some((item) => item.category === 'xcodeDerivedData')) {
    lines.push('If Xcode is building right now, let it finish first.');
  }
  if (items.some((item) => item.category === 'nodeModules')) {
    lines.push('Make sure no package install is running in the affected projects.');
  }
  return lines;
}

/** The warning about items used in the last week, naming them (the first few when there are many). */
export function recentUseWarning(recent: readonly ScanItem[]): string {
  const names = listNames(recent.map((item) => item.name));
  if (recent.length === 1) return `${names} was used in the last week.`;
  return `${formatCount(recent.length)} of these were used in the last week: ${names}.`;
}

function RecentUseWarning({ recent, busy }: { recent: readonly ScanItem[]; busy: boolean }) {
  const store = useStore();
  return (
    <div class="sheet__warning-box" role="alert">
      <span class="sheet__warning-mark" aria-hidden="true">
        ⚠
      </span>
      <span class="sheet__warning-text">{recentUseWarning(recent)}</span>
      <button
        type="button"
        class="link"
        disabled={busy}
        onClick={() => store.removeFromSelection(recent.map((item) => item.id))}
      >
        {plural(recent.length, 'Leave it out', 'Leave these out')}
      </button>
    </div>
  );
}

function heading(items: readonly ScanItem[], deleted: readonly ScanItem[]): string {
  const bytes = formatBytes(sumSizes([...items, ...deleted]));
  if (deleted.length === 0) return `Move ${countOf(items.length, 'item', 'items')} (up to ${bytes}) to Trash?`;
  const forGood = countOf(deleted.length, 'Docker item', 'Docker items');
  if (items.length === 0) return `Delete ${forGood} (up to ${bytes}) for good?`;
  return `Move ${countOf(items.length, 'item', 'items')} to Trash and delete ${forGood} for good (up to ${bytes})?`;
}

function buttonText(items: readonly ScanItem[], deleted: readonly ScanItem[], busy: boolean): string {
  if (deleted.length === 0) return busy ? 'Moving to Trash…' : 'Move to Trash';
  if (items.length === 0) return busy ? 'Deleting…' : 'Delete for Good';
  return busy ? 'Working…' : 'Move to Trash and Delete';
}

function SheetItems({ items, shorten }: { items: readonly ScanItem[]; shorten: (path: string) => string }) {
  return (
    <>
      {items.map((item) => (
        <li key={item.id} class="sheet__item">
          <div class="sheet__item-text">
            <div class="sheet__item-name">{item.name}</div>
            <code class="sheet__item-path" title={item.path}>
              {truncateMiddle(shorten(item.path))}
              {gatheredFolders(item) != null && ` · ${gatheredFolders(item)}`}
            </code>
          </div>
          <span class="sheet__item-bytes">{formatBytes(item.sizeBytes)}</span>
        </li>
      ))}
    </>
  );
}

/** The last word before anything is moved to the Trash. */
export function ConfirmSheet({
  items,
  onClose,
  now = Date.now(),
}: {
  items: readonly ScanItem[];
  onClose: () => void;
  now?: number;
}) {
  const store = useStore();
  const shorten = useShortenHome();
  const [busy, setBusy] = useState(false);
  // Docker's objects are deleted, not moved: they are listed apart.
  const trashed = items.filter((item) => item.category !== 'docker');
  const deleted = items.filter((item) => item.category === 'docker');
  const recent = items.filter((item) => isRecentlyUsed(item, now));
  const mounted = useRef(true);

  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  async function moveToTrash(): Promise<void> {
    setBusy(true);
    const outcome = await store.reclaim(items.map((item) => item.id));
    if (!mounted.current) return;
    setBusy(false);
    if (outcome?.records.some((record) => record.success)) onClose();
  }

  return (
    <Sheet headingId={HEADING_ID} heading={heading(trashed, deleted)} busy={busy} onClose={onClose}>
      {recent.length > 0 && <RecentUseWarning recent={recent} busy={busy} />}
      <ul class="sheet__facts">
        {facts(trashed, deleted).map((line) => (
          <li key={line}>
            <span class="sheet__tick" aria-hidden="true">
              ✓
            </span>
            <span>{line}</span>
          </li>
        ))}
      </ul>
      <ul class="sheet__items">
        <SheetItems items={trashed} shorten={shorten} />
      </ul>
      {deleted.length > 0 && (
        <>
          <h3 class="sheet__subheading">Docker — deleted for good</h3>
          <ul class="sheet__items" aria-label="Docker items deleted for good">
            <SheetItems items={deleted} shorten={(path) => path} />
          </ul>
        </>
      )}
      <footer class="sheet__footer">
        <span class="sheet__note">
          Measured size may overcount shared files; exclusive space is reported after cleanup
        </span>
        <div class="sheet__buttons">
          <button type="button" class="button" disabled={busy} onClick={onClose}>
            Cancel
          </button>
          <button type="button" class="button button--primary" disabled={busy} onClick={() => void moveToTrash()}>
            {buttonText(trashed, deleted, busy)}
          </button>
        </div>
      </footer>
    </Sheet>
  );
}
