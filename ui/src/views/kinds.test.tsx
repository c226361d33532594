import { cleanup, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { completed, item } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import { CATEGORY_CARDS } from './kinds';
import { StorageView } from './StorageView';

// A kind table unlike the shipped one: other texts, and the archive movable
// while node_modules is not. The cards must follow it, so no copy of the
// shipped texts or of which kind is kept can hide in the page.
vi.mock('../generated/kinds.json', async (importOriginal) => {
  const real = (await importOriginal<{ default: typeof import('../generated/kinds.json') }>()).default;
  return {
    default: {
      ...real,
      kinds: real.kinds.map((kind) => ({
        ...kind,
        title: `${kind.kind} title`,
        subtitle: `${kind.kind} subtitle`,
        movable: kind.kind === 'xcode-archive' ? true : kind.kind === 'node' ? false : kind.movable,
      })),
    },
  };
});

afterEach(cleanup);

describe('cards of the first kinds', () => {
  it('take their texts and whether they are kept from the kind table, in the order DerivedData, JavaScript, Archives', () => {
    expect(
      CATEGORY_CARDS.map(({ key, category, title, subtitle, kept }) => [key, category, title, subtitle, kept]),
    ).toEqual([
      ['xcode-derived', 'xcodeDerivedData', 'xcode-derived title', 'xcode-derived subtitle', false],
      ['node', 'nodeModules', 'node title', 'node subtitle', true],
      ['xcode-archive', 'xcodeArchives', 'xcode-archive title', 'xcode-archive subtitle', false],
    ]);
  });

  it('are rendered with the table’s texts, the kept one badged', () => {
    renderPage(<StorageView now={0} navigate={vi.fn()} openConfirmation={vi.fn()} />, {
      bridge: quietBridge(),
      initial: {
        results: completed([
          item({ category: 'nodeModules' }),
          item({ category: 'xcodeArchives', eligible: false, safety: 'highRisk' }),
        ]),
      },
    });
    const titles = [...document.querySelectorAll('.card__title')].map((node) => node.textContent);
    expect(titles).toEqual(['node title', 'xcode-archive title']);
    const node = screen.getByRole('region', { name: 'node title' });
    expect(node.querySelector('.card__subtitle')?.textContent).toBe('node subtitle · 1 item');
    expect(node.classList.contains('card--kept')).toBe(true);
    expect(node.textContent).toContain('Never auto-removed');
    const archive = screen.getByRole('region', { name: 'xcode-archive title' });
    expect(archive.classList.contains('card--kept')).toBe(false);
    expect(archive.textContent).not.toContain('Never auto-removed');
  });
});
