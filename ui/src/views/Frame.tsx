import { useEffect, useMemo, useState } from 'preact/hooks';
import { countOf, formatBytes, formatRelativeInSentence, shortenHome } from '../format';
import type { PageState } from '../state/store';
import type { ReclaimOutcome } from '../types';
import { BrandMark } from './BrandMark';
import { ConfirmSheet } from './ConfirmSheet';
import { DataFileNotice } from './DataFileNotice';
import { usePageState, useServices, type ViewName } from './context';
import { HistoryView } from './HistoryView';
import { DeleteBanners, FreeNowButton } from './FreeSpace';
import { MainMenu } from './MainMenu';
import { RestoreBanner, UndoButton } from './PutBack';
import { reclaimBannerText, reclaimBannerTone } from './ReclaimBanner';
import { selectedEligible, succeededCount } from './selectors';
import { SettingsView } from './SettingsView';
import { ShortcutsHelp } from './ShortcutsHelp';
import { StorageView } from './StorageView';
import { useShortcuts } from './useShortcuts';
import { useTheme } from './useTheme';

const SECTIONS: ReadonlyArray<{ view: ViewName; label: string }> = [
  { view: 'storage', label: 'Storage' },
  { view: 'history', label: 'History' },
  { view: 'settings', label: 'Settings' },
];

/** Relative times on screen are refreshed this often. */
const CLOCK_TICK_MS = 30_000;

export function scanStatusText(state: PageState, now: number): string {
  const { scanning, progress, settings } = state;
  const firstRoot = settings?.scanRoots[0];
  if (scanning) {
    if (!progress) return 'Scanning…';
    const items = countOf(progress.itemsDiscovered, 'item', 'items');
    return `${progress.phase} — ${items}, ${formatBytes(progress.bytesDiscovered)}`;
  }
  if (settings?.lastScanMs != null) {
    const root = firstRoot !== undefined ? ` · ${shortenHome(firstRoot, settings?.homeFolder)}` : '';
    return `Last scan ${formatRelativeInSentence(settings.lastScanMs, now)}${root}`;
  }
  if (firstRoot !== undefined) return `Not scanned yet · ${shortenHome(firstRoot, settings?.homeFolder)}`;
  return 'No project folders yet';
}

/** The reclaim banner's text when shown outside the Storage view. */
export function reclaimSummaryText(outcome: ReclaimOutcome): string {
  const failed = outcome.failedCount;
  if (succeededCount(outcome) > 0 && failed > 0) {
    const { lead, rest } = reclaimBannerText(outcome);
    return `${lead}${rest}`;
  }
  if (succeededCount(outcome) > 0) {
    return outcome.reclaimedBytes > 0
      ? `Reclaimed ${formatBytes(outcome.reclaimedBytes)}. Items remain available in Trash.`
      : 'Moved to Trash. Little or no exclusive space was freed.';
  }
  return failed > 0 ? `Couldn’t move ${countOf(failed, 'item', 'items')} to Trash.` : 'Nothing was moved to Trash.';
}

const FRAME_BANNER_TONES = { success: 'banner--success', partial: 'banner--warning', failed: 'banner--error' } as const;

function DragStrip({ variant }: { variant: 'sidebar' | 'content' }) {
  const { shell } = useServices();
  return (
    <div
      class={`drag-strip drag-strip--${variant}`}
      aria-hidden="true"
      onMouseDown={(event) => {
        if (event.button === 0) shell.startWindowDrag();
      }}
    />
  );
}

function ScanBox({ now, onScan }: { now: number; onScan: () => void }) {
  const { store } = useServices();
  const state = usePageState();
  const status = scanStatusText(state, now);
  if (state.scanning) {
    return (
      <div class="scan-box">
        <div class="scan-box__status" role="status">
          <span class="spinner" aria-hidden="true" />
          <span>{status}</span>
        </div>
        <button type="button" class="button button--full" onClick={() => void store.cancelScan()}>
          Cancel
        </button>
      </div>
    );
  }
  // A folder the last scan found missing is not "scanned": said under the status.
  const missing = (state.results?.summary?.unusableRoots ?? []).map((root) => ({
    path: shortenHome(root.path, state.settings?.homeFolder),
    problem: root.problem === 'notFound' ? 'not found' : 'cannot be read',
  }));
  return (
    <div class="scan-box">
      <div class="scan-box__status">{status}</div>
      {missing.map((root) => (
        <div key={root.path} class="scan-box__problem" title={`${root.path} ${root.problem}`}>
          <span aria-hidden="true">⚠ </span>
          {`${root.path} ${root.problem}`}
        </div>
      ))}
      <button type="button" class="button button--primary button--full" onClick={onScan}>
        {state.results?.summary != null ? 'Scan Again' : 'Scan'}
      </button>
    </div>
  );
}

