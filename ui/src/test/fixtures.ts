// Small builders for the records the page reads.

import type {
  DockerItems,
  DockerUsage,
  ReclaimOutcome,
  ReclaimRecord,
  ScanItem,
  ScanProgress,
  ScanResults,
  ScanSummary,
  Settings,
  TrashPresence,
} from '../types';
import { recordKey } from '../state/historyOps';

/** The home folder the fixtures' application reports. */
export const HOME = '/home/ann';

let counter = 0;

export function item(overrides: Partial<ScanItem> = {}): ScanItem {
  counter += 1;
  const name = overrides.name ?? `app-${counter}`;
  return {
    id: overrides.id ?? `id-${counter}`,
    name,
    category: 'nodeModules',
    path: `/Volumes/Work/${name}/node_modules`,
    projectPath: `/Volumes/Work/${name}`,
    sizeBytes: 1000,
    safety: 'safeToRegenerate',
    explanation: 'Installed packages.',
    cleanupSupported: true,
    eligible: true,
    ...overrides,
  };
}

/** A summary whose totals are computed from the items, as the core does. */
export function summaryOf(items: readonly ScanItem[], overrides: Partial<ScanSummary> = {}): ScanSummary {
  const sum = (level?: ScanItem['safety']) =>
    items.filter((i) => level === undefined || i.safety === level).reduce((t, i) => t + i.sizeBytes, 0);
  return {
    scanId: 1,
    startedAtMs: 1_700_000_000_000,
    finishedAtMs: 1_700_000_060_000,
    itemCount: items.length,
    totalBytes: sum(),
    safeBytes: sum('safeToRegenerate'),
    reviewBytes: sum('reviewRecommended'),
    highRiskBytes: sum('highRisk'),
    cancelled: false,
    inaccessibleCount: 0,
    ...overrides,
  };
}

export function completed(items: ScanItem[], overrides: Partial<ScanResults> = {}): ScanResults {
  const scanId = overrides.scanId ?? 1;
  return {
    status: 'completed',
    scanId,
    items,
    summary: summaryOf(items, { scanId }),
    ...overrides,
  };
}

export function running(scanId: number): ScanResults {
  return { status: 'running', scanId, items: [], summary: null };
}

export function progress(scanId: number, overrides: Partial<ScanProgress> = {}): ScanProgress {
  return { scanId, phase: 'Scanning JavaScript projects', itemsDiscovered: 1, bytesDiscovered: 0, ...overrides };
}

export function settings(overrides: Partial<Settings> = {}): Settings {
  return { scanRoots: [], lastScanMs: null, preferences: { theme: 'system' }, homeFolder: HOME, ...overrides };
}

export function record(overrides: Partial<ReclaimRecord> = {}): ReclaimRecord {
  return {
    itemId: 'id-x',
    timestampMs: 1_700_000_000_000,
    path: '/Volumes/Work/app/node_modules',
    category: 'nodeModules',
    sizeBytes: 1000,
    success: true,
    ...overrides,
  };
}

/** The core's get_trash_presence entry for a record: put back and deleted for good alike, or both refused. */
export function trashAnswer(subject: ReclaimRecord, refusal?: string): TrashPresence {
  return {
    itemId: subject.itemId,
    timestampMs: subject.timestampMs,
    inTrash: refusal === undefined,
    canDeleteForGood: refusal === undefined,
    ...(refusal === undefined ? {} : { putBackRefusal: refusal, deleteForGoodRefusal: refusal }),
  };
}

/** The core's answers as the store keeps them. */
export function presenceMap(answers: readonly TrashPresence[]): Map<string, TrashPresence> {
  return new Map(answers.map((entry) => [recordKey(entry), entry]));
}

export function outcome(records: ReclaimRecord[], reclaimedBytes?: number): ReclaimOutcome {
  return {
    records,
    reclaimedBytes: reclaimedBytes ?? records.filter((r) => r.success).reduce((t, r) => t + r.sizeBytes, 0),
    failedCount: records.filter((r) => !r.success).length,
  };
}

export function dockerRunning(sizes: number[]): DockerUsage {
  const labels = ['Images', 'Containers', 'Volumes', 'Build cache'];
  return {
    installed: true,
    running: true,
    categories: sizes.map((sizeBytes, i) => ({
      label: labels[i] ?? `Kind ${i}`,
      totalCount: 3,
      activeCount: i === 0 ? 2 : 0,
      sizeBytes,
      reclaimableBytes: Math.floor(sizeBytes / 2),
    })),
  };
}

/** A Docker object as get_docker_items lists it: an unused image unless told otherwise. */
export function dockerItem(overrides: Partial<ScanItem> = {}): ScanItem {
  return item({
    category: 'docker',
    kind: 'docker-image',
    path: `docker:image/sha256:${overrides.id ?? 'd1'}`,
    name: 'qb/app:latest',
    safety: 'reviewRecommended',
    explanation: 'A Docker image.',
    eligible: true,
    ...overrides,
  });
}

export function dockerListing(items: ScanItem[]): DockerItems {
  return { installed: true, running: true, items };
}
