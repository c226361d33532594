import { describe, expect, it } from 'vitest';
import { deferred, FakeBridge } from '../test/fakeBridge';
import { completed, item, settings } from '../test/fixtures';
import { setup } from '../test/storeHarness';
import type { Preferences } from '../types';

describe('settings operations', () => {
  it('saves the pre-selection age with the other preferences, and Any age as null', async () => {
    const { store, bridge } = setup(new FakeBridge(), {
      settings: settings({ preferences: { theme: 'dark', enabledKinds: ['x'] } as never }),
    });
    bridge.on('set_preferences', () => null);
    await store.setPreselectAge(30);
    expect(store.getState().settings?.preferences.preselectUnusedForDays).toBe(30);
    await store.setPreselectAge(null);
    await store.setTheme('light');
    expect(bridge.callsOf('set_preferences')).toEqual([
      { preferences: { theme: 'dark', enabledKinds: ['x'], preselectUnusedForDays: 30 } },
      { preferences: { theme: 'dark', enabledKinds: ['x'], preselectUnusedForDays: null } },
      { preferences: { theme: 'light', enabledKinds: ['x'], preselectUnusedForDays: null } },
    ]);
  });

  it('reverts the theme and shows the message when saving it fails', async () => {
    const save = deferred<null>();
    const { store, bridge } = setup(new FakeBridge(), { settings: settings({ preferences: { theme: 'dark' } }) });
    bridge.on('set_preferences', () => save.promise);
    const changing = store.setTheme('light');
    expect(store.getState().settings?.preferences.theme).toBe('light');
    expect(bridge.callsOf('set_preferences')).toEqual([{ preferences: { theme: 'light' } }]);

    save.reject('could not write data file: disk full');
    await changing;
    expect(store.getState().settings?.preferences.theme).toBe('dark');
    expect(store.getState().error).toBe('could not write data file: disk full');
  });

  it('keeps the new theme when saving succeeds', async () => {
    const { store, bridge } = setup(new FakeBridge(), { settings: settings() });
    bridge.on('set_preferences', () => null);
    await store.setTheme('dark');
    expect(store.getState().settings?.preferences.theme).toBe('dark');
    expect(store.getState().error).toBeUndefined();
  });

  it('replaces the settings with the answer of an added root and shows a refusal', async () => {
    const { store, bridge } = setup(new FakeBridge(), { settings: settings() });
    bridge.on('add_scan_root', ({ path }) =>
      path === '/'
        ? Promise.reject('Choose a folder inside your disk, not the whole disk.')
        : settings({ scanRoots: [String(path)] }),
    );
    await store.addScanRoot('/w');
    expect(store.getState().settings?.scanRoots).toEqual(['/w']);
    await store.addScanRoot('/');
    expect(store.getState().settings?.scanRoots).toEqual(['/w']);
    expect(store.getState().error).toBe('Choose a folder inside your disk, not the whole disk.');
  });

  it('keeps only selected ids that remain after a root is removed', async () => {
    const { store, bridge } = setup(new FakeBridge(), { selection: new Set(['a', 'b']) });
    bridge
      .on('remove_scan_root', () => settings())
      .on('get_scan_results', () => completed([item({ id: 'b' }), item({ id: 'c' })]));
    await store.removeScanRoot('/w');
    expect(bridge.callsOf('remove_scan_root')).toEqual([{ path: '/w' }]);
    expect([...store.getState().selection]).toEqual(['b']);
    expect(store.getState().results?.items.map((i) => i.id)).toEqual(['b', 'c']);
  });

  it('adds the folder chosen in the picker and does nothing on cancel', async () => {
    const { store, bridge } = setup(new FakeBridge());
    bridge.on('add_scan_root', ({ path }) => settings({ scanRoots: [String(path)] }));
    bridge.pickFolderResult = () => Promise.resolve(null);
    await store.chooseScanRoot();
    expect(bridge.calls).toEqual([]);
    expect(store.getState().error).toBeUndefined();

    bridge.pickFolderResult = () => Promise.resolve('/home/ann/dev');
    await store.chooseScanRoot();
    expect(bridge.callsOf('add_scan_root')).toEqual([{ path: '/home/ann/dev' }]);
  });
});

