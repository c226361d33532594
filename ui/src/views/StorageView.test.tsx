import { act, cleanup, fireEvent, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { settled } from '../test/fakeBridge';
import {
  completed,
  dockerItem,
  dockerListing,
  dockerRunning,
  item,
  outcome,
  progress,
  record,
  settings,
} from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import type { PageState } from '../state/store';
import type { DockerItems, DockerUsage, ScanItem, ScanSummary, UnusableRoot } from '../types';
import registry from '../generated/kinds.json';
import { StorageView } from './StorageView';

afterEach(cleanup);

const NOW = 1_750_000_000_000;

function renderStorage(initial: Partial<PageState>, bridge = quietBridge()) {
  const navigate = vi.fn();
  const openConfirmation = vi.fn();
  const page = renderPage(<StorageView now={NOW} navigate={navigate} openConfirmation={openConfirmation} />, {
    initial,
    bridge,
  });
  return { ...page, navigate, openConfirmation };
}

const text = (element: Element | null) => element?.textContent ?? null;
const card = (title: string) => screen.getByRole('region', { name: title });
const rowNames = (region: HTMLElement) => [...region.querySelectorAll('.item__name')].map((n) => n.textContent);

describe('screens before an inventory', () => {
  it('welcomes a user without project folders, names the cache folders it looks at and leads to Settings', async () => {
    const bridge = quietBridge().on('get_cache_places', () => [
      { group: 'js', path: '/home/ann/.npm/_cacache' },
      { group: 'python', path: '/srv/cache/pip' },
    ]);
    const { navigate } = renderStorage({ settings: settings({ homeFolder: '/home/ann' }) }, bridge);
    expect(screen.getByRole('heading').textContent).toBe('See what your development tools have left behind');
    expect(screen.getByText(/^Choose the folder where your projects live/).textContent).toBe(
      "Choose the folder where your projects live. Quillbay measures their dependency folders and build outputs (JavaScript, Rust, Python, Go, Java, C and C++ and more), your tools' caches, Xcode data and Docker storage — and looks nowhere else. Nothing is moved unless you choose it.",
    );
    await act(settled);
    expect(text(document.querySelector('.cache-places'))).toBe(
      'Tool caches looked at: ~/.npm/_cacache, /srv/cache/pip. Each group can be turned off in Settings under “What to look for”.',
    );
    expect(bridge.callsOf('get_cache_places')).toHaveLength(1);
    fireEvent.click(screen.getByRole('button', { name: 'Choose project folders…' }));
    expect(navigate).toHaveBeenCalledWith('settings');
  });

  it('points to Settings for the cache folders when the application cannot list them', async () => {
    renderStorage(
      {},
      quietBridge().on('get_cache_places', () => Promise.reject('unknown command')),
    );
    await act(settled);
    expect(text(document.querySelector('.cache-places'))).toBe(
      'The tool caches looked at are listed in Settings under “What to look for”, where each group can be turned off.',
    );
  });

  it.each<[string, Partial<PageState>, string[]]>([
    ['without progress or roots', { scanning: true }, ['Scanning …', '0 B', 'found so far · 0 items']],
    [
      'with progress',
      {
        scanning: true,
        settings: settings({ scanRoots: ['/home/ann/dev'] }),
        progress: progress(2, { itemsDiscovered: 1, bytesDiscovered: 1500 }),
      },
      ['Scanning ~/dev', '1.5 KB', 'found so far · 1 item'],
    ],
  ])('shows the scanning screen %s', (_case, initial, lines) => {
    const { container } = renderStorage(initial);
    const screenLines = [...container.querySelectorAll('.scanning-screen > div')].map((d) => d.textContent);
    expect(screenLines.slice(0, 3)).toEqual(lines);
    expect(container.querySelector('.scan-bar')).not.toBeNull();
  });

  it.each<[string, Partial<PageState>, string, string]>([
    [
      'ready with roots',
      { settings: settings({ scanRoots: ['/w'] }) },
      'Ready to measure developer storage',
      'Use Scan in the sidebar to begin.',
    ],
    [
      'a failed scan',
      { results: completed([item()], { status: 'failed' }) },
      'Scan didn’t finish',
      'Use Scan in the sidebar to retry.',
    ],
  ])('shows %s', (_case, initial, heading, note) => {
    renderStorage(initial);
    expect(screen.getByRole('heading').textContent).toBe(heading);
    expect(screen.getByText(note)).toBeTruthy();
  });
});

describe('headline and share bar', () => {
  const safe = (size: number, id?: string) => item({ id, sizeBytes: size, safety: 'safeToRegenerate' });
  const review = (size: number) => item({ sizeBytes: size, safety: 'reviewRecommended', category: 'xcodeDerivedData' });

  it('shows a total of 0 with nothing to reclaim, no share bar and empty meters', () => {
    const { container } = renderStorage({ results: completed([safe(0)]) });
    expect(text(container.querySelector('.headline .big-figure'))).toBe('0 B');
    expect(text(container.querySelector('.headline__line'))).toBe('found · nothing left to reclaim safely');
    expect(container.querySelector('.share-bar')).toBeNull();
    const fills = [...container.querySelectorAll<HTMLElement>('.meter__fill')];
    expect(fills.length).toBeGreaterThan(0);
    fills.forEach((fill) => expect(fill.style.width).toBe('0%'));
  });

  it.each<[string, ScanItem[], Partial<ScanSummary>, Array<[string, string]>]>([
    ['everything safe', [safe(3000)], {}, [['Safe to reclaim', '100']]],
    [
      '30% safe, nothing to review',
      [safe(3000)],
      { totalBytes: 10_000, safeBytes: 3000 },
      [
        ['Safe to reclaim', '30'],
        ['Needs review', '70'],
      ],
    ],
    [
      'a third safe',
      [safe(1000), review(2000)],
      {},
      [
        ['Safe to reclaim', '33'],
        ['Needs review', '67'],
      ],
    ],
    ['nothing safe', [review(2000)], {}, [['Needs review', '100']]],
  ])('splits the share bar: %s', (_case, items, totals, segments) => {
    const results = completed(items);
    const { container } = renderStorage({ results: { ...results, summary: { ...results.summary!, ...totals } } });
    const shown = [...container.querySelectorAll<HTMLElement>('.share-bar__segment')].map((s) => [
      s.title,
      s.style.flexGrow,
    ]);
    expect(shown).toEqual(segments);
  });

  it('writes the legend with the Docker figure only when Docker reports space', async () => {
    const bridge = quietBridge().on('get_docker_usage', () => dockerRunning([2_000_000, 500_000]));
    const { container } = renderStorage({ results: completed([safe(1500), review(2_000_000)]) }, bridge);
    await act(settled);
    const legend = [...container.querySelectorAll('.legend__entry')].map((e) => e.textContent);
    expect(legend).toEqual(['Safe to reclaim · 1.5 KB', 'Keep unless sure · 2.0 MB', 'Docker, informational · 2.5 MB']);
  });

  it('shows a cancelled scan as partial', () => {
    const items = [safe(2000, 'c1')];
    const { container } = renderStorage({ results: completed(items, { status: 'cancelled' }) });
    expect(text(container.querySelector('.headline__label'))).toBe('Partial scan (cancelled)');
    expect(text(container.querySelector('.headline__line'))).toBe(
      'found before cancel · 2.0 KB safe to reclaim — run Scan again for a complete inventory',
    );
    expect(screen.getByRole('button', { name: 'Nothing selected' }).hasAttribute('disabled')).toBe(true);
  });

  it('offers to reclaim the selected eligible items only', () => {
    const a = safe(1000, 'a');
    const b = safe(2000, 'b');
    const locked = item({ id: 'locked', eligible: false, sizeBytes: 9000 });
    const { openConfirmation, container } = renderStorage({
      results: completed([a, b, locked]),
      selection: new Set(['a', 'b', 'locked']),
    });
    expect(text(container.querySelector('.headline__label'))).toBe('Developer storage on this computer');
    const button = screen.getByRole('button', { name: 'Reclaim up to 3.0 KB (2 items)…' });
    fireEvent.click(button);
    expect(openConfirmation).toHaveBeenCalledTimes(1);
    expect(screen.getByText('Moves to Trash — nothing is permanently deleted')).toBeTruthy();
  });
});

describe('category cards', () => {
  const sizes = [500, 7000, 3000, 1000, 6000, 2000, 4000];
  const seven = sizes.map((sizeBytes, i) => item({ id: `n${i}`, name: `p${i}`, sizeBytes }));

  it('shows the top 5 of 7 items and expands to all of them', () => {
    renderStorage({ results: completed(seven) });
    const js = card('JavaScript projects');
    expect(rowNames(js)).toEqual(['p1', 'p4', 'p6', 'p2', 'p5']);
    const more = within(js).getByRole('button', { name: 'Show all 7 items · 1.5 KB more' });
    fireEvent.click(more);
    expect(rowNames(js)).toEqual(['p1', 'p4', 'p6', 'p2', 'p5', 'p3', 'p0']);
    fireEvent.click(within(js).getByRole('button', { name: 'Show top 5 only' }));
    expect(rowNames(js)).toHaveLength(5);
  });

  it('orders the cards and writes their headers', () => {
    const items = [
      item({ category: 'nodeModules', sizeBytes: 1000 }),
      item({ category: 'xcodeArchives', eligible: false, safety: 'highRisk', sizeBytes: 3000 }),
      item({ category: 'xcodeDerivedData', sizeBytes: 6000 }),
      item({ category: 'docker', sizeBytes: 9 }),
    ];
    const { container } = renderStorage({ results: completed(items) });
    const titles = [...container.querySelectorAll('.card__title')].map((t) => t.textContent);
    expect(titles).toEqual(['Xcode DerivedData', 'JavaScript projects', 'Xcode Archives']);
    const archives = card('Xcode Archives');
    expect(text(archives.querySelector('.card__subtitle'))).toBe(
      'Release builds and debug symbols — cannot be regenerated · 1 item',
    );
    expect(within(archives).getByText('Never auto-removed')).toBeTruthy();
    expect((archives.querySelector('.meter__fill') as HTMLElement).style.width).toBe('30%');
    expect(text(archives.querySelector('.card__bytes'))).toBe('3.0 KB');
  });

  it('writes each first kind’s card from the core’s kind table, badging the kind it never moves', () => {
    const categories = ['nodeModules', 'xcodeDerivedData', 'xcodeArchives'] as const;
    renderStorage({ results: completed(categories.map((category) => item({ category }))) });
    for (const category of categories) {
      const kind = registry.kinds.find((row) => row.category === category)!;
      const shown = card(kind.title);
      expect(text(shown.querySelector('.card__subtitle'))).toBe(`${kind.subtitle} · 1 item`);
      expect(within(shown).queryByText('Never auto-removed') !== null).toBe(!kind.movable);
    }
    expect(registry.kinds.find((row) => row.kind === 'xcode-archive')?.movable).toBe(false);
  });

  it('gives a card of ineligible items no check box and disabled rows', () => {
    const archive = item({ name: 'Release 1.2', category: 'xcodeArchives', eligible: false, safety: 'highRisk' });
    renderStorage({ results: completed([archive]) });
    const archives = card('Xcode Archives');
    expect(within(archives).queryByRole('checkbox', { name: 'Xcode Archives' })).toBeNull();
    const box = within(archives).getByRole<HTMLInputElement>('checkbox', { name: 'Release 1.2 cannot be selected' });
    expect(box.disabled).toBe(true);
    expect(box.checked).toBe(false);
  });

  it('shows the mixed state and selects the rest when activated', () => {
    const items = ['a', 'b', 'c'].map((id) => item({ id, name: id }));
    const { store } = renderStorage({ results: completed(items), selection: new Set(['a', 'b']) });
    const box = within(card('JavaScript projects')).getByRole<HTMLInputElement>('checkbox', {
      name: 'JavaScript projects',
    });
    expect(box.getAttribute('aria-checked')).toBe('mixed');
    expect(box.indeterminate).toBe(true);

    fireEvent.click(box);
    expect([...store.getState().selection].sort()).toEqual(['a', 'b', 'c']);
    expect(box.getAttribute('aria-checked')).toBe('true');
    expect(box.indeterminate).toBe(false);
    expect(box.checked).toBe(true);

    fireEvent.click(box);
    expect(store.getState().selection.size).toBe(0);
    expect(box.getAttribute('aria-checked')).toBe('false');
  });

  it('selects and tints a row from its check box', () => {
    const one = item({ id: 'one', name: 'web' });
    const { store } = renderStorage({ results: completed([one]) });
    const box = screen.getByRole('checkbox', { name: 'Select web' });
    fireEvent.click(box);
    expect(store.getState().selection.has('one')).toBe(true);
    expect(box.closest('li')?.classList.contains('item--selected')).toBe(true);
  });

  it('renders a 5,000-item scan with only the top rows of each card', () => {
    const categories = ['nodeModules', 'xcodeDerivedData', 'xcodeArchives'] as const;
    const many = Array.from({ length: 5000 }, (_, i) =>
      item({ id: `m${i}`, sizeBytes: 5000 - i, category: categories[i % 3]!, eligible: i % 3 !== 2 }),
    );
    const { container } = renderStorage({ results: completed(many), selection: new Set(many.map((i) => i.id)) });
    expect(container.querySelectorAll('.item')).toHaveLength(15);
    expect(screen.getByRole('button', { name: /^Reclaim up to .* \(3,334 items\)…$/ })).toBeTruthy();
  });
});

describe('item rows', () => {
  const longProject = `/Volumes/${'a'.repeat(30)}/${'b'.repeat(20)}`; // 60 characters

  it('summarises the item and opens its details', () => {
    const row = item({
      id: 'r',
      name: 'web',
      projectPath: longProject,
      lastModifiedMs: NOW - 2 * 86_400_000,
      sizeBytes: 123_456_789,
      explanation: 'Installed packages for web.',
      regenerateHint: 'npm install',
      hasLockfile: true,
      accessError: 'Permission denied',
    });
    renderStorage({ results: completed([row]) });
    expect(longProject).toHaveLength(60);
    const summary = screen.getByRole('button', { name: 'web, 123 MB, 2 days ago — show details' });
    expect(summary.title).toBe('Show details');
    const context = summary.querySelector('.item__context') as HTMLElement;
    expect(context.textContent).toBe(`${longProject.slice(0, 24)}…${longProject.slice(-23)}`);
    expect(context.title).toBe(longProject);
    expect(text(summary.querySelector('.item__age'))).toBe('2 days ago');
    expect(text(summary.querySelector('.item__bytes'))).toBe('123 MB');
    expect(text(summary.querySelector('.item__chevron'))).toBe('▸');

    fireEvent.click(summary);
    expect(summary.getAttribute('aria-label')).toBe('web, 123 MB, 2 days ago — hide details');
    expect(summary.title).toBe('Hide details');
    expect(text(summary.querySelector('.item__chevron'))).toBe('▾');
    const details = [...document.querySelectorAll('.item__details p')].map((p) => p.textContent);
    expect(details).toEqual([
      'Installed packages for web.',
      'To restore: npm install',
      'A lockfile is present, so exact dependency versions can be reinstalled.',
      'Some contents could not be read: Permission denied',
    ]);
  });

  it.each([
    [false, ['No lockfile was found. Reinstalled versions may differ slightly.']],
    [undefined, []],
    [null, []],
  ])('writes the lockfile sentence for hasLockfile %s', (hasLockfile, sentences) => {
    const row = item({ name: 'web', hasLockfile, explanation: 'E.' });
    if (hasLockfile === undefined) delete row.hasLockfile;
    renderStorage({ results: completed([row]) });
    fireEvent.click(screen.getByRole('button', { name: 'web, 1.0 KB, — — show details' }));
    const lines = [...document.querySelectorAll('.item__details p')].map((p) => p.textContent);
    expect(lines.filter((l) => l?.includes('lockfile') || l?.includes('Reinstalled'))).toEqual(sentences);
  });

  it('shows the context as the home-shortened path when there is no project', () => {
    const row = item({
      name: 'App-abc',
      category: 'xcodeDerivedData',
      projectPath: undefined,
      path: '/home/ann/Library/DD/App-abc',
    });
    delete row.projectPath;
    renderStorage({ results: completed([row]), settings: settings() });
    expect(text(document.querySelector('.item__context'))).toBe('~/Library/DD/App-abc');
  });

  it('reveals the item from the details link and from a secondary click', async () => {
    const bridge = quietBridge().on('reveal_item', () => null);
    const row = item({ id: 'rev', name: 'web' });
    renderStorage({ results: completed([row]) }, bridge);
    const summary = screen.getByRole('button', { name: /^web, .* — show details$/ });
    const menu = fireEvent.contextMenu(summary);
    expect(menu).toBe(false); // the default menu is suppressed
    expect(summary.getAttribute('aria-label')).toBe('web, 1.0 KB, — — show details');
    fireEvent.click(summary);
    fireEvent.click(screen.getByRole('button', { name: 'Show in Files' }));
    await act(settled);
    expect(bridge.callsOf('reveal_item')).toEqual([{ itemId: 'rev' }, { itemId: 'rev' }]);
  });
});

describe('Docker card', () => {
  async function renderWithDocker(docker: DockerUsage, items?: DockerItems) {
    const bridge = quietBridge().on('get_docker_usage', () => docker);
    if (items) bridge.on('get_docker_items', () => items);
    const page = renderStorage({ results: completed([item()]) }, bridge);
    await act(settled);
    return page;
  }

  it('lists the categories of a running Docker', async () => {
    const { container } = await renderWithDocker(dockerRunning([2_073_000_000, 1000]));
    const docker = card('Docker');
    expect(text(docker.querySelector('.card__subtitle'))).toBe('As reported by Docker itself');
    expect(within(docker).getByText('Informational')).toBeTruthy();
    expect(text(docker.querySelector('.card__bytes'))).toBe('2.1 GB');
    expect(within(docker).queryByRole('checkbox')).toBeNull();
    const rows = [...container.querySelectorAll('.docker-row')].map((r) => [...r.children].map((c) => c.textContent));
    expect(rows).toEqual([
      ['Images', '3 total · 2 in use', '1.0 GB reclaimable', '2.1 GB'],
      ['Containers', '3 total', '500 B reclaimable', '1.0 KB'],
    ]);
  });

  it.each<[string, DockerUsage, string | null, boolean]>([
    [
      'installed, not running, with a message',
      { installed: true, running: false, categories: [], error: 'Docker error: permission denied' },
      'Docker error: permission denied',
      true,
    ],
    [
      'installed, not running',
      { installed: true, running: false, categories: [] },
      'Docker is installed but not running — start the Docker service (or Docker Desktop) to see its storage',
      true,
    ],
    [
      'not installed, even with a message',
      { installed: false, running: false, categories: [], error: 'Docker query failed unexpectedly.' },
      "Docker doesn't appear to be installed",
      false,
    ],
    ['running with no categories', { installed: true, running: true, categories: [] }, null, false],
  ])('%s', async (_case, docker, subtitle, badge) => {
    const { container } = await renderWithDocker(docker);
    const region = screen.queryByRole('region', { name: 'Docker' });
    if (subtitle === null) {
      expect(region).toBeNull();
      return;
    }
    expect(region?.classList.contains('card--dimmed')).toBe(true);
    expect(text(region!.querySelector('.card__subtitle'))).toBe(subtitle);
    expect(within(region!).queryByText('Informational') !== null).toBe(badge);
    expect(container.textContent).not.toContain('Docker query failed unexpectedly.');
  });

  it('lists Docker items under the report, with boxes only for what may go', async () => {
    const items = [
      dockerItem({ id: 'dangling', name: 'Untagged image 66b00b02dd66', safety: 'safeToRegenerate', sizeBytes: 3000 }),
      dockerItem({ id: 'used', name: 'qb/base:latest', eligible: false, inUseReason: 'In use by 1 container.' }),
      dockerItem({ id: 'orphan', kind: 'docker-volume', name: 'qb-orphan', safety: 'highRisk', sizeBytes: 2000 }),
      dockerItem({ id: 'stopped', kind: 'docker-container', name: 'qb-stopped', sizeBytes: 1000 }),
    ];
    const { store } = await renderWithDocker(dockerRunning([2_000_000]), dockerListing(items));
    const docker = card('Docker');
    expect(text(docker.querySelector('.card__subtitle'))).toBe('As reported by Docker itself · 4 items');
    expect(within(docker).queryByText('Informational')).toBeNull();
    expect(docker.querySelectorAll('.docker-row')).toHaveLength(1); // the report stays as the header
    expect(within(docker).getByText(/deleted for good/).textContent).toBe(
      'Removed Docker items are deleted for good — they do not go to Trash',
    );
    expect(rowNames(docker)).toEqual(['Untagged image 66b00b02dd66', 'qb/base:latest', 'qb-orphan', 'qb-stopped']);
    const used = within(docker).getByRole('checkbox', { name: 'qb/base:latest cannot be selected' });
    expect((used as HTMLInputElement).disabled).toBe(true);
    expect(within(docker).getByText('In use by 1 container.')).toBeTruthy();

    // The card's box takes every eligible item but the volume.
    fireEvent.click(within(docker).getByRole('checkbox', { name: 'Docker' }));
    expect([...store.getState().selection].sort()).toEqual(['dangling', 'stopped']);
    fireEvent.click(within(docker).getByRole('checkbox', { name: 'Select qb-orphan' }));
    expect(store.getState().selection.has('orphan')).toBe(true);
    // The headline's button counts them and says they are deleted for good.
    expect(screen.getByRole('button', { name: /^Reclaim up to/ }).textContent).toBe('Reclaim up to 6.0 KB (3 items)…');
    expect(text(document.querySelector('.headline__hint'))).toBe(
      'Docker items are deleted for good — everything else moves to Trash',
    );
    // Nothing of Docker can be shown in the file manager.
    fireEvent.click(within(docker).getByRole('button', { name: /^qb-stopped,/ }));
    expect(within(docker).queryByRole('button', { name: 'Show in Files' })).toBeNull();
  });

  it('offers nothing to select when Docker refuses this user', async () => {
    const refused = 'Quillbay may not use Docker: permission to reach the Docker service was denied.';
    await renderWithDocker(
      { installed: true, running: false, categories: [], error: 'Docker error: permission denied' },
      { installed: true, running: false, items: [], error: refused },
    );
    const region = card('Docker');
    expect(text(region.querySelector('.card__subtitle'))).toBe(refused);
    expect(within(region).queryByRole('checkbox')).toBeNull();
  });

  it('asks for the report once per shown scan and again when the view is shown anew', async () => {
    const bridge = quietBridge();
    const first = renderStorage({ results: completed([item()], { scanId: 4 }) }, bridge);
    await act(settled);
    // Other changes of the page state do not ask again; a new scan does.
    await act(() => first.store.toggleSelected('x'));
    expect(bridge.callsOf('get_docker_usage')).toHaveLength(1);
    bridge.on('remove_scan_root', () => settings()).on('get_scan_results', () => completed([item()], { scanId: 5 }));
    await act(() => first.store.removeScanRoot('/w'));
    expect(bridge.callsOf('get_docker_usage')).toHaveLength(2);

    first.unmount();
    renderStorage({ results: completed([item()], { scanId: 5 }) }, bridge);
    await act(settled);
    expect(bridge.callsOf('get_docker_usage')).toHaveLength(3);
  });
});

describe('reclaim banner and footnote', () => {
  const ok = (id: string, sizeBytes = 2_000_000) => record({ itemId: id, sizeBytes });
  const bad = (id: string) => record({ itemId: id, success: false });

  it.each([
    [
      outcome([ok('a'), ok('b')]),
      '✓',
      'Reclaimed 4.0 MB (2 items) — items are in the Trash; space frees up when you empty it.',
    ],
    [outcome([ok('a'), bad('b')]), '⚠', '1 item failed — reclaimed 2.0 MB from the other item.'],
    [
      outcome([ok('a', 0)], 0),
      '✓',
      'Moved to Trash (1 item) — little or no exclusive space was freed (shared or empty files).',
    ],
    [outcome([bad('a'), bad('b')]), '✕', 'Couldn’t move 2 items to Trash. Nothing was removed.'],
  ])('writes the outcome %#', (lastReclaim, icon, message) => {
    const { store, container } = renderStorage({ results: completed([item()]), lastReclaim });
    const banner = screen.getByRole('status');
    expect(text(banner.querySelector('.reclaim-banner__icon'))).toBe(icon);
    expect(text(banner.querySelector('.reclaim-banner__text'))).toBe(message);
    expect(banner.classList.contains('reclaim-banner--failed')).toBe(icon === '✕');
    fireEvent.click(within(banner).getByRole('button', { name: 'Dismiss' }));
    expect(store.getState().lastReclaim).toBeUndefined();
    expect(container.querySelector('.reclaim-banner')).toBeNull();
  });

  it.each([
    [settings({ lastScanMs: NOW - 3 * 3_600_000, scanRoots: ['/home/ann/code'] }), 'Last scan 3 hours ago · ~/code'],
    [settings({ lastScanMs: NOW - 3 * 3_600_000 }), 'Last scan 3 hours ago'],
    [settings(), null],
  ])('writes the footnote %#', (stored, footnote) => {
    const { container } = renderStorage({ results: completed([item()]), settings: stored });
    expect(text(container.querySelector('.footnote'))).toBe(footnote);
  });
});

describe('unreadable places', () => {
  const gone = { path: '/home/ann/gone', problem: 'notFound' };
  const locked = { path: '/srv/locked', problem: 'cannotRead' };
  const partial = (name: string) => item({ name, accessError: 'Permission denied' });

  it.each<[string, number, UnusableRoot[], ScanItem[], string | null]>([
    ['nothing unreadable', 0, [], [], null],
    ['one unnamed place', 1, [], [], '1 place could not be read'],
    ['three unnamed places', 3, [], [], '3 places could not be read'],
    ['a missing scan folder', 1, [gone], [], 'Could not read ~/gone (not found)'],
    ['a missing folder and two more', 3, [gone], [], 'Could not read ~/gone (not found) and 2 other places'],
    [
      'two folders and an item read in part',
      3,
      [gone, locked],
      [partial('web')],
      'Could not read ~/gone (not found), /srv/locked (cannot be read) and web (in part)',
    ],
    [
      'more named places than are shown',
      6,
      [gone],
      [partial('a'), partial('b'), partial('c')],
      'Could not read ~/gone (not found), a (in part), b (in part) and 3 other places',
    ],
  ])('%s', (_case, count, unusableRoots, items, line) => {
    const results = completed([item(), ...items]);
    results.summary = { ...results.summary!, inaccessibleCount: count, unusableRoots };
    const { navigate } = renderStorage({ results, settings: settings({ scanRoots: ['/w'] }) });
    const shown = document.querySelector('.headline__unreadable');
    expect(shown?.textContent ?? null).toBe(
      line === null ? null : `${line} — sizes may be lower than on disk. Open Settings`,
    );
    if (!shown) return;
    expect(shown.previousElementSibling?.classList.contains('headline__line')).toBe(true);
    fireEvent.click(within(shown as HTMLElement).getByRole('button', { name: 'Open Settings' }));
    expect(navigate).toHaveBeenCalledWith('settings');
  });
});

describe('recently used items', () => {
  it.each([
    ['just now', NOW - 30_000, 'Used just now'],
    ['three days ago', NOW - 3 * 86_400_000, 'Used 3 days ago'],
    ['six days and 23 hours ago', NOW - 7 * 86_400_000 + 3_600_000, 'Used 7 days ago'],
    ['seven days ago', NOW - 7 * 86_400_000, null],
    ['a month ago', NOW - 40 * 86_400_000, null],
    ['at an unknown time', null, null],
  ])('an item used %s shows %s', (_case, lastModifiedMs, chip) => {
    renderStorage({ results: completed([item({ lastModifiedMs })]) });
    expect(document.querySelector('.chip--recent')?.textContent ?? null).toBe(chip);
  });
});

describe('items never to be suggested', () => {
  it('leaves them out of the cards and counts them apart, with the way to Settings', () => {
    const web = item({ name: 'web', path: '/w/web/node_modules', projectPath: '/w/web', sizeBytes: 2000 });
    const dist = item({
      name: 'dist',
      category: 'buildOutput',
      kind: 'next',
      path: '/w/web/.next',
      projectPath: '/w/web',
      sizeBytes: 1000,
    });
    const api = item({ name: 'api', path: '/w/api/node_modules', projectPath: '/w/api' });
    const { navigate } = renderStorage({
      results: completed([web, dist, api]),
      settings: settings({ scanRoots: ['/w'], preferences: { theme: 'system', neverSuggest: ['/w/web'] } }),
    });
    expect([...document.querySelectorAll('.item__name')].map((n) => n.textContent)).toEqual(['api']);
    const note = document.querySelector('.kept-note') as HTMLElement;
    expect(note.textContent).toBe('2 items (3.0 KB) you asked never to suggest are not listed. Manage in Settings');
    fireEvent.click(within(note).getByRole('button', { name: 'Manage in Settings' }));
    expect(navigate).toHaveBeenCalledWith('settings');
  });

  it('offers to keep out an item and its project from its details', async () => {
    const bridge = quietBridge().on('set_preferences', () => null);
    const web = item({ name: 'web', path: '/w/web/node_modules', projectPath: '/w/web' });
    const { store } = renderStorage(
      { results: completed([web]), settings: settings({ scanRoots: ['/w'] }), selection: new Set([web.id]) },
      bridge,
    );
    fireEvent.click(screen.getByRole('button', { name: /^web, / }));
    fireEvent.click(screen.getByRole('button', { name: 'Never suggest this project' }));
    await act(settled);
    expect(store.getState().settings?.preferences.neverSuggest).toEqual(['/w/web']);
    expect(store.getState().selection.size).toBe(0);
    expect(document.querySelector('.item__name')).toBeNull();
  });
});
