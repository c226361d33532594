import { act, cleanup, fireEvent, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, settled } from '../test/fakeBridge';
import { platformWords, type PlatformWords } from '../platform';
import { completed, settings } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import type { PageState } from '../state/store';
import { Frame } from './Frame';
import { SettingsView } from './SettingsView';

afterEach(cleanup);

const HOME_NOTICE =
  'Your home folder is listed as a scan root. That works, but scans will be slower — a more specific folder like ~/Projects is usually faster.';

function renderSettings(initial: Partial<PageState>, bridge = quietBridge(), words?: PlatformWords) {
  const navigate = vi.fn();
  const page = renderPage(<SettingsView navigate={navigate} />, { initial, bridge, words });
  return { ...page, navigate };
}

const panel = (heading: string) => screen.getByRole('heading', { name: heading }).closest('section') as HTMLElement;

describe('project folders', () => {
  it('shows the empty text and no Scan now while settings are not loaded', () => {
    renderSettings({});
    expect(
      screen.getByText('No folders yet. Add the place where your code lives, for example ~/Projects or ~/src.'),
    ).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Scan now' })).toBeNull();
    expect(
      screen.getByText(
        "Quillbay only scans folders you choose here, plus the standard locations of Xcode and of your tools' caches (listed under “What to look for”). Never your whole disk.",
      ),
    ).toBeTruthy();
  });

  it.each([
    [['/home/ann'], '/home/ann', ['~'], true],
    [['/home/ann/Projects'], '/home/ann', ['~/Projects'], false],
    [['/Volumes/Work', '/home/ann'], '/home/ann', ['/Volumes/Work', '~'], true],
    [['/home/anna', '/home'], '/home/ann', ['/home/anna', '/home'], false],
    [['/Users/ann'], '/home/ann', ['/Users/ann'], false],
    [['/home/ann'], undefined, ['/home/ann'], false],
  ])('lists %j with home %s as %j; home notice %s', (scanRoots, homeFolder, shown, notice) => {
    renderSettings({ settings: settings({ scanRoots, homeFolder }) });
    const rows = [...panel('Project folders').querySelectorAll('.root-row__path')].map((r) => r.textContent);
    expect(rows).toEqual(shown);
    expect(screen.queryByText(HOME_NOTICE) !== null).toBe(notice);
  });

  it.each<[string, Partial<PageState>, boolean]>([
    ['roots, never scanned, idle', { settings: settings({ scanRoots: ['/w'] }) }, true],
    ['no roots', { settings: settings() }, false],
    ['already scanned', { settings: settings({ scanRoots: ['/w'], lastScanMs: 1 }) }, false],
    ['scanning', { settings: settings({ scanRoots: ['/w'] }), scanning: true }, false],
  ])('offers Scan now: %s → %s', (_case, initial, offered) => {
    renderSettings(initial);
    expect(screen.queryByRole('button', { name: 'Scan now' }) !== null).toBe(offered);
  });

  it('Scan now starts a scan and shows Storage without waiting for the start', async () => {
    const bridge = quietBridge().on('start_scan', () => deferred<number>().promise);
    renderPage(<Frame />, { bridge, initial: { settings: settings({ scanRoots: ['/w'] }) } });
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    fireEvent.click(screen.getByRole('button', { name: 'Scan now' }));
    await act(settled);
    expect(bridge.callsOf('start_scan')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Storage' }).getAttribute('aria-current')).toBe('page');
  });

  it('removes a root as it is stored', async () => {
    const bridge = quietBridge()
      .on('remove_scan_root', () => settings())
      .on('get_scan_results', () => ({ status: 'idle', scanId: 0, items: [], summary: null }));
    renderSettings({ settings: settings({ scanRoots: ['/home/ann/dev'] }) }, bridge);
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    await act(settled);
    expect(bridge.callsOf('remove_scan_root')).toEqual([{ path: '/home/ann/dev' }]);
    expect(screen.queryByRole('button', { name: 'Remove' })).toBeNull();
  });

  it('adds the folder chosen in the picker; a cancelled picker changes nothing', async () => {
    const bridge = quietBridge().on('add_scan_root', ({ path }) => settings({ scanRoots: [String(path)] }));
    const { store } = renderSettings({ settings: settings() }, bridge);
    const add = screen.getByRole('button', { name: 'Add folder…' });

    bridge.pickFolderResult = () => Promise.resolve(null);
    fireEvent.click(add);
    await act(settled);
    expect(bridge.callsOf('add_scan_root')).toEqual([]);
    expect(store.getState().error).toBeUndefined();

    bridge.pickFolderResult = () => Promise.resolve('/home/ann/Projects');
    fireEvent.click(add);
    await act(settled);
    expect(bridge.callsOf('add_scan_root')).toEqual([{ path: '/home/ann/Projects' }]);
    expect(panel('Project folders').querySelector('.root-row__path')?.textContent).toBe('~/Projects');
  });

  it('shows a refused folder in the error banner and keeps the list', async () => {
    const bridge = quietBridge().on('add_scan_root', () => Promise.reject('That folder does not exist.'));
    bridge.pickFolderResult = () => Promise.resolve('/gone');
    renderPage(<Frame />, { bridge, initial: { settings: settings({ scanRoots: ['/w'] }) } });
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    fireEvent.click(screen.getByRole('button', { name: 'Add folder…' }));
    await act(settled);
    expect(within(screen.getByRole('alert')).getByText('That folder does not exist.')).toBeTruthy();
    expect([...document.querySelectorAll('.root-row__path')].map((r) => r.textContent)).toEqual(['/w']);
  });
});

describe('appearance', () => {
  const checked = () =>
    within(screen.getByRole('radiogroup', { name: 'Appearance theme' }))
      .getAllByRole('radio')
      .filter((r) => r.getAttribute('aria-checked') === 'true')
      .map((r) => r.textContent);

  it.each([
    ['light', 'Light'],
    ['dark', 'Dark'],
    ['system', 'System'],
    ['purple', 'System'],
    [undefined, 'System'],
  ])('highlights the choice for the stored theme %s', (theme, label) => {
    renderSettings(theme === undefined ? {} : { settings: settings({ preferences: { theme } }) });
    const radios = within(screen.getByRole('radiogroup', { name: 'Appearance theme' })).getAllByRole('radio');
    expect(radios.map((r) => r.textContent)).toEqual(['System', 'Light', 'Dark']);
    expect(checked()).toEqual([label]);
  });

  it('saves the chosen theme and shows it at once', async () => {
    const bridge = quietBridge().on('set_preferences', () => null);
    renderSettings({ settings: settings() }, bridge);
    fireEvent.click(screen.getByRole('radio', { name: 'Light' }));
    expect(checked()).toEqual(['Light']);
    await act(settled);
    expect(bridge.callsOf('set_preferences')).toEqual([{ preferences: { theme: 'light' } }]);
  });

  it('moves the choice with the arrow keys', async () => {
    const bridge = quietBridge().on('set_preferences', () => null);
    renderSettings({ settings: settings({ preferences: { theme: 'dark' } }) }, bridge);
    fireEvent.keyDown(screen.getByRole('radio', { name: 'Dark' }), { key: 'ArrowRight' });
    expect(checked()).toEqual(['System']);
    expect(document.activeElement?.textContent).toBe('System');
    await act(settled);
  });

  it('shows the footnote', () => {
    renderSettings({});
    expect(
      screen.getByText(
        'Quillbay works entirely on this computer. No accounts, no analytics, nothing uploaded. Cleanups move items to the Trash; nothing is deleted for good unless you ask for it.',
      ),
    ).toBeTruthy();
  });
});

describe('platform words in Settings', () => {
  it.each([
    [
      'linux',
      '/home/ann',
      'No folders yet. Add the place where your code lives, for example ~/Projects or ~/src.',
      HOME_NOTICE,
      'Quillbay works entirely on this computer.',
    ],
    [
      'macos',
      '/Users/ann',
      'No folders yet. Add the place where your code lives, for example ~/Developer or ~/projects.',
      'Your home folder is listed as a scan root. That works, but scans will be slower — a more specific folder like ~/Developer is usually faster.',
      'Quillbay works entirely on this Mac.',
    ],
  ] as const)('%s', (platform, home, empty, notice, footnote) => {
    const words = platformWords(platform);
    renderSettings({ settings: settings({ homeFolder: home }) }, quietBridge(), words);
    expect(screen.getByText(empty)).toBeTruthy();
    expect(document.querySelector('.footnote')?.textContent).toMatch(new RegExp(`^${footnote}`));
    cleanup();
    renderSettings({ settings: settings({ homeFolder: home, scanRoots: [home] }) }, quietBridge(), words);
    expect(screen.getByText(notice)).toBeTruthy();
    expect(document.querySelector('.root-row__path')?.textContent).toBe('~');
  });
});

describe('roots the last scan could not use', () => {
  it('marks each root beside it, and only the roots named', () => {
    const results = completed([]);
    results.summary = {
      ...results.summary!,
      inaccessibleCount: 2,
      unusableRoots: [
        { path: '/home/ann/gone', problem: 'notFound' },
        { path: '/srv/locked', problem: 'cannotRead' },
        { path: '/removed/since', problem: 'notFound' },
      ],
    };
    renderSettings({ settings: settings({ scanRoots: ['/home/ann/gone', '/home/ann/fine', '/srv/locked'] }), results });
    const rows = [...panel('Project folders').querySelectorAll('.root-row')].map((row) => [
      row.querySelector('.root-row__path')?.textContent,
      row.querySelector('.root-row__problem')?.textContent ?? null,
    ]);
    expect(rows).toEqual([
      ['~/gone', 'Not found'],
      ['~/fine', null],
      ['/srv/locked', 'Cannot be read'],
    ]);
  });
});

describe('pre-selection by age', () => {
  it.each<[number | undefined, string]>([
    [undefined, 'any'],
    [30, '30'],
    [45, 'any'],
  ])('stored %s shows %s', (preselectUnusedForDays, shown) => {
    renderSettings({ settings: settings({ preferences: { theme: 'system', preselectUnusedForDays } }) });
    const select = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Pre-select only items unused for' });
    expect(select.value).toBe(shown);
    expect([...select.options].map((o) => o.textContent)).toEqual(['Any age', '7 days', '30 days', '90 days']);
  });

  it('saves the choice with the theme, and Any age clears it', async () => {
    const bridge = quietBridge().on('set_preferences', () => null);
    renderSettings({ settings: settings({ preferences: { theme: 'dark' } }) }, bridge);
    const select = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Pre-select only items unused for' });
    fireEvent.change(select, { target: { value: '90' } });
    await act(settled);
    fireEvent.change(select, { target: { value: 'any' } });
    await act(settled);
    expect(bridge.callsOf('set_preferences')).toEqual([
      { preferences: { theme: 'dark', preselectUnusedForDays: 90 } },
      { preferences: { theme: 'dark', preselectUnusedForDays: null } },
    ]);
  });
});

describe('scanning when the window opens', () => {
  it.each<[boolean | null | undefined, boolean]>([
    [undefined, true],
    [null, true],
    [true, true],
    [false, false],
  ])('stored %s shows the box ticked: %s', (scanOnOpen, ticked) => {
    renderSettings({ settings: settings({ scanRoots: ['/w'], preferences: { theme: 'system', scanOnOpen } }) });
    const box = screen.getByRole<HTMLInputElement>('checkbox', { name: 'Scan these folders when Quillbay opens' });
    expect(box.checked).toBe(ticked);
  });

  it('saves unticking and ticking with the other preferences', async () => {
    const bridge = quietBridge().on('set_preferences', () => null);
    renderSettings({ settings: settings({ preferences: { theme: 'dark', preselectUnusedForDays: 7 } }) }, bridge);
    const box = screen.getByRole<HTMLInputElement>('checkbox', { name: 'Scan these folders when Quillbay opens' });
    fireEvent.click(box);
    await act(settled);
    expect(box.checked).toBe(false);
    fireEvent.click(box);
    await act(settled);
    expect(bridge.callsOf('set_preferences')).toEqual([
      { preferences: { theme: 'dark', preselectUnusedForDays: 7, scanOnOpen: false } },
      { preferences: { theme: 'dark', preselectUnusedForDays: 7, scanOnOpen: true } },
    ]);
  });
});

describe('never suggested', () => {
  it('lists the kept paths, shortened, and takes one off with Suggest again', async () => {
    const bridge = quietBridge().on('set_preferences', () => null);
    renderSettings(
      { settings: settings({ preferences: { theme: 'system', neverSuggest: ['/home/ann/dev/web', '/srv/api'] } }) },
      bridge,
    );
    const list = screen.getByRole('list', { name: 'Never suggested' });
    expect([...list.querySelectorAll('code')].map((c) => c.textContent)).toEqual(['~/dev/web', '/srv/api']);
    fireEvent.click(within(list).getAllByRole('button', { name: 'Suggest again' })[0]!);
    await act(settled);
    expect(bridge.callsOf('set_preferences')).toEqual([
      { preferences: { theme: 'system', neverSuggest: ['/srv/api'] } },
    ]);
    expect(
      [...screen.getByRole('list', { name: 'Never suggested' }).querySelectorAll('code')].map((c) => c.textContent),
    ).toEqual(['/srv/api']);
  });

  it('says how to add one while the list is empty', () => {
    renderSettings({ settings: settings() });
    expect(panel('Never suggested').textContent).toContain('“Never suggest this” in an item’s details');
  });
});