describe('never suggest', () => {
  const web = item({ id: 'web', path: '/w/web/node_modules', projectPath: '/w/web' });
  const webBuild = item({ id: 'web-dist', category: 'buildOutput', path: '/w/web/.next', projectPath: '/w/web' });
  const api = item({ id: 'api', path: '/w/api/node_modules', projectPath: '/w/api' });

  /** A started store whose saved preferences are what get_settings answers afterwards. */
  async function startedWith(neverSuggest: string[] | undefined) {
    let preferences: Preferences = { theme: 'dark', ...(neverSuggest ? { neverSuggest } : {}) };
    const bridge = new FakeBridge()
      .on('get_settings', () => settings({ scanRoots: ['/w'], preferences }))
      .on('get_scan_results', () => completed([web, webBuild, api]))
      .on('get_reclaim_history', () => [])
      .on('set_preferences', (args) => {
        preferences = args.preferences as Preferences;
        return null;
      });
    const context = setup(bridge);
    await context.store.start();
    return context;
  }

  /** A later scan that finds the same items. */
  async function rescan(
    { store, bridge }: { store: ReturnType<typeof setup>['store']; bridge: FakeBridge },
    id: number,
  ) {
    bridge.on('start_scan', () => id).on('get_scan_results', () => completed([web, webBuild, api], { scanId: id }));
    await store.startScan();
    expect(store.getState().results?.scanId).toBe(id);
  }

  it.each<[string, string, string[]]>([
    ['an item by its path', '/w/web/node_modules', ['api', 'web-dist']],
    ['a project, every item in it', '/w/web', ['api']],
  ])('keeps %s out: unticked now, saved, and never pre-selected by later scans', async (_case, path, left) => {
    const context = await startedWith(undefined);
    const { store, bridge } = context;
    expect([...store.getState().selection].sort()).toEqual(['api', 'web', 'web-dist']);
    await store.neverSuggest(path);
    expect([...store.getState().selection].sort()).toEqual(left);
    expect(bridge.callsOf('set_preferences')).toEqual([{ preferences: { theme: 'dark', neverSuggest: [path] } }]);

    await rescan(context, 2);
    expect([...store.getState().selection].sort()).toEqual(left);
  });

  it('selects every suggested item at once (Ctrl+A), never a kept, unsafe or ineligible one', () => {
    const others = [item({ id: 'r', safety: 'reviewRecommended' }), item({ id: 'locked', eligible: false })];
    const { store } = setup(new FakeBridge(), {
      settings: settings({ preferences: { theme: 'system', neverSuggest: ['/w/web'] } }),
      results: completed([web, webBuild, api, ...others]),
    });
    store.selectAllSuggested();
    expect([...store.getState().selection]).toEqual(['api']);
  });

  it('suggests again what is taken off the list, from the next scan', async () => {
    const context = await startedWith(['/w/api']);
    const { store, bridge } = context;
    expect([...store.getState().selection].sort()).toEqual(['web', 'web-dist']);
    await store.neverSuggest('/w/web');
    await store.suggestAgain('/w/web');
    await store.suggestAgain('/w/api');
    expect(bridge.callsOf('set_preferences')).toEqual([
      { preferences: { theme: 'dark', neverSuggest: ['/w/api', '/w/web'] } },
      { preferences: { theme: 'dark', neverSuggest: ['/w/api'] } },
      { preferences: { theme: 'dark', neverSuggest: [] } },
    ]);
    await rescan(context, 4);
    expect([...store.getState().selection].sort()).toEqual(['api', 'web', 'web-dist']);
  });
});
