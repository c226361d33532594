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
    expect(sizes).toEqual(['9.0 MB', '1.0 MB', '500 KB', '250 KB', '250 KB']);
  });

  it('counts nothing for a history of failures alone', () => {
    const { container } = renderHistory([record({ success: false })]);
    expect(container.querySelector('.headline__across')?.textContent).toBe('nothing is reclaimed now');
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
      'Archive · 2 hours ago · Changed since the scan',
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
    // The whole reason is there on hover.
    expect(container.querySelector('.history-row__meta')?.getAttribute('title') ?? undefined).toBe(
      overrides.error ?? undefined,
    );
    expect(container.querySelector('.history-row__path')?.textContent).toBe('~/dev/app/node_modules');
    const statusMark = screen.getByRole('img');
    expect(statusMark.getAttribute('aria-label')).toBe(mark);
    expect(statusMark.textContent).toBe(mark === 'Failed' ? '✕' : '✓');
  });

  it('keeps the order of operations the command returned, and lists each one largest first', () => {
    const { container } = renderHistory([
      record({ path: '/b-small', timestampMs: NOW - 5 * HOUR, sizeBytes: 10 }),
      record({ path: '/b-tie-1', timestampMs: NOW - 5 * HOUR, sizeBytes: 500 }),
      record({ path: '/b-large', timestampMs: NOW - 5 * HOUR, sizeBytes: 9000 }),
      record({ path: '/b-tie-2', timestampMs: NOW - 5 * HOUR, sizeBytes: 500 }),
      record({ path: '/a-small', timestampMs: NOW - HOUR, sizeBytes: 1 }),
      record({ path: '/a-large', timestampMs: NOW - HOUR, sizeBytes: 2 }),
    ]);
    const paths = [...container.querySelectorAll('.history-row__path')].map((e) => e.textContent);
    expect(paths).toEqual(['/b-large', '/b-tie-1', '/b-tie-2', '/b-small', '/a-large', '/a-small']);
  });

  it.each<[string, Partial<ReclaimRecord>[], string, string, string | null]>([
    ['all still in the Trash', [{}, {}], '2.0 MB', 'across 1 operation', null],
    [
      'one put back',
      [{ restoredAtMs: NOW }, {}],
      '1.0 MB',
      'across 1 operation',
      '1.0 MB put back (1 item), not counted',
    ],
    [
      'everything put back',
      [{ restoredAtMs: NOW }, { restoredAtMs: NOW }],
      '0 B',
      'nothing is reclaimed now',
      '2.0 MB put back (2 items), not counted',
    ],
    [
      'one deleted for good, one put back, one failed',
      [{ deletedAtMs: NOW }, { restoredAtMs: NOW }, { success: false }],
      '1.0 MB',
      'across 1 operation',
      '1.0 MB of it deleted for good (1 item) · 1.0 MB put back (1 item), not counted',
    ],
    [
      'Docker objects, deleted for good by Docker, in a second operation',
      [{}, { category: 'docker', timestampMs: NOW - HOUR }, { category: 'docker', timestampMs: NOW - HOUR }],
      '3.0 MB',
      'across 2 operations',
      '2.0 MB of it deleted for good (2 items)',
    ],
  ])('counts what is still reclaimed: %s', (_case, overrides, figure, across, apart) => {
    const { container } = renderHistory(overrides.map((o) => record({ timestampMs: NOW, sizeBytes: 1_000_000, ...o })));
    expect(container.querySelector('.big-figure')?.textContent).toBe(figure);
    expect(container.querySelector('.headline__across')?.textContent).toBe(across);
    expect(container.querySelector('.headline__apart')?.textContent ?? null).toBe(apart);
  });
});