export function Frame() {
  const { store, shell } = useServices();
  const state = usePageState();
  const [view, setView] = useState<ViewName>('storage');
  const [sheetOpen, setSheetOpen] = useState(false);
  const [dataNoticeDismissed, setDataNoticeDismissed] = useState(false);
  // Times are written against the clock of each render, so that a scan or a
  // reclaim that just finished reads "Just now" rather than a future date;
  // the tick re-renders now and then for times that merely age.
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((tick) => tick + 1), CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  const now = Date.now();

  useTheme(state.settings?.preferences.theme);

  const chosen = useMemo(
    () => selectedEligible(state.results, state.selection, state.dockerItems),
    [state.results, state.selection, state.dockerItems],
  );
  const sheetShown = sheetOpen && chosen.length > 0 && !state.scanning;
  useEffect(() => {
    if (sheetOpen && !sheetShown) setSheetOpen(false);
  }, [sheetOpen, sheetShown]);

  const [helpOpen, setHelpOpen] = useState(false);
  useShortcuts({
    navigate: setView,
    openReclaimSheet: () => {
      if (chosen.length === 0) return false;
      setSheetOpen(true);
      return true;
    },
    openShortcutsHelp: () => setHelpOpen(true),
  });

  const total = state.results?.summary?.totalBytes ?? 0;
  const showFrameReclaimBanner = state.lastReclaim !== undefined && view !== 'storage' && !state.error;

  return (
    <div class="frame">
      <aside class="sidebar">
        <DragStrip variant="sidebar" />
        <div class="brand">
          <BrandMark size={22} />
          <span class="brand__title">Quillbay</span>
          <MainMenu
            entries={[
              { label: 'Keyboard Shortcuts', keys: 'Ctrl+?', onChoose: () => setHelpOpen(true) },
              { label: 'Help', keys: 'F1', onChoose: () => shell.showHelp() },
              { label: 'About Quillbay', onChoose: () => shell.showAbout() },
            ]}
          />
        </div>
        <nav class="nav" aria-label="Sections">
          {SECTIONS.map((section) => (
            <button
              type="button"
              key={section.view}
              class={`nav__button${view === section.view ? ' nav__button--active' : ''}`}
              aria-current={view === section.view ? 'page' : undefined}
              onClick={() => setView(section.view)}
            >
              <span>{section.label}</span>
              {section.view === 'storage' && total > 0 && <span class="nav__figure">{formatBytes(total)}</span>}
            </button>
          ))}
        </nav>
        <div class="sidebar__spacer" />
        <ScanBox
          now={now}
          onScan={() => {
            void store.startScan();
            setView('storage');
          }}
        />
      </aside>
      <main class="content">
        <DragStrip variant="content" />
        {state.error && (
          <div class="banner banner--error" role="alert">
            <span class="banner__text">{state.error}</span>
            <button type="button" class="link" onClick={store.dismissError}>
              Dismiss
            </button>
          </div>
        )}
        {!dataNoticeDismissed && (
          <DataFileNotice notice={state.settings?.dataFileNotice} onDismiss={() => setDataNoticeDismissed(true)} />
        )}
        {showFrameReclaimBanner && state.lastReclaim && (
          <div class={`banner ${FRAME_BANNER_TONES[reclaimBannerTone(state.lastReclaim)]}`} role="status">
            <span class="banner__text">{reclaimSummaryText(state.lastReclaim)}</span>
            <UndoButton outcome={state.lastReclaim} />
            <FreeNowButton outcome={state.lastReclaim} />
            <button type="button" class="link" onClick={store.dismissLastReclaim}>
              Dismiss
            </button>
          </div>
        )}
        <RestoreBanner />
        <DeleteBanners />
        <div class="view-scroll">
          <div class="view">
            {view === 'storage' && (
              <StorageView now={now} navigate={setView} openConfirmation={() => setSheetOpen(true)} />
            )}
            {view === 'history' && <HistoryView now={now} />}
            {view === 'settings' && <SettingsView navigate={setView} />}
          </div>
        </div>
      </main>
      {sheetShown && <ConfirmSheet items={chosen} onClose={() => setSheetOpen(false)} />}
      {helpOpen && <ShortcutsHelp onClose={() => setHelpOpen(false)} />}
    </div>
  );
}
