import { useEffect, useRef } from 'preact/hooks';
import { PRESELECT_AGES } from '../state/selection';
import type { UnusableRoot } from '../types';
import { usePageState, useShortenHome, useStore, useWords, type Navigate } from './context';
import { KindGroupsSettings } from './KindGroupsSettings';

const THEMES = [
  { id: 'system', label: 'System' },
  { id: 'light', label: 'Light' },
  { id: 'dark', label: 'Dark' },
] as const;

function ThemeControl({ theme }: { theme: string | undefined }) {
  const store = useStore();
  const shown = theme === 'light' || theme === 'dark' ? theme : 'system';
  const choose = (id: string) => void store.setTheme(id);

  function onKeyDown(event: KeyboardEvent): void {
    const step =
      event.key === 'ArrowRight' || event.key === 'ArrowDown'
        ? 1
        : event.key === 'ArrowLeft' || event.key === 'ArrowUp'
          ? -1
          : 0;
    if (step === 0) return;
    event.preventDefault();
    const index = THEMES.findIndex((t) => t.id === shown);
    const next = THEMES[(index + step + THEMES.length) % THEMES.length]!;
    choose(next.id);
    const group = event.currentTarget as HTMLElement;
    group.querySelector<HTMLElement>(`[data-theme-id="${next.id}"]`)?.focus();
  }

  return (
    <div class="segmented" role="radiogroup" aria-label="Appearance theme" onKeyDown={onKeyDown}>
      {THEMES.map((choice) => {
        const checked = choice.id === shown;
        return (
          <button
            type="button"
            key={choice.id}
            role="radio"
            aria-checked={checked}
            tabIndex={checked ? 0 : -1}
            data-theme-id={choice.id}
            class={`segmented__choice${checked ? ' segmented__choice--active' : ''}`}
            onClick={() => choose(choice.id)}
          >
            {choice.label}
          </button>
        );
      })}
    </div>
  );
}

function PreselectAgeControl({ days }: { days: number | null | undefined }) {
  const store = useStore();
  const shown = PRESELECT_AGES.find((age) => age === days);
  return (
    <label class="select-row">
      <span>Pre-select only items unused for</span>
      <select
        class="select"
        value={shown === undefined ? 'any' : String(shown)}
        onChange={(event) => {
          const value = event.currentTarget.value;
          void store.setPreselectAge(value === 'any' ? null : Number(value));
        }}
      >
        <option value="any">Any age</option>
        {PRESELECT_AGES.map((age) => (
          <option key={age} value={String(age)}>{`${age} days`}</option>
        ))}
      </select>
    </label>
  );
}

/** The ages offered for deleting what Quillbay moved to the Trash (the core's kTrashKeepAges). */
export const TRASH_KEEP_AGES = [1, 7, 30] as const;

function TrashKeepAgeControl({ days }: { days: number | null | undefined }) {
  const store = useStore();
  const shown = TRASH_KEEP_AGES.find((age) => age === days);
  return (
    <label class="select-row">
      <span>Delete what Quillbay moved to the Trash after:</span>
      <select
        class="select"
        value={shown === undefined ? 'never' : String(shown)}
        onChange={(event) => {
          const value = event.currentTarget.value;
          void store.setTrashKeepAge(value === 'never' ? null : Number(value));
        }}
      >
        <option value="never">Never</option>
        {TRASH_KEEP_AGES.map((age) => (
          <option key={age} value={String(age)}>
            {age === 1 ? '1 day' : `${age} days`}
          </option>
        ))}
      </select>
    </label>
  );
}

function ScanOnOpenControl({ enabled }: { enabled: boolean }) {
  const store = useStore();
  return (
    <label class="check-row">
      <input
        type="checkbox"
        class="checkbox"
        checked={enabled}
        onChange={(event) => void store.setScanOnOpen(event.currentTarget.checked)}
      />
      <span>Scan these folders when Quillbay opens</span>
    </label>
  );
}

