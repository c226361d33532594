import { useState } from 'preact/hooks';
import { countOf, formatBytes, formatCount, formatRelative, formatRelativeInSentence, truncateMiddle } from '../format';
import { isRecentlyUsed } from '../state/selection';
import type { ScanItem } from '../types';
import { usePageState, useSelected, useShortenHome, useStore, useWords } from './context';
import { folderName, gatheredFolders } from './kinds';
import { memo } from './memo';
import { percentOf, sumSizes, type CategoryCardInfo } from './selectors';
import { WindowedList } from './WindowedList';

const TOP_ROWS = 5;
// A collapsed row, and the most of the card's list shown at once when all its rows are.
const ROW_HEIGHT_PX = 41;
const ALL_ROWS_HEIGHT_PX = 480;

interface CategoryCardProps {
  card: CategoryCardInfo;
  /** The card's items, largest first. */
  items: readonly ScanItem[];
  total: number;
  now: number;
}

export function CardCheckbox({ title, eligible }: { title: string; eligible: readonly ScanItem[] }) {
  const store = useStore();
  const { selection } = usePageState();
  const selectedCount = eligible.filter((item) => selection.has(item.id)).length;
  const all = selectedCount === eligible.length;
  const mixed = selectedCount > 0 && !all;
  const ids = eligible.map((item) => item.id);
  return (
    <input
      type="checkbox"
      class="checkbox"
      aria-label={title}
      aria-checked={mixed ? 'mixed' : all ? 'true' : 'false'}
      checked={all}
      indeterminate={mixed}
      onChange={() => (all ? store.removeFromSelection(ids) : store.addToSelection(ids))}
    />
  );
}

export function CategoryCard({ card, items, total, now }: CategoryCardProps) {
  const [expanded, setExpanded] = useState(false);
  const eligible = items.filter((item) => item.eligible);
  const bytes = sumSizes(items);
  const share = percentOf(bytes, total);
  const hiddenBytes = sumSizes(items.slice(TOP_ROWS));

  return (
    <section class={`card${card.kept ? ' card--kept' : ''}`} aria-label={card.title}>
      <header class="card__header">
        {eligible.length > 0 ? (
          <CardCheckbox title={card.title} eligible={eligible} />
        ) : (
          <span class="checkbox-space" aria-hidden="true" />
        )}
        <div class="card__heading">
          <h2 class="card__title">{card.title}</h2>
          <div class="card__subtitle">{`${card.subtitle} · ${countOf(items.length, 'item', 'items')}`}</div>
        </div>
        {card.kept && <span class="badge badge--danger">Never auto-removed</span>}
        <div class="meter" aria-hidden="true">
          <div class="meter__fill" style={{ width: `${share}%` }} />
        </div>
        <div class="card__bytes">{formatBytes(bytes)}</div>
      </header>
      {expanded ? (
        <WindowedList
          class="card__window"
          listClass="card__rows"
          items={items}
          keyOf={(item) => item.id}
          estimatedRowHeight={ROW_HEIGHT_PX}
          fallbackHeight={ALL_ROWS_HEIGHT_PX}
          renderRow={(item, index, count) => (
            <ItemRow key={item.id} item={item} now={now} posInSet={index + 1} setSize={count} />
          )}
        />
      ) : (
        <ul class="card__rows">
          {items.slice(0, TOP_ROWS).map((item) => (
            <ItemRow key={item.id} item={item} now={now} />
          ))}
        </ul>
      )}
      {items.length > TOP_ROWS && (
        <button type="button" class="card__more" onClick={() => setExpanded(!expanded)}>
          {expanded
            ? 'Show top 5 only'
            : `Show all ${formatCount(items.length)} items · ${formatBytes(hiddenBytes)} more`}
        </button>
      )}
    </section>
  );
}

function lockfileSentence(item: ScanItem): string | undefined {
  if (item.hasLockfile == null) return undefined;
  return item.hasLockfile === true
    ? 'A lockfile is present, so exact dependency versions can be reinstalled.'
    : 'No lockfile was found. Reinstalled versions may differ slightly.';
}

