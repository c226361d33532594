import { act, cleanup, fireEvent, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { deferred, settled } from '../test/fakeBridge';
import { completed, item, outcome, progress, record, settings } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import type { PageState } from '../state/store';
import { Frame } from './Frame';

afterEach(cleanup);

const scanBox = () => screen.getByText(/Scan Again|^Scan$|^Cancel$/).closest('.scan-box') as HTMLElement;

describe('scan box', () => {
  const fiveMinutesAgo = () => Date.now() - 5 * 60_000;

  it.each<[string, () => Partial<PageState>, string, string]>([
    ['nothing loaded', () => ({}), 'No project folders yet', 'Scan'],
    [
      'scanning with progress',
      () => ({ scanning: true, progress: progress(1, { itemsDiscovered: 1, bytesDiscovered: 0 }) }),
      'Scanning JavaScript projects — 1 item, 0 B',
      'Cancel',
    ],
    [
      'scanning with a later phase',
      () => ({
        scanning: true,
        progress: progress(1, {
          phase: 'Scanning Xcode DerivedData',
          itemsDiscovered: 12,
          bytesDiscovered: 3_400_000_000,
        }),
      }),
      'Scanning Xcode DerivedData — 12 items, 3.4 GB',
      'Cancel',
    ],
    ['scanning before any progress', () => ({ scanning: true }), 'Scanning…', 'Cancel'],
    [
      'scanned, with a root under the home folder',
      () => ({ settings: settings({ lastScanMs: fiveMinutesAgo(), scanRoots: ['/home/ann/dev', '/w'] }) }),
      'Last scan 5 minutes ago · ~/dev',
      'Scan',
    ],
    [
      'scanned, no roots left',
      () => ({ settings: settings({ lastScanMs: fiveMinutesAgo() }), results: completed([item()]) }),
      'Last scan 5 minutes ago',
      'Scan Again',
    ],
    [
      'never scanned, with a root',
      () => ({ settings: settings({ scanRoots: ['/Volumes/Work/app'] }) }),
      'Not scanned yet · /Volumes/Work/app',
      'Scan',
    ],
  ])('%s', (_case, initial, status, button) => {
    renderPage(<Frame />, { initial: initial() });
    const box = scanBox();
    expect(box.querySelector('.scan-box__status')?.textContent).toBe(status);
    expect(within(box).getByRole('button').textContent).toBe(button);
  });

  it('writes a time newer than the first render as "Just now"', async () => {
    const bridge = quietBridge();
    const { store } = renderPage(<Frame />, { bridge, initial: { settings: settings({ scanRoots: ['/w'] }) } });
    await new Promise((resolve) => setTimeout(resolve, 700)); // beyond rounding to the second
    bridge.on('add_scan_root', () => settings({ scanRoots: ['/w'], lastScanMs: Date.now() }));
    await act(() => store.addScanRoot('/w'));
    expect(scanBox().querySelector('.scan-box__status')?.textContent).toBe('Last scan just now · /w');
  });

  it('marks each scan folder the last scan could not use under the status', () => {
    const results = completed([item()]);
    results.summary = {
      ...results.summary!,
      inaccessibleCount: 2,
      unusableRoots: [
        { path: '/home/ann/gone', problem: 'notFound' },
        { path: '/srv/locked', problem: 'cannotRead' },
      ],
    };
    renderPage(<Frame />, {
      initial: {
        results,
        settings: settings({ scanRoots: ['/home/ann/gone', '/srv/locked'], lastScanMs: Date.now() }),
      },
    });
    expect([...scanBox().querySelectorAll('.scan-box__problem')].map((p) => p.textContent)).toEqual([
      '⚠ ~/gone not found',
      '⚠ /srv/locked cannot be read',
    ]);
  });

  it('marks nothing when every scan folder was scanned', () => {
    renderPage(<Frame />, {
      initial: { results: completed([item()]), settings: settings({ scanRoots: ['/w'], lastScanMs: Date.now() }) },
    });
    expect(scanBox().querySelector('.scan-box__problem')).toBeNull();
  });

  it('announces the status with a spinner while scanning', () => {
    renderPage(<Frame />, { initial: { scanning: true } });
    const status = within(scanBox()).getByRole('status');
    expect(status.querySelector('.spinner')).not.toBeNull();
  });

  it('starts a scan and switches to the Storage view', async () => {
    const bridge = quietBridge();
    const answer = deferred<number>();
    bridge.on('start_scan', () => answer.promise);
    renderPage(<Frame />, { bridge, initial: { settings: settings({ scanRoots: ['/w'] }) } });
    fireEvent.click(screen.getByRole('button', { name: 'History' }));
    fireEvent.click(within(scanBox()).getByRole('button', { name: 'Scan' }));
    await settled();
    expect(bridge.callsOf('start_scan')).toHaveLength(1);
    expect(screen.getByRole('button', { name: 'Storage' }).getAttribute('aria-current')).toBe('page');
    expect(within(scanBox()).getByRole('button').textContent).toBe('Cancel');
  });

  it('cancels the running scan', async () => {
    const bridge = quietBridge()
      .on('cancel_scan', () => null)
      .on('get_scan_results', () => completed([], { status: 'running', summary: null }));
    renderPage(<Frame />, { bridge, initial: { scanning: true } });
    fireEvent.click(within(scanBox()).getByRole('button', { name: 'Cancel' }));
    await settled();
    expect(bridge.callsOf('cancel_scan')).toHaveLength(1);
  });
});

describe('navigation', () => {
  it('marks the current view and shows the total beside Storage', () => {
    renderPage(<Frame />, { initial: { results: completed([item({ sizeBytes: 2_073_000_000 })]) } });
    const nav = screen.getByRole('navigation', { name: 'Sections' });
    const buttons = within(nav).getAllByRole('button');
    expect(buttons.map((b) => b.textContent)).toEqual(['Storage2.1 GB', 'History', 'Settings']);
    expect(buttons[0]!.getAttribute('aria-current')).toBe('page');

    fireEvent.click(buttons[2]!);
    expect(buttons[2]!.getAttribute('aria-current')).toBe('page');
    expect(buttons[0]!.hasAttribute('aria-current')).toBe(false);
    expect(screen.getByRole('heading', { name: 'Settings' })).toBeTruthy();
  });

  it('shows no figure beside Storage when the total is 0', () => {
    renderPage(<Frame />, { initial: { results: completed([]) } });
    expect(screen.getByRole('button', { name: 'Storage' }).textContent).toBe('Storage');
  });

  it.each([
    [0, 2],
    [1, 0],
    [2, 0],
  ])('mouse button %d on the two drag strips starts %d window moves', (button, moves) => {
    const { shell, container } = renderPage(<Frame />);
    const strips = container.querySelectorAll('.drag-strip');
    expect(strips).toHaveLength(2);
    strips.forEach((strip) => fireEvent.mouseDown(strip, { button }));
    expect(shell.startWindowDrag).toHaveBeenCalledTimes(moves);
  });
});

describe('banners', () => {
  const ok = (id: string, sizeBytes = 1_500_000) => record({ itemId: id, sizeBytes });
  const bad = (id: string) => record({ itemId: id, success: false, error: 'Could not move to Trash: busy' });

  it.each([
    ['bytes freed', outcome([ok('a')]), 'Reclaimed 1.5 MB. Items remain available in Trash.', 'banner--success'],
    [
      'bytes freed, one failure',
      outcome([ok('a'), bad('b')]),
      '1 item failed — reclaimed 1.5 MB from the other item.',
      'banner--warning',
    ],
    [
      'nothing freed',
      outcome([ok('a', 0)], 0),
      'Moved to Trash. Little or no exclusive space was freed.',
      'banner--success',
    ],
    [
      'nothing freed, two failures',
      outcome([ok('a', 0), bad('b'), bad('c')], 0),
      '2 items failed — the other item went.',
      'banner--warning',
    ],
    ['every item failed', outcome([bad('a'), bad('b')]), 'Couldn’t move 2 items to Trash.', 'banner--error'],
    ['nothing processed', outcome([]), 'Nothing was moved to Trash.', 'banner--error'],
  ])('outside Storage, the reclaim banner for %s', (_case, lastReclaim, text, tone) => {
    renderPage(<Frame />, { initial: { lastReclaim } });
    expect(screen.queryByRole('status')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'History' }));
    const banner = screen.getByRole('status');
    expect(banner.querySelector('.banner__text')?.textContent).toBe(text);
    expect([...banner.classList].filter((name) => name.startsWith('banner--'))).toEqual([tone]);
  });

  it('shows only the error banner when an error is also set, and dismisses it', () => {
    const { store } = renderPage(<Frame />, {
      initial: { lastReclaim: outcome([bad('a'), bad('b')]), error: 'Wait for the current scan to finish first.' },
    });
    fireEvent.click(screen.getByRole('button', { name: 'History' }));
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toContain('Wait for the current scan to finish first.');
    expect(screen.queryByText('Couldn’t move 2 items to Trash.')).toBeNull();

    fireEvent.click(within(alert).getByRole('button', { name: 'Dismiss' }));
    expect(store.getState().error).toBeUndefined();
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByText('Couldn’t move 2 items to Trash.')).toBeTruthy();
    fireEvent.click(within(screen.getByRole('status')).getByRole('button', { name: 'Dismiss' }));
    expect(store.getState().lastReclaim).toBeUndefined();
  });
});

