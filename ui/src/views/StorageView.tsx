import { useEffect, useMemo, useRef } from 'preact/hooks';
import { countOf, formatBytes, formatRelativeInSentence, plural } from '../format';
import { isKept } from '../state/selection';
import type { ScanItem, ScanSummary } from '../types';
import { BrandMark } from './BrandMark';
import { CacheFolderList, useCachePlaces } from './CachePlaces';
import { CategoryCard } from './CategoryCard';
import { usePageState, useShortenHome, useStore, useWords, type Navigate } from './context';
import { DockerCard } from './DockerCard';
import { KindCards } from './KindCards';
import { FreeNowButton } from './FreeSpace';
import { UndoButton } from './PutBack';
import { ReclaimBanner } from './ReclaimBanner';
import { CATEGORY_CARDS } from './kinds';
import { percentOf, selectedEligible, sumSizes } from './selectors';

interface StorageViewProps {
  now: number;
  navigate: Navigate;
  openConfirmation: () => void;
}

function CentredScreen({ heading, text, note }: { heading: string; text: string; note: string }) {
  return (
    <section class="centred-screen">
      <h1 class="centred-screen__heading">{heading}</h1>
      <p class="centred-screen__text">{text}</p>
      <p class="centred-screen__note">{note}</p>
    </section>
  );
}

function WelcomeScreen({ navigate }: { navigate: Navigate }) {
  const places = useCachePlaces();
  return (
    <section class="centred-screen">
      <BrandMark size={44} />
      <h1 class="centred-screen__heading">See what your development tools have left behind</h1>
      <p class="centred-screen__text">
        Choose the folder where your projects live. Quillbay measures their dependency folders and build outputs
        (JavaScript, Rust, Python, Go, Java, C and C++ and more), your tools' caches, Xcode data and Docker storage —
        and looks nowhere else. Nothing is moved unless you choose it.
      </p>
      {places && places.length > 0 ? (
        <p class="cache-places">
          {'Tool caches looked at: '}
          <CacheFolderList places={places} class="cache-places__list" />
          {'. Each group can be turned off in Settings under “What to look for”.'}
        </p>
      ) : (
        <p class="cache-places">
          The tool caches looked at are listed in Settings under “What to look for”, where each group can be turned off.
        </p>
      )}
      <button type="button" class="button button--primary button--large" onClick={() => navigate('settings')}>
        Choose project folders…
      </button>
      <p class="centred-screen__note">Local only. No accounts, no analytics, nothing uploaded.</p>
    </section>
  );
}

function ScanningScreen() {
  const { progress, settings } = usePageState();
  const shorten = useShortenHome();
  const firstRoot = settings?.scanRoots[0];
  const items = progress?.itemsDiscovered ?? 0;
  return (
    <section class="scanning-screen">
      <div class="scanning-screen__line">Scanning {firstRoot !== undefined ? shorten(firstRoot) : '…'}</div>
      <div class="big-figure">{formatBytes(progress?.bytesDiscovered ?? 0)}</div>
      <div class="scanning-screen__line">found so far · {countOf(items, 'item', 'items')}</div>
      <div class="scan-bar" aria-hidden="true" />
    </section>
  );
}

function ShareBar({
  safe,
  review,
  total,
  dockerBytes,
}: {
  safe: number;
  review: number;
  total: number;
  dockerBytes: number | undefined;
}) {
  const safeShare = percentOf(safe, total);
  const restShare = total > 0 ? Math.max(0, 100 - safeShare) : 0;
  return (
    <div class="share">
      <div class="share-bar">
        {safeShare > 0 && (
          <div
            class="share-bar__segment share-bar__segment--safe"
            style={{ flexGrow: safeShare }}
            title="Safe to reclaim"
          />
        )}
        {restShare > 0 && (
          <div
            class="share-bar__segment share-bar__segment--review"
            style={{ flexGrow: restShare }}
            title="Needs review"
          />
        )}
      </div>
      <div class="legend">
        <span class="legend__entry">
          <span class="swatch swatch--safe" aria-hidden="true" />
          Safe to reclaim · <strong>{formatBytes(safe)}</strong>
        </span>
        <span class="legend__entry">
          <span class="swatch swatch--review" aria-hidden="true" />
          Keep unless sure · <strong>{formatBytes(review)}</strong>
        </span>
        {dockerBytes !== undefined && dockerBytes > 0 && (
          <span class="legend__entry">
            <span class="swatch swatch--docker" aria-hidden="true" />
            Docker, informational · <strong>{formatBytes(dockerBytes)}</strong>
          </span>
        )}
      </div>
    </div>
  );
}

