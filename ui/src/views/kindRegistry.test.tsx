// The page shows every kind of the kind table it was built on, from the
// table alone: run as it is on src/generated/kinds.json, and by the kind
// recipe's test (tests/kind_recipe) on a table with one row more.
import { cleanup, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import registry from '../generated/kinds.json';
import { completed, item, settings } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import type { ScanCategory } from '../types';
import { SettingsView } from './SettingsView';
import { StorageView } from './StorageView';

afterEach(cleanup);

const carded = registry.kinds.filter((kind) => kind.category === 'buildOutput' || kind.category === 'toolCache');
const grouped = registry.kinds.filter((kind) => kind.group !== '');

describe('the kind table the page was built on', () => {
  it.each(carded)('shows the card of $kind with its title and line', (kind) => {
    const found = item({ name: 'found', category: kind.category as ScanCategory, kind: kind.kind, sizeBytes: 5 });
    renderPage(<StorageView now={0} navigate={vi.fn()} openConfirmation={vi.fn()} />, {
      initial: { results: completed([found]), settings: settings({ scanRoots: ['/w'] }) },
      bridge: quietBridge(),
    });
    const card = screen.getByRole('region', { name: kind.title });
    expect(card.querySelector('.card__subtitle')?.textContent).toBe(`${kind.subtitle} · 1 item`);
    expect(card.querySelector('.item__name')?.textContent).toBe('found');
  });

  it.each(grouped)('lets Settings turn off the group of $kind', (kind) => {
    renderPage(<SettingsView navigate={vi.fn()} />, { initial: { settings: settings() }, bridge: quietBridge() });
    const label = registry.groups.find((group) => group.id === kind.group)?.label;
    expect(label).toBeDefined();
    expect(screen.getByRole<HTMLInputElement>('checkbox', { name: label }).checked).toBe(true);
  });
});
