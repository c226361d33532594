// Records exchanged with the application core, in their JSON form.
// A member that arrives as null counts as absent everywhere on the page.

export type ScanCategory =
  'nodeModules' | 'xcodeDerivedData' | 'xcodeArchives' | 'docker' | 'buildOutput' | 'toolCache';
export type SafetyLevel = 'safeToRegenerate' | 'reviewRecommended' | 'highRisk';
export type ScanStatus = 'idle' | 'running' | 'completed' | 'cancelled' | 'failed';

export interface ScanItem {
  id: string;
  name: string;
  category: ScanCategory;
  path: string;
  projectPath?: string | null;
  sizeBytes: number;
  lastModifiedMs?: number | null;
  safety: SafetyLevel;
  explanation: string;
  regenerateHint?: string | null;
  cleanupSupported: boolean;
  eligible: boolean;
  hasLockfile?: boolean | null;
  accessError?: string | null;
  pathDev?: number | null;
  pathIno?: number | null;
  /** The rule that found a build output or tool cache, for example "cargo". */
  kind?: string | null;
  /** Why an item Docker still uses may not be removed. */
  inUseReason?: string | null;
  /** The folders an item of many small folders stands for (Python's bytecode of one project); moving the item moves these, never its own path. */
  parts?: readonly ItemPart[] | null;
}

export interface ItemPart {
  path: string;
  sizeBytes: number;
}

export interface ScanSummary {
  scanId: number;
  startedAtMs: number;
  finishedAtMs: number;
  itemCount: number;
  totalBytes: number;
  safeBytes: number;
  reviewBytes: number;
  highRiskBytes: number;
  cancelled: boolean;
  inaccessibleCount: number;
  /** Scan roots that could not be scanned at all; absent when there were none. */
  unusableRoots?: UnusableRoot[] | null;
}

export interface UnusableRoot {
  path: string;
  problem: string; // 'notFound' or 'cannotRead'
}

export interface ScanProgress {
  scanId: number;
  phase: string;
  itemsDiscovered: number;
  bytesDiscovered: number;
  currentPath?: string | null;
}

export interface ScanResults {
  status: ScanStatus;
  scanId: number;
  items: ScanItem[];
  summary: ScanSummary | null;
}

export interface ReclaimRecord {
  itemId: string;
  timestampMs: number;
  path: string;
  // A record may name a category this page does not know yet.
  // eslint-disable-next-line @typescript-eslint/no-redundant-type-constituents
  category: ScanCategory | string;
  sizeBytes: number;
  success: boolean;
  error?: string | null;
  /** Where the item went inside the Trash's files/ folder. */
  trashPath?: string | null;
  /** When the item was put back from the Trash. */
  restoredAtMs?: number | null;
  /** What the removal gave back: Docker's usage before and after, or a deleted Trash entry's size. */
  freedBytes?: number | null;
  /** When its Trash entry was deleted for good. */
  deletedAtMs?: number | null;
}

/** What deleting Trash entries for good did; the free space measured before and after. */
export interface DeleteOutcome {
  records: {
    itemId: string;
    timestampMs: number;
    path?: string;
    success: boolean;
    freedBytes?: number;
    error?: string;
  }[];
  deletedCount: number;
  failedCount: number;
  freedBytes: number;
  freeBytesBefore?: number;
  freeBytesAfter?: number;
}

/** Names one history record: the item and the time of the reclaim that moved it. */
export interface RecordKey {
  itemId: string;
  timestampMs: number;
}

export interface RestoreResult extends RecordKey {
  path?: string | null;
  success: boolean;
  error?: string | null;
}

export interface RestoreOutcome {
  records: RestoreResult[];
  restoredCount: number;
  failedCount: number;
}

/** A folder where a tool keeps its cache, looked at by every scan unless its group is off. */
export interface CachePlace {
  /** The "What to look for" group that turns it off. */
  group: string;
  path: string;
}

/**
 * The core's answer for one history record that moved a folder to the Trash: whether it
 * can be put back and deleted for good now, and when not, the reason to show.
 */
export interface TrashPresence extends RecordKey {
  /** Whether it can be put back now. */
  inTrash: boolean;
  putBackRefusal?: string;
  canDeleteForGood: boolean;
  deleteForGoodRefusal?: string;
}

export interface ReclaimOutcome {
  records: ReclaimRecord[];
  reclaimedBytes: number;
  failedCount: number;
}

export interface Preferences {
  theme: string;
  /** Only items unused for this many days are pre-selected; absent for any age. */
  preselectUnusedForDays?: number | null;
  /** The "What to look for" groups turned off; absent when all are on. */
  disabledKindGroups?: string[];
  /** What Quillbay moved to the Trash is deleted for good after this many days; absent for never. */
  deleteTrashedAfterDays?: number | null;
  /** Whether the window scans the project folders as it opens; absent for on. */
  scanOnOpen?: boolean | null;
  /** Paths of items and projects never to be suggested; absent when none. */
  neverSuggest?: string[];
}

export interface Settings {
  scanRoots: string[];
  lastScanMs: number | null;
  preferences: Preferences;
  /** The user's home folder, for home shortening; absent from an older application. */
  homeFolder?: string | null;
  /** Present only when this start-up could not read all of the data file. */
  dataFileNotice?: DataFileNotice | null;
}

export interface DataFileNotice {
  /** The name the unreadable data file was kept under. */
  backupFileName?: string | null;
  /** History records that could not be read and were left out. */
  skippedHistoryRecords?: number | null;
}

export interface DockerCategoryUsage {
  label: string;
  totalCount: number;
  activeCount: number;
  sizeBytes: number;
  reclaimableBytes: number;
}

export interface DockerUsage {
  installed: boolean;
  running: boolean;
  categories: DockerCategoryUsage[];
  error?: string | null;
}

/** Docker's objects as items; removing them deletes them for good. */
export interface DockerItems {
  installed: boolean;
  running: boolean;
  items: ScanItem[];
  error?: string | null;
}