const ROOT_PROBLEM_WORDS: Record<string, string> = { notFound: 'not found', cannotRead: 'cannot be read' };

/**
 * The places a scan could not read, by name where the scan gives one: the
 * scan folders it could not use, then items it could read only in part,
 * then a count of the rest.
 */
export function unreadableText(
  summary: ScanSummary,
  items: readonly ScanItem[],
  shorten: (path: string) => string,
): string {
  const roots = (summary.unusableRoots ?? []).map(
    (root) => `${shorten(root.path)} (${ROOT_PROBLEM_WORDS[root.problem] ?? 'cannot be read'})`,
  );
  const partial = items.filter((item) => item.accessError != null).map((item) => `${item.name} (in part)`);
  const named = [...roots, ...partial];
  const others = Math.max(0, summary.inaccessibleCount - named.length);
  if (named.length === 0) return `${countOf(others, 'place', 'places')} could not be read`;
  const shown = named.slice(0, 3);
  const rest = named.length - shown.length + others;
  const list = rest > 0 ? [...shown, countOf(rest, 'other place', 'other places')] : shown;
  return `Could not read ${list.length > 1 ? `${list.slice(0, -1).join(', ')} and ${list[list.length - 1]}` : list[0]}`;
}

/** Items of each card, largest first; equal sizes keep their order in the results. */
function groupByCard(items: readonly ScanItem[]): Map<string, ScanItem[]> {
  const groups = new Map<string, ScanItem[]>();
  for (const card of CATEGORY_CARDS) {
    const members = items.filter((item) => item.category === card.category);
    // Array.prototype.sort is stable, which keeps ties in results order.
    members.sort((a, b) => b.sizeBytes - a.sizeBytes);
    groups.set(card.key, members);
  }
  return groups;
}

