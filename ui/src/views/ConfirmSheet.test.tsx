import { act, cleanup, fireEvent, screen, within } from '@testing-library/preact';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred, settled } from '../test/fakeBridge';
import { completed, dockerItem, dockerListing, item, outcome, record, settings } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import type { ReclaimOutcome, ScanItem } from '../types';
import { ConfirmSheet } from './ConfirmSheet';

afterEach(cleanup);

function renderSheet(items: ScanItem[], bridge = quietBridge()) {
  const onClose = vi.fn();
  const page = renderPage(<ConfirmSheet items={items} onClose={onClose} />, {
    bridge,
    initial: { results: completed(items), selection: new Set(items.map((i) => i.id)), settings: settings() },
  });
  return { ...page, onClose, dialog: screen.getByRole('dialog') };
}

const facts = (dialog: HTMLElement) =>
  [...dialog.querySelectorAll('.sheet__facts li')].map((li) => li.lastElementChild?.textContent);

const node = (id: string, safety: ScanItem['safety'] = 'safeToRegenerate') =>
  item({ id, name: id, category: 'nodeModules', safety, sizeBytes: 1000 });
const derived = (id: string, safety: ScanItem['safety'] = 'safeToRegenerate') =>
  item({ id, name: id, category: 'xcodeDerivedData', safety, sizeBytes: 500_000 });

describe('confirmation sheet content', () => {
  it('is a modal dialog labelled by its heading that takes the focus', () => {
    const { dialog } = renderSheet([node('a'), derived('b')]);
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    const heading = document.getElementById(dialog.getAttribute('aria-labelledby')!);
    expect(heading?.textContent).toBe('Move 2 items (up to 501 KB) to Trash?');
    expect(document.activeElement).toBe(dialog);
  });

  it.each<[string, ScanItem[], string[]]>([
    [
      'one safe item of three, both kinds',
      [node('a'), node('b', 'reviewRecommended'), derived('c', 'highRisk')],
      [
        'Everything goes to Trash — restore any item from there at any time.',
        '1 of these items are recreated automatically the next time you build or install.',
        'If Xcode is building right now, let it finish first.',
        'Make sure no package install is running in the affected projects.',
      ],
    ],
    [
      'only safe DerivedData',
      [derived('a'), derived('b')],
      [
        'Everything goes to Trash — restore any item from there at any time.',
        'All selected items are recreated automatically the next time you build or install.',
        'If Xcode is building right now, let it finish first.',
      ],
    ],
    [
      'only node_modules to review',
      [node('a', 'reviewRecommended')],
      [
        'Everything goes to Trash — restore any item from there at any time.',
        'Make sure no package install is running in the affected projects.',
      ],
    ],
  ])('lists the facts for %s', (_case, items, lines) => {
    const { dialog } = renderSheet(items);
    expect(facts(dialog)).toEqual(lines);
  });

  it('lists each item with its name, shortened path and size, and the heading in the singular', () => {
    const one = item({ id: 'x', name: 'web', path: '/home/ann/web/node_modules', sizeBytes: 2_073_000_000 });
    const { dialog } = renderSheet([one]);
    expect(within(dialog).getByRole('heading').textContent).toBe('Move 1 item (up to 2.1 GB) to Trash?');
    const row = dialog.querySelector('.sheet__item')!;
    expect(
      [...row.querySelectorAll('.sheet__item-name, .sheet__item-path, .sheet__item-bytes')].map((e) => e.textContent),
    ).toEqual(['web', '~/web/node_modules', '2.1 GB']);
    expect((row.querySelector('.sheet__item-path') as HTMLElement).title).toBe('/home/ann/web/node_modules');
  });
});

describe('closing the sheet', () => {
  it.each<[string, (dialog: HTMLElement) => void, number]>([
    ['Cancel', (dialog) => fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' })), 1],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' }), 1],
    ['a backdrop click', (dialog) => fireEvent.click(dialog.parentElement!), 1],
    ['a click inside the sheet', (dialog) => fireEvent.click(dialog.querySelector('.sheet__facts')!), 0],
    ['another key', () => fireEvent.keyDown(document, { key: 'Enter' }), 0],
  ])('%s', (_case, perform, closes) => {
    const { dialog, onClose } = renderSheet([node('a')]);
    perform(dialog);
    expect(onClose).toHaveBeenCalledTimes(closes);
  });
});