interface ItemRowProps {
  item: ScanItem;
  now: number;
  /** The row's place in a list that draws only some of its rows. */
  posInSet?: number;
  setSize?: number;
}

/** One item; re-renders only when its own props or its own selection change. */
export const ItemRow = memo(function ItemRow({ item, now, posInSet, setSize }: ItemRowProps) {
  const store = useStore();
  const selected = useSelected(item.id);
  const [open, setOpen] = useState(false);
  const shorten = useShortenHome();
  const words = useWords();
  // A build output also says which of its project's folders it is.
  const place = shorten(item.projectPath ?? item.path);
  const gathered = gatheredFolders(item);
  const context = item.category === 'buildOutput' ? `${place} · ${gathered ?? folderName(item.path)}` : place;
  const lockfile = lockfileSentence(item);
  // Docker's objects live inside Docker: there is no folder to show.
  const revealable = item.category !== 'docker';
  const age = formatRelative(item.lastModifiedMs, now);
  const size = formatBytes(item.sizeBytes);

  return (
    <li class={`item${selected ? ' item--selected' : ''}`} aria-posinset={posInSet} aria-setsize={setSize}>
      <div class="item__row">
        {item.eligible ? (
          <input
            type="checkbox"
            class="checkbox"
            aria-label={`Select ${item.name}`}
            data-row-control="select"
            checked={selected}
            onChange={() => store.toggleSelected(item.id)}
          />
        ) : (
          <input
            type="checkbox"
            class="checkbox"
            aria-label={`${item.name} cannot be selected`}
            checked={false}
            disabled
          />
        )}
        <button
          type="button"
          class="item__summary"
          data-row-control="summary"
          aria-expanded={open}
          aria-label={`${item.name}, ${size}, ${age} — ${open ? 'hide' : 'show'} details`}
          title={open ? 'Hide details' : 'Show details'}
          onClick={() => setOpen(!open)}
          onContextMenu={(event) => {
            event.preventDefault();
            if (revealable) void store.reveal(item.id);
          }}
        >
          <span class="item__name">{item.name}</span>
          <span class="item__context" title={context}>
            {truncateMiddle(context)}
          </span>
          {isRecentlyUsed(item, now) && (
            <span class="chip chip--recent">{`Used ${formatRelativeInSentence(item.lastModifiedMs, now)}`}</span>
          )}
          {item.inUseReason != null && <span class="chip chip--in-use">{item.inUseReason}</span>}
          <span class="item__age">{age}</span>
          <span class="item__bytes">{size}</span>
          <span class="item__chevron" aria-hidden="true">
            {open ? '▾' : '▸'}
          </span>
        </button>
      </div>
      {open && (
        <div class="item__details">
          <p>{item.explanation}</p>
          {item.regenerateHint != null && (
            <p>
              <strong>To restore:</strong> {item.regenerateHint}
            </p>
          )}
          {lockfile && <p>{lockfile}</p>}
          {gathered && <p>Moves the {gathered} inside this project; the project's own files stay.</p>}
          {item.accessError != null && <p class="warning-text">Some contents could not be read: {item.accessError}</p>}
          <div class="item__path-line">
            <code class="item__path" title={item.path}>
              {item.path}
            </code>
            {revealable && (
              <button type="button" class="link" onClick={() => void store.reveal(item.id)}>
                {words.revealInFileManager}
              </button>
            )}
          </div>
          {revealable && (
            <div class="item__keep-line">
              <button type="button" class="link" onClick={() => void store.neverSuggest(item.path)}>
                Never suggest this
              </button>
              {item.projectPath != null && (
                <button type="button" class="link" onClick={() => void store.neverSuggest(item.projectPath!)}>
                  Never suggest this project
                </button>
              )}
            </div>
          )}
        </div>
      )}
    </li>
  );
});
