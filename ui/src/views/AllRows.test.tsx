// "Show all" on a card of thousands of items: only the rows in view are in
// the document, scrolling and the arrow keys reach every row, and choosing
// one row renders that row and the totals, not the others.
import { cleanup, fireEvent, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { truncateMiddle } from '../format';
import { completed, item } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import { StorageView } from './StorageView';

// Each item row writes its project's folder through truncateMiddle, and
// nothing else does: the calls tell which rows rendered.
vi.mock('../format', async (original) => {
  const format = await original<typeof import('../format')>();
  return { ...format, truncateMiddle: vi.fn(format.truncateMiddle) };
});

afterEach(cleanup);

const COUNT = 5000;
// Sizes fall with the index, so the card lists them in index order.
const many = Array.from({ length: COUNT }, (_, i) =>
  item({ id: `n${i}`, name: `project-${i}`, sizeBytes: (COUNT - i) * 1000 }),
);

function showAll() {
  renderPage(<StorageView now={0} navigate={vi.fn()} openConfirmation={vi.fn()} />, {
    initial: { results: completed(many) },
    bridge: quietBridge(),
  });
  const js = screen.getByRole('region', { name: 'JavaScript projects' });
  fireEvent.click(within(js).getByRole('button', { name: /^Show all 5,000 items/ }));
  const box = js.querySelector<HTMLElement>('.card__window');
  if (!box) throw new Error('no scrolling box for all rows');
  return { js, box };
}

const rows = (js: HTMLElement) => [...js.querySelectorAll('li')];
const names = (js: HTMLElement) => rows(js).map((row) => row.querySelector('.item__name')?.textContent);

describe('all rows of a card of 5,000 items', () => {
  it('puts only the rows in view in the document, each with its place in the whole list', () => {
    const { js } = showAll();
    const drawn = rows(js);
    expect(drawn.length).toBeGreaterThan(5);
    expect(drawn.length).toBeLessThan(100);
    expect(names(js)[0]).toBe('project-0');
    expect(drawn[0]?.getAttribute('aria-posinset')).toBe('1');
    expect(drawn[0]?.getAttribute('aria-setsize')).toBe(String(COUNT));
    expect(within(js).getByRole('checkbox', { name: 'Select project-0' })).toBeTruthy();
  });

  it('shows the last item once scrolled to the end', () => {
    const { js, box } = showAll();
    fireEvent.scroll(box, { target: { scrollTop: COUNT * 41 } });
    expect(names(js).at(-1)).toBe(`project-${COUNT - 1}`);
    expect(names(js)).not.toContain('project-0');
    expect(rows(js).at(-1)?.getAttribute('aria-posinset')).toBe(String(COUNT));
  });

  it('moves between rows with the arrow keys, past the rows drawn so far', () => {
    const { js } = showAll();
    const summary = within(js).getByRole('button', { name: /^project-0, .* — show details$/ });
    summary.focus();
    fireEvent.keyDown(summary, { key: 'ArrowDown' });
    expect(document.activeElement?.getAttribute('aria-label')).toMatch(/^project-1, .* — show details$/);

    const lastDrawn = rows(js).length - 1;
    const start = within(js).getByRole('checkbox', { name: `Select project-${lastDrawn}` });
    start.focus();
    fireEvent.keyDown(start, { key: 'ArrowDown' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe(`Select project-${lastDrawn + 1}`);
    fireEvent.keyDown(document.activeElement as Element, { key: 'ArrowUp' });
    fireEvent.keyDown(document.activeElement as Element, { key: 'ArrowUp' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe(`Select project-${lastDrawn - 1}`);
  });

  it('re-renders only the chosen row when one check box changes, and the totals follow', () => {
    const { js } = showAll();
    const reclaim = () => screen.getByRole('button', { name: /^(Reclaim|Nothing selected)/ }).textContent;
    expect(reclaim()).toBe('Nothing selected');
    const rowRenders = vi.mocked(truncateMiddle);
    rowRenders.mockClear();
    fireEvent.click(within(js).getByRole('checkbox', { name: 'Select project-3' }));
    expect(rowRenders.mock.calls.map(([folder]) => folder)).toEqual(['/Volumes/Work/project-3']);
    expect(within(js).getByRole('checkbox', { name: 'Select project-3' })).toHaveProperty('checked', true);
    expect(reclaim()).toBe('Reclaim up to 5.0 MB (1 item)…');
  });
});