/** The items and projects never suggested, each with the way back. */
function NeverSuggestedPanel({ paths }: { paths: readonly string[] }) {
  const store = useStore();
  const shorten = useShortenHome();
  return (
    <section class="panel settings-panel">
      <h2 class="panel__heading">Never suggested</h2>
      {paths.length === 0 ? (
        <p class="secondary-text">
          Nothing yet. “Never suggest this” in an item’s details keeps it, or its whole project, out of the list.
        </p>
      ) : (
        <ul class="roots" aria-label="Never suggested">
          {paths.map((path) => (
            <li class="root-row" key={path}>
              <code class="root-row__path" title={path}>
                {shorten(path)}
              </code>
              <button type="button" class="link" onClick={() => void store.suggestAgain(path)}>
                Suggest again
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

const PROBLEM_TEXTS: Record<string, string> = { notFound: 'Not found', cannotRead: 'Cannot be read' };

/** What the last scan found wrong with each root it could not scan, by the root as stored. */
function rootProblems(unusable: readonly UnusableRoot[] | null | undefined): Map<string, string> {
  return new Map((unusable ?? []).map((root) => [root.path, PROBLEM_TEXTS[root.problem] ?? 'Cannot be read']));
}

export function SettingsView({ navigate }: { navigate: Navigate }) {
  const store = useStore();
  const { settings, scanning, results } = usePageState();
  const problems = rootProblems(results?.summary?.unusableRoots);
  const rootList = useRef<HTMLUListElement>(null);
  const knownRoots = useRef<readonly string[] | undefined>(settings?.scanRoots);
  // A root added while the view is shown gets the focus, so keyboard users
  // land on what they chose.
  useEffect(() => {
    const known = knownRoots.current;
    knownRoots.current = settings?.scanRoots;
    if (!known || !settings) return;
    const added = settings.scanRoots.findIndex((root) => !known.includes(root));
    if (added >= 0) rootList.current?.querySelectorAll<HTMLElement>('.root-row__path')[added]?.focus();
  }, [settings]);
  const shorten = useShortenHome();
  const words = useWords();
  const [firstExample, secondExample] = words.exampleFolders;
  const roots = settings?.scanRoots ?? [];
  const rootsPresent = roots.length > 0;
  const neverScanned = settings !== undefined && settings.lastScanMs == null;
  const homeListed = roots.some((root) => shorten(root) === '~');

  return (
    <>
      <h1 class="view-title">Settings</h1>
      <section class="panel settings-panel">
        <h2 class="panel__heading">Project folders</h2>
        <p>
          Quillbay only scans folders you choose here, plus the standard locations of Xcode and of your tools' caches
          (listed under “What to look for”). Never your whole disk.
        </p>
        {rootsPresent ? (
          <ul class="roots" ref={rootList}>
            {roots.map((root) => (
              <li class="root-row" key={root}>
                <code class="root-row__path" title={root} tabIndex={-1}>
                  {shorten(root)}
                </code>
                {problems.has(root) && <span class="root-row__problem">{problems.get(root)}</span>}
                <button type="button" class="link" onClick={() => void store.removeScanRoot(root)}>
                  Remove
                </button>
              </li>
            ))}
          </ul>
        ) : (
          <p class="secondary-text">
            {`No folders yet. Add the place where your code lives, for example ${firstExample} or ${secondExample}.`}
          </p>
        )}
        {homeListed && (
          <p class="notice notice--warning">
            {`Your home folder is listed as a scan root. That works, but scans will be slower — a more specific folder like ${firstExample} is usually faster.`}
          </p>
        )}
        <div class="button-row">
          <button type="button" class="button" onClick={() => void store.chooseScanRoot()}>
            Add folder…
          </button>
          {rootsPresent && neverScanned && !scanning && (
            <button
              type="button"
              class="button button--primary"
              onClick={() => {
                void store.startScan();
                navigate('storage');
              }}
            >
              Scan now
            </button>
          )}
        </div>
        <ScanOnOpenControl enabled={settings?.preferences.scanOnOpen !== false} />
      </section>
      <section class="panel settings-panel">
        <h2 class="panel__heading">Selection</h2>
        <PreselectAgeControl days={settings?.preferences.preselectUnusedForDays} />
      </section>
      <NeverSuggestedPanel paths={settings?.preferences.neverSuggest ?? []} />
      <section class="panel settings-panel">
        <h2 class="panel__heading">Trash</h2>
        <TrashKeepAgeControl days={settings?.preferences.deleteTrashedAfterDays} />
      </section>
      <section class="panel settings-panel">
        <h2 class="panel__heading">Appearance</h2>
        <ThemeControl theme={settings?.preferences.theme} />
      </section>
      <KindGroupsSettings />
      <p class="footnote">
        {`Quillbay works entirely on ${words.thisMachine}. No accounts, no analytics, nothing uploaded. Cleanups move items to the Trash; nothing is deleted for good unless you ask for it.`}
      </p>
    </>
  );
}