describe('confirmation sheet', () => {
  const a = item({ id: 'a', name: 'alpha' });
  const b = item({ id: 'b', name: 'beta' });

  function openSheet(initial: Partial<PageState>, bridge = quietBridge()) {
    const page = renderPage(<Frame />, {
      bridge,
      initial: { results: completed([a, b]), selection: new Set(['a', 'b']), ...initial },
    });
    fireEvent.click(screen.getByRole('button', { name: /^Reclaim up to/ }));
    expect(screen.getByRole('dialog')).toBeTruthy();
    return page;
  }

  it('opens with the selected eligible items in results order', () => {
    openSheet({ selection: new Set(['b', 'a', 'not-there']) });
    const names = [...screen.getByRole('dialog').querySelectorAll('.sheet__item-name')].map((n) => n.textContent);
    expect(names).toEqual(['alpha', 'beta']);
  });

  it('closes when the selection loses its last eligible item, and stays closed', async () => {
    const { store } = openSheet({});
    await act(() => store.removeFromSelection(['a']));
    expect(screen.getByRole('dialog')).toBeTruthy();
    await act(() => store.removeFromSelection(['b']));
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(() => store.addToSelection(['a']));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('closes when a scan is reported running, even with the selection unchanged', async () => {
    const bridge = quietBridge()
      .on('get_settings', () => settings())
      .on('get_scan_results', () => completed([a, b]))
      .on('get_reclaim_history', () => []);
    const { store } = openSheet({}, bridge);
    await act(() => store.start());
    expect(screen.getByRole('dialog')).toBeTruthy();
    await act(async () => {
      bridge.emit('scan://progress', progress(1));
      await settled();
    });
    expect(store.getState().selection.size).toBe(2);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
