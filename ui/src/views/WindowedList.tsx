import type { ComponentChild } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

/** Rows drawn beyond each edge of the box, so that a quick scroll shows no gap. */
const OVERSCAN_PX = 400;

interface WindowedListProps<T> {
  items: readonly T[];
  keyOf: (item: T) => string;
  /** Draws one row as an `<li>`; `index` and `count` are for aria-posinset and aria-setsize. */
  renderRow: (item: T, index: number, count: number) => ComponentChild;
  /** The height of a row not yet drawn; drawn rows are measured. */
  estimatedRowHeight: number;
  /** The box's height when the layout gives none (before layout, and in tests). */
  fallbackHeight: number;
  class?: string;
  listClass?: string;
}

interface PendingFocus {
  index: number;
  /** The data-row-control value of the control to focus in that row. */
  control: string;
}

/** Where row `index` starts; `offsets` has one more entry than there are rows, the last being the total. */
const top = (offsets: readonly number[], index: number): number => offsets[index] ?? 0;

/** The first index whose row ends below `offset`. */
function rowAt(offsets: readonly number[], offset: number): number {
  let low = 0;
  let high = offsets.length - 2;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (top(offsets, middle + 1) <= offset) low = middle + 1;
    else high = middle;
  }
  return Math.max(0, low);
}

/**
 * A list in a scrolling box that puts in the document only the rows in view
 * (and a margin around them), however many there are. Rows may differ in
 * height: each drawn row is measured, the others are estimated. ArrowUp and
 * ArrowDown on a control marked data-row-control move focus to the same
 * control of the row above or below, drawing it first when needed.
 */
export function WindowedList<T>({
  items,
  keyOf,
  renderRow,
  estimatedRowHeight,
  fallbackHeight,
  class: className,
  listClass,
}: WindowedListProps<T>) {
  const box = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const heights = useRef(new Map<string, number>());
  const pendingFocus = useRef<PendingFocus | null>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [, setMeasured] = useState(0);

  const offsets = [0];
  let total = 0;
  for (const item of items) {
    total += heights.current.get(keyOf(item)) ?? estimatedRowHeight;
    offsets.push(total);
  }
  const viewHeight = box.current?.clientHeight || fallbackHeight;
  const first = items.length === 0 ? 0 : rowAt(offsets, Math.max(0, scrollTop - OVERSCAN_PX));
  const last =
    items.length === 0 ? 0 : Math.min(items.length, rowAt(offsets, scrollTop + viewHeight + OVERSCAN_PX) + 1);

  // Measure the drawn rows; a changed height draws the list again. It runs
  // after every render on purpose and settles once no height changes.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    const rows = [...(list.current?.children ?? [])] as HTMLElement[];
    let changed = false;
    for (const [i, row] of rows.entries()) {
      const item = items[first + i];
      if (item === undefined) continue;
      const height = row.offsetHeight;
      const key = keyOf(item);
      if (height > 0 && heights.current.get(key) !== height) {
        heights.current.set(key, height);
        changed = true;
      }
    }
    if (changed) setMeasured((n) => n + 1);

    const focus = pendingFocus.current;
    if (focus && focus.index >= first && focus.index < last) {
      pendingFocus.current = null;
      const row = list.current?.children[focus.index - first] as HTMLElement | undefined;
      const control = row?.querySelector<HTMLElement>(`[data-row-control="${focus.control}"]`);
      control?.focus();
      control?.scrollIntoView?.({ block: 'nearest' });
    }
  });

  function onKeyDown(event: KeyboardEvent): void {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    const target = event.target as HTMLElement;
    const control = target.getAttribute('data-row-control');
    const row = target.closest('li');
    const rows = list.current;
    if (control === null || row === null || rows === null || row.parentElement !== rows) return;
    const index = first + [...rows.children].indexOf(row);
    const next = index + (event.key === 'ArrowDown' ? 1 : -1);
    if (next < 0 || next >= items.length) return;
    event.preventDefault();
    pendingFocus.current = { index: next, control };
    const scroller = box.current;
    const [start, end] = [top(offsets, next), top(offsets, next + 1)];
    if (scroller && (start < scroller.scrollTop || end > scroller.scrollTop + viewHeight)) {
      scroller.scrollTop = event.key === 'ArrowDown' ? end - viewHeight : start;
      setScrollTop(scroller.scrollTop);
    }
    setMeasured((n) => n + 1);
  }

  return (
    <div class={className} ref={box} onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}>
      <ul
        ref={list}
        class={listClass}
        onKeyDown={onKeyDown}
        style={{ paddingTop: `${top(offsets, first)}px`, paddingBottom: `${total - top(offsets, last)}px` }}
      >
        {items.slice(first, last).map((item, i) => renderRow(item, first + i, items.length))}
      </ul>
    </div>
  );
}