describe('moving to the Trash', () => {
  async function startMoving(items: ScanItem[]) {
    const answer = deferred<ReclaimOutcome>();
    const bridge = quietBridge()
      .on('reclaim_items', () => answer.promise)
      .on('get_scan_results', () => completed([]))
      .on('get_reclaim_history', () => []);
    const sheet = renderSheet(items, bridge);
    fireEvent.click(within(sheet.dialog).getByRole('button', { name: 'Move to Trash' }));
    await act(settled);
    return { ...sheet, answer, bridge };
  }

  it('ignores every way out while busy', async () => {
    const { dialog, onClose, bridge } = await startMoving([node('b'), node('a')]);
    const buttons = within(dialog).getAllByRole<HTMLButtonElement>('button');
    expect(buttons.map((b) => [b.textContent, b.disabled])).toEqual([
      ['Cancel', true],
      ['Moving to Trash…', true],
    ]);
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(dialog.parentElement!);
    buttons.forEach((b) => fireEvent.click(b));
    expect(onClose).not.toHaveBeenCalled();
    expect(bridge.callsOf('reclaim_items')).toEqual([{ itemIds: ['b', 'a'] }]);
  });

  it('closes when at least one item was moved', async () => {
    const { answer, onClose } = await startMoving([node('a'), node('b')]);
    await act(async () => {
      answer.resolve(outcome([record({ itemId: 'a' }), record({ itemId: 'b', success: false })]));
      await settled();
    });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('stays open and usable again when every item failed', async () => {
    const { answer, onClose, dialog } = await startMoving([node('a'), node('b')]);
    await act(async () => {
      answer.resolve(outcome([record({ itemId: 'a', success: false }), record({ itemId: 'b', success: false })]));
      await settled();
    });
    expect(onClose).not.toHaveBeenCalled();
    const move = within(dialog).getByRole<HTMLButtonElement>('button', { name: 'Move to Trash' });
    expect(move.disabled).toBe(false);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('stays open when the reclaim command fails', async () => {
    const { answer, onClose, store } = await startMoving([node('a')]);
    await act(async () => {
      answer.reject('Wait for the current scan to finish first.');
      await settled();
    });
    expect(onClose).not.toHaveBeenCalled();
    expect(store.getState().error).toBe('Wait for the current scan to finish first.');
  });
});

describe('recently used items in the sheet', () => {
  const DAY = 86_400_000;
  const aged = (days: number[]) =>
    days.map((d, i) => item({ id: `r${i}`, name: `p${i}`, lastModifiedMs: Date.now() - d * DAY }));

  it.each<[number[], string | null, string | null]>([
    [[40], null, null],
    [[2], 'p0 was used in the last week.', 'Leave it out'],
    [[1, 3, 60], '2 of these were used in the last week: p0 and p1.', 'Leave these out'],
    [[1, 1, 1, 1, 1, 90], '5 of these were used in the last week: p0, p1, p2 and 2 more.', 'Leave these out'],
  ])('items used %j days ago: a warning, not a reassurance: %s', (days, warning, button) => {
    const { dialog } = renderSheet(aged(days));
    expect(facts(dialog).filter((l) => l?.includes('in the last week'))).toEqual([]);
    expect(dialog.querySelector('.sheet__tick + span')?.textContent).not.toMatch(/last week/);
    const alert = within(dialog).queryByRole('alert');
    if (warning === null) {
      expect(alert).toBeNull();
      return;
    }
    expect(alert?.querySelector('.sheet__warning-mark')?.textContent).toBe('⚠');
    expect(alert?.querySelector('.sheet__warning-text')?.textContent).toBe(warning);
    expect(within(alert!).getByRole('button').textContent).toBe(button);
  });

  it('"Leave these out" unticks exactly the recent items, and the sheet goes on with the rest', async () => {
    const items = aged([1, 3, 60]);
    const { dialog, store } = renderSheet(items);
    fireEvent.click(within(dialog).getByRole('button', { name: 'Leave these out' }));
    await act(settled);
    expect([...store.getState().selection]).toEqual(['r2']);
  });
});

describe('keyboard focus in the sheet', () => {
  function tab(shiftKey = false, key = 'Tab') {
    const active = document.activeElement as HTMLElement;
    fireEvent.keyDown(active, { key, code: 'Tab', shiftKey });
  }

  it('cycles Tab and Shift+Tab between its buttons and never leaves it', () => {
    const outside = document.createElement('button');
    document.body.prepend(outside);
    const { dialog } = renderSheet([node('a')]);
    const cancel = screen.getByRole('button', { name: 'Cancel' });
    const move = screen.getByRole('button', { name: 'Move to Trash' });
    expect(document.activeElement).toBe(dialog);

    tab();
    expect(document.activeElement).toBe(cancel);
    move.focus();
    tab();
    expect(document.activeElement).toBe(cancel);
    tab(true);
    expect(document.activeElement).toBe(move);
    dialog.focus();
    tab(true);
    expect(document.activeElement).toBe(move);
    // Shift+Tab as WebKitGTK may report it: the key unnamed, the code Tab.
    cancel.focus();
    tab(true, 'Unidentified');
    expect(document.activeElement).toBe(move);
    outside.remove();
  });

  it('gives the focus back to the button that opened it', () => {
    const opener = document.createElement('button');
    document.body.append(opener);
    opener.focus();
    const { unmount } = renderSheet([node('a')]);
    expect(document.activeElement).not.toBe(opener);
    unmount();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });
});

describe('Docker items in the sheet', () => {
  const image = (id: string, sizeBytes = 2000) =>
    dockerItem({ id, name: `image-${id}`, sizeBytes, safety: 'safeToRegenerate' });

  function renderWithDocker(trash: ScanItem[], docker: ScanItem[], bridge = quietBridge()) {
    const onClose = vi.fn();
    const all = [...trash, ...docker];
    bridge.on('get_docker_items', () => dockerListing(docker));
    const page = renderPage(<ConfirmSheet items={all} onClose={onClose} />, {
      bridge,
      initial: {
        results: completed(trash),
        dockerItems: dockerListing(docker),
        selection: new Set(all.map((i) => i.id)),
        settings: settings(),
      },
    });
    return { ...page, onClose, dialog: screen.getByRole('dialog') };
  }

  it.each<[string, ScanItem[], ScanItem[], string, string[], string]>([
    [
      'only Docker items',
      [],
      [image('x'), image('y')],
      'Delete 2 Docker items (up to 4.0 KB) for good?',
      ['Docker deletes these for good — they do not go to Trash and cannot be put back.'],
      'Delete for Good',
    ],
    [
      'Docker items beside folders',
      [node('a')],
      [image('x')],
      'Move 1 item to Trash and delete 1 Docker item for good (up to 3.0 KB)?',
      [
        'Docker deletes 1 Docker item for good — they do not go to Trash and cannot be put back.',
        'Everything else goes to Trash — restore any item from there at any time.',
        'All the folders going to Trash are recreated automatically the next time you build or install.',
        'Make sure no package install is running in the affected projects.',
      ],
      'Move to Trash and Delete',
    ],
  ])('%s', (_case, trash, docker, heading, lines, button) => {
    const { dialog } = renderWithDocker(trash, docker);
    expect(within(dialog).getByRole('heading', { level: 2 }).textContent).toBe(heading);
    expect(facts(dialog)).toEqual(lines);
    expect(within(dialog).getByRole('heading', { level: 3 }).textContent).toBe('Docker — deleted for good');
    const apart = within(dialog).getByRole('list', { name: 'Docker items deleted for good' });
    expect([...apart.querySelectorAll('.sheet__item-name')].map((n) => n.textContent)).toEqual(
      docker.map((i) => i.name),
    );
    expect(within(dialog).getByRole('button', { name: button })).toBeTruthy();
  });

  it('moves the folders to the Trash and has Docker delete its items, one outcome for both', async () => {
    const bridge = quietBridge()
      .on('reclaim_items', () => outcome([record({ itemId: 'a', sizeBytes: 1000 })]))
      .on('remove_docker_items', () =>
        outcome([record({ itemId: 'x', category: 'docker', sizeBytes: 2000, trashPath: null })], 1500),
      )
      .on('get_scan_results', () => completed([]))
      .on('get_reclaim_history', () => []);
    const { store, onClose } = renderWithDocker([node('a')], [image('x')], bridge);
    fireEvent.click(screen.getByRole('button', { name: 'Move to Trash and Delete' }));
    await act(settled);
    expect(bridge.callsOf('reclaim_items')).toEqual([{ itemIds: ['a'] }]);
    expect(bridge.callsOf('remove_docker_items')).toEqual([{ itemIds: ['x'] }]);
    expect(store.getState().lastReclaim).toMatchObject({ reclaimedBytes: 2500, failedCount: 0 });
    expect(store.getState().lastReclaim?.records.map((r) => r.itemId)).toEqual(['a', 'x']);
    expect(onClose).toHaveBeenCalled();
    // The Docker list is asked for again after the removal.
    expect(bridge.callsOf('get_docker_items').length).toBeGreaterThan(0);
  });
});
