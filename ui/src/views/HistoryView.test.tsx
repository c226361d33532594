import { cleanup, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { record, settings } from '../test/fixtures';
import { renderPage } from '../test/render';
import type { ReclaimRecord } from '../types';
import { HistoryView } from './HistoryView';

afterEach(cleanup);

const NOW = 1_750_000_000_000;
const HOUR = 3_600_000;

function renderHistory(history: ReclaimRecord[]) {
  return renderPage(<HistoryView now={NOW} />, { initial: { history, settings: settings() } });
}

describe('History view', () => {
  it('shows the empty state without records', () => {
    renderHistory([]);
    expect(screen.getByRole('heading').textContent).toBe('No reclaims yet');
    expect(
      screen.getByText('When you move items to Trash with Quillbay, a record of each operation appears here.'),
    ).toBeTruthy();
  });

  it('totals the successful records across distinct operations', () => {
    const first = NOW - 2 * HOUR;
    const second = NOW - 26 * HOUR;
    const { container } = renderHistory([
      record({ timestampMs: first, sizeBytes: 1_000_000 }),
      record({ timestampMs: first, sizeBytes: 500_000 }),
      record({ timestampMs: first, sizeBytes: 9_000_000, success: false, error: 'Could not move to Trash: busy' }),
      record({ timestampMs: second, sizeBytes: 250_000 }),
      record({ timestampMs: second, sizeBytes: 250_000 }),
    ]);
    expect(container.querySelector('.headline__label')?.textContent).toBe('Reclaimed with Quillbay');
    expect(container.querySelector('.big-figure')?.textContent).toBe('2.0 MB');
    expect(container.querySelector('.headline__across')?.textContent).toBe('across 2 operations');
    expect(
      screen.getByText('Items stay in Trash until you empty it, so recent entries can still be recovered manually.'),
    ).toBeTruthy();
    // A failed record still shows its size.
    const sizes = [...container.querySelectorAll('.history-row__bytes')].map((e) => e.textContent);
    expect(sizes).toEqual(['1.0 MB', '500 KB', '9.0 MB', '250 KB', '250 KB']);
  });

  it('counts a single operation in the singular, failed records included', () => {
    const { container } = renderHistory([record({ success: false })]);
    expect(container.querySelector('.headline__across')?.textContent).toBe('across 1 operation');
    expect(container.querySelector('.big-figure')?.textContent).toBe('0 B');
  });

  it.each<[Partial<ReclaimRecord>, string, string]>([
    [{ category: 'nodeModules', timestampMs: NOW - 90_000 }, 'node_modules · 2 minutes ago', 'Succeeded'],
    [{ category: 'xcodeDerivedData', timestampMs: NOW - 3 * HOUR }, 'DerivedData · 3 hours ago', 'Succeeded'],
    [
      {
        category: 'xcodeArchives',
        timestampMs: NOW - 2 * HOUR,
        success: false,
        error: 'The item changed since the scan.',
      },
      'Archive · 2 hours ago · The item changed since the scan.',
      'Failed',
    ],
    [{ category: 'docker', timestampMs: NOW }, 'Docker · Just now · deleted for good', 'Succeeded'],
    [
      { category: 'docker', timestampMs: NOW, success: false, error: 'In use by 1 container.' },
      'Docker · Just now · In use by 1 container.',
      'Failed',
    ],
    [{ category: 'buildOutput', timestampMs: NOW }, 'Build output · Just now', 'Succeeded'],
    [{ category: 'toolCache', timestampMs: NOW }, 'Tool cache · Just now', 'Succeeded'],
    [{ category: 'somethingNew', timestampMs: NOW }, 'somethingNew · Just now', 'Succeeded'],
  ])('writes the row of %o', (overrides, meta, mark) => {
    const { container } = renderHistory([record({ path: '/home/ann/dev/app/node_modules', ...overrides })]);
    expect(container.querySelector('.history-row__meta')?.textContent).toBe(meta);
    expect(container.querySelector('.history-row__path')?.textContent).toBe('~/dev/app/node_modules');
    const statusMark = screen.getByRole('img');
    expect(statusMark.getAttribute('aria-label')).toBe(mark);
    expect(statusMark.textContent).toBe(mark === 'Failed' ? '✕' : '✓');
  });

  it('keeps the order in which the command returned the records', () => {
    const { container } = renderHistory([
      record({ path: '/b', timestampMs: NOW - 5 * HOUR }),
      record({ path: '/a', timestampMs: NOW - HOUR }),
    ]);
    const paths = [...container.querySelectorAll('.history-row__path')].map((e) => e.textContent);
    expect(paths).toEqual(['/b', '/a']);
  });
});
