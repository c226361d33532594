import { act, cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { settled } from '../test/fakeBridge';
import { completed, item, settings } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import type { PageState } from '../state/store';
import { SettingsView } from './SettingsView';
import { StorageView } from './StorageView';

afterEach(cleanup);

const NOW = 1_750_000_000_000;

function renderStorage(initial: Partial<PageState>) {
  return renderPage(<StorageView now={NOW} navigate={vi.fn()} openConfirmation={vi.fn()} />, {
    initial,
    bridge: quietBridge(),
  });
}

const cardTitles = () => [...document.querySelectorAll('.card__title')].map((node) => node.textContent);
const region = (title: string) => screen.getByRole('region', { name: title });

describe('cards of build outputs and tool caches', () => {
  const rust = item({
    name: 'rusty',
    category: 'buildOutput',
    kind: 'cargo',
    path: '/Volumes/Work/rusty/target',
    projectPath: '/Volumes/Work/rusty',
    sizeBytes: 9000,
  });
  const venv = item({
    name: 'tool',
    category: 'buildOutput',
    kind: 'python-venv',
    path: '/Volumes/Work/tool/.venv',
    projectPath: '/Volumes/Work/tool',
    safety: 'reviewRecommended',
    sizeBytes: 4000,
  });
  const pip = item({
    name: 'pip cache',
    category: 'toolCache',
    kind: 'pip-cache',
    path: '/Volumes/Work/.cache/pip',
    projectPath: null,
    safety: 'reviewRecommended',
    sizeBytes: 2000,
  });
  const modules = item({ name: 'web', sizeBytes: 1000 });

  it('shows one card per kind with items, after the existing cards, and none for kinds without', () => {
    renderStorage({ results: completed([pip, modules, venv, rust]), settings: settings({ scanRoots: ['/w'] }) });
    expect(cardTitles()).toEqual(['JavaScript projects', 'Rust builds', 'Python environments', 'Package caches: pip']);
    expect(screen.queryByRole('region', { name: 'Gradle builds' })).toBeNull();
    expect(region('Rust builds').querySelector('.card__subtitle')?.textContent).toBe(
      'target folders — rebuilt by cargo build · 1 item',
    );
  });

  it('names the project and the folder of a build output, and only the place of a cache', () => {
    renderStorage({ results: completed([rust, venv, pip]), settings: settings({ scanRoots: ['/w'] }) });
    const context = (title: string) => region(title).querySelector('.item__context')?.textContent;
    expect(region('Rust builds').querySelector('.item__name')?.textContent).toBe('rusty');
    expect(context('Rust builds')).toBe('/Volumes/Work/rusty · target');
    expect(context('Python environments')).toBe('/Volumes/Work/tool · .venv');
    expect(context('Package caches: pip')).toBe('/Volumes/Work/.cache/pip');
  });

  it("says how many folders an item of a project's bytecode moves, and that the project stays", () => {
    const bytecode = item({
      name: 'app',
      category: 'buildOutput',
      kind: 'python-bytecode',
      path: '/Volumes/Work/app',
      projectPath: '/Volumes/Work/app',
      sizeBytes: 300,
      parts: [
        { path: '/Volumes/Work/app/pkg/__pycache__', sizeBytes: 200 },
        { path: '/Volumes/Work/app/tests/__pycache__', sizeBytes: 100 },
      ],
    });
    renderStorage({ results: completed([bytecode, rust]), settings: settings({ scanRoots: ['/w'] }) });
    const card = region('Python bytecode');
    expect(card.querySelector('.item__context')?.textContent).toBe('/Volumes/Work/app · 2 __pycache__ folders');
    expect(region('Rust builds').querySelector('.item__context')?.textContent).toBe('/Volumes/Work/rusty · target');
    fireEvent.click(card.querySelector('.item__summary') ?? card);
    expect(card.querySelector('.item__details')?.textContent).toContain(
      "Moves the 2 __pycache__ folders inside this project; the project's own files stay.",
    );
  });

  it('gives an unknown kind a card of its own rather than hiding its items', () => {
    const future = item({ category: 'buildOutput', kind: 'future-kind', sizeBytes: 10 });
    renderStorage({ results: completed([future]), settings: settings({ scanRoots: ['/w'] }) });
    expect(cardTitles()).toEqual(['future-kind']);
  });
});

describe('what to look for', () => {
  it('shows every group on by default and stores a group turned off with the theme kept', async () => {
    const bridge = quietBridge().on('set_preferences', () => null);
    renderPage(<SettingsView navigate={vi.fn()} />, {
      initial: { settings: settings({ preferences: { theme: 'dark' } }) },
      bridge,
    });
    const rust = screen.getByRole<HTMLInputElement>('checkbox', { name: 'Rust' });
    expect(rust.checked).toBe(true);
    fireEvent.click(rust);
    await settled();
    expect(screen.getByRole<HTMLInputElement>('checkbox', { name: 'Rust' }).checked).toBe(false);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Go' }));
    await settled();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Rust' }));
    await settled();
    // The last group turned on again is sent as an empty list: the core keeps
    // a member left out.
    fireEvent.click(screen.getByRole('checkbox', { name: 'Go' }));
    await settled();
    expect(bridge.callsOf('set_preferences')).toEqual([
      { preferences: { theme: 'dark', disabledKindGroups: ['rust'] } },
      { preferences: { theme: 'dark', disabledKindGroups: ['rust', 'go'] } },
      { preferences: { theme: 'dark', disabledKindGroups: ['go'] } },
      { preferences: { theme: 'dark', disabledKindGroups: [] } },
    ]);
  });

  it('keeps the turned-off groups when the theme changes', async () => {
    const bridge = quietBridge().on('set_preferences', () => null);
    renderPage(<SettingsView navigate={vi.fn()} />, {
      initial: { settings: settings({ preferences: { theme: 'system', disabledKindGroups: ['ide'] } }) },
      bridge,
    });
    expect(screen.getByRole<HTMLInputElement>('checkbox', { name: 'IDE caches' }).checked).toBe(false);
    fireEvent.click(screen.getByRole('radio', { name: 'Light' }));
    await settled();
    expect(bridge.callsOf('set_preferences')).toEqual([
      { preferences: { theme: 'light', disabledKindGroups: ['ide'] } },
    ]);
  });

  it('names under each group the cache folders it looks at, turned off or not', async () => {
    const bridge = quietBridge().on('get_cache_places', () => [
      { group: 'js', path: '/home/ann/.npm/_cacache' },
      { group: 'python', path: '/home/ann/.cache/pip' },
      { group: 'python', path: '/fast/uv' },
    ]);
    renderPage(<SettingsView navigate={vi.fn()} />, {
      initial: {
        settings: settings({
          homeFolder: '/home/ann',
          preferences: { theme: 'system', disabledKindGroups: ['python'] },
        }),
      },
      bridge,
    });
    await act(settled);
    const placesOf = (label: string) =>
      screen.getByRole('checkbox', { name: label }).closest('li')?.querySelector('.kind-groups__places')?.textContent;
    expect(placesOf('JavaScript build caches and package caches')).toBe('~/.npm/_cacache');
    expect(placesOf('Python')).toBe('~/.cache/pip, /fast/uv');
    expect(placesOf('Rust')).toBeUndefined();
    expect(screen.getByText(/^Besides node_modules/).textContent).toContain(
      'It only looks: nothing is moved unless you select it and confirm.',
    );
  });

  it('puts the groups back when the core refuses', async () => {
    const bridge = quietBridge().on('set_preferences', () => Promise.reject('The data file could not be saved.'));
    renderPage(<SettingsView navigate={vi.fn()} />, { initial: { settings: settings() }, bridge });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Go' }));
    await settled();
    expect(screen.getByRole<HTMLInputElement>('checkbox', { name: 'Go' }).checked).toBe(true);
  });
});