function Inventory({
  now,
  navigate,
  openConfirmation,
}: {
  now: number;
  navigate: Navigate;
  openConfirmation: () => void;
}) {
  const store = useStore();
  const { results, selection, settings, docker, dockerItems, lastReclaim, lastReclaimNames, freeBytes } =
    usePageState();
  const shorten = useShortenHome();
  const words = useWords();
  const heading = useRef<HTMLHeadingElement>(null);
  // A scan that just ended took the focused button away with the scanning
  // screen; the headline is the meaningful place to continue from.
  useEffect(() => {
    const active = document.activeElement;
    if (active === null || active === document.body) heading.current?.focus();
  }, []);
  const items = results?.items;
  const neverSuggest = settings?.preferences.neverSuggest;
  // Items the user asked never to suggest are left out of the cards and counted apart.
  const [listed, kept] = useMemo(() => {
    const all = items ?? [];
    return [all.filter((item) => !isKept(item, neverSuggest)), all.filter((item) => isKept(item, neverSuggest))];
  }, [items, neverSuggest]);
  const groups = useMemo(() => groupByCard(listed), [listed]);
  const summary = results?.summary;
  if (!results || !summary) return null;

  const cancelled = results.status === 'cancelled' || summary.cancelled;
  const safe = summary.safeBytes;
  const review = summary.reviewBytes + summary.highRiskBytes;
  const total = summary.totalBytes;
  const chosen = selectedEligible(results, selection, dockerItems);
  const deletesForGood = chosen.some((item) => item.category === 'docker');
  const chosenBytes = sumSizes(chosen);
  const dockerBytes = docker?.running ? sumSizes(docker.categories) : undefined;
  const firstRoot = settings?.scanRoots[0];

  return (
    <>
      <section class="headline">
        <div class="headline__figures">
          <h1 class="headline__label" tabIndex={-1} ref={heading}>
            {cancelled ? 'Partial scan (cancelled)' : `Developer storage on ${words.thisMachine}`}
          </h1>
          <div class="big-figure">{formatBytes(total)}</div>
          <div class="headline__line">
            {cancelled ? 'found before cancel · ' : 'found · '}
            <strong class="safe-text">
              {safe > 0 ? `${formatBytes(safe)} safe to reclaim` : 'nothing left to reclaim safely'}
            </strong>
            {cancelled && ' — run Scan again for a complete inventory'}
          </div>
          {freeBytes !== undefined && (
            <div class="headline__free">{`${formatBytes(freeBytes)} free on ${words.thisMachine}`}</div>
          )}
          {summary.inaccessibleCount > 0 && (
            <div class="headline__unreadable">
              {`${unreadableText(summary, items ?? [], shorten)} — sizes may be lower than on disk. `}
              <button type="button" class="link" onClick={() => navigate('settings')}>
                Open Settings
              </button>
            </div>
          )}
        </div>
        <div class="headline__action">
          <button
            type="button"
            class="button button--primary button--large"
            disabled={chosen.length === 0}
            onClick={openConfirmation}
          >
            {chosen.length === 0
              ? 'Nothing selected'
              : `Reclaim up to ${formatBytes(chosenBytes)} (${countOf(chosen.length, 'item', 'items')})…`}
          </button>
          <div class="headline__hint">
            {deletesForGood
              ? 'Docker items are deleted for good — everything else moves to Trash'
              : 'Moves to Trash — nothing is permanently deleted'}
          </div>
        </div>
      </section>
      {lastReclaim && (
        <ReclaimBanner
          outcome={lastReclaim}
          names={lastReclaimNames}
          onShowHistory={() => navigate('history')}
          onDismiss={store.dismissLastReclaim}
          actions={
            <>
              <UndoButton outcome={lastReclaim} />
              <FreeNowButton outcome={lastReclaim} />
            </>
          }
        />
      )}
      {(safe > 0 || review > 0) && <ShareBar safe={safe} review={review} total={total} dockerBytes={dockerBytes} />}
      {CATEGORY_CARDS.map((card) => {
        const members = groups.get(card.key) ?? [];
        return members.length > 0 ? (
          <CategoryCard key={card.key} card={card} items={members} total={total} now={now} />
        ) : null;
      })}
      <KindCards items={listed} total={total} now={now} />
      {kept.length > 0 && (
        <p class="kept-note">
          {`${countOf(kept.length, 'item', 'items')} (${formatBytes(sumSizes(kept))}) you asked never to suggest ${plural(kept.length, 'is', 'are')} not listed. `}
          <button type="button" class="link" onClick={() => navigate('settings')}>
            Manage in Settings
          </button>
        </p>
      )}
      {docker && <DockerCard docker={docker} items={dockerItems} now={now} />}
      {settings?.lastScanMs != null && (
        <p class="footnote">
          Last scan {formatRelativeInSentence(settings.lastScanMs, now)}
          {firstRoot !== undefined && ` · ${shorten(firstRoot)}`}
        </p>
      )}
    </>
  );
}

export function StorageView({ now, navigate, openConfirmation }: StorageViewProps) {
  const store = useStore();
  const { results, scanning, settings } = usePageState();
  const summary = results?.summary ?? undefined;
  const hasRoots = (settings?.scanRoots.length ?? 0) > 0;

  // Ask Docker once for every scan whose summary is shown, and again each
  // time the view is shown.
  const summaryScanId = summary?.scanId;
  useEffect(() => {
    if (summaryScanId !== undefined) void store.refreshDocker();
  }, [summaryScanId, store]);

  if (!summary && !scanning && !hasRoots) return <WelcomeScreen navigate={navigate} />;
  if (!summary && scanning) return <ScanningScreen />;
  if (!summary) {
    return (
      <CentredScreen
        heading="Ready to measure developer storage"
        text="Scan the folders you chose plus your tools' standard cache and Xcode locations. Safe items will be selected for you — nothing is deleted until you confirm."
        note="Use Scan in the sidebar to begin."
      />
    );
  }
  if (results?.status === 'failed' && !scanning) {
    return (
      <CentredScreen
        heading="Scan didn’t finish"
        text="Something went wrong while measuring storage. Try scanning again — nothing was moved to Trash."
        note="Use Scan in the sidebar to retry."
      />
    );
  }
  return <Inventory now={now} navigate={navigate} openConfirmation={openConfirmation} />;
}
