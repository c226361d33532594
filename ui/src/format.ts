// How numbers, sizes, times and paths are written on the page.

export const DASH = '—';

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

/** Decimal byte count: "0 B", "999 B", "1.5 KB", "123 MB"; "—" for anything not a size. */
export function formatBytes(bytes: number | null | undefined): string {
  if (typeof bytes !== 'number' || !Number.isFinite(bytes) || bytes < 0) return DASH;
  if (bytes === 0) return '0 B';
  let unit = 0;
  let value = bytes;
  while (value >= 1000 && unit < UNITS.length - 1) {
    value /= 1000;
    unit += 1;
  }
  // The decimals are chosen on the unrounded value, so 99,950 B is "100.0 KB".
  if (value >= 100 || unit === 0) return `${Math.round(value)} ${UNITS[unit]}`;
  const tenths = Math.round(value * 10);
  return `${Math.floor(tenths / 10)}.${tenths % 10} ${UNITS[unit]}`;
}

/** "word" or "words" by the count: singular only for exactly 1. */
export function plural(count: number, singular: string, pluralForm: string): string {
  return count === 1 ? singular : pluralForm;
}

const countFormat = new Intl.NumberFormat('en-US', { maximumFractionDigits: 0 });

/** A count as the page's English text writes it: "5,000". */
export function formatCount(count: number): string {
  return countFormat.format(count);
}

/** "3 items", "1 item", "5,000 items". */
export function countOf(count: number, singular: string, pluralForm: string): string {
  return `${formatCount(count)} ${plural(count, singular, pluralForm)}`;
}

function isTimestamp(ms: number | null | undefined): ms is number {
  return typeof ms === 'number' && Number.isFinite(ms) && ms >= 0;
}

const dateFormat = new Intl.DateTimeFormat(undefined, { year: 'numeric', month: 'short', day: 'numeric' });

/** The locale's short date, for example "Mar 5, 2025"; "—" when absent. */
export function formatDate(ms: number | null | undefined): string {
  if (!isTimestamp(ms)) return DASH;
  return dateFormat.format(new Date(ms));
}

/** "Just now", "5 minutes ago", "2 days ago", or the date for the future and beyond 30 days. */
export function formatRelative(ms: number | null | undefined, now: number = Date.now()): string {
  if (!isTimestamp(ms)) return DASH;
  const seconds = Math.round((now - ms) / 1000);
  if (seconds < 0) return formatDate(ms);
  if (seconds < 60) return 'Just now';
  const minutes = Math.round(seconds / 60);
  if (minutes < 60) return `${countOf(minutes, 'minute', 'minutes')} ago`;
  const hours = Math.round(minutes / 60);
  if (hours < 24) return `${countOf(hours, 'hour', 'hours')} ago`;
  const days = Math.round(hours / 24);
  if (days < 30) return `${countOf(days, 'day', 'days')} ago`;
  return formatDate(ms);
}

/** The relative time inside a sentence: "Last scan just now", "Used 2 days ago". */
export function formatRelativeInSentence(ms: number | null | undefined, now: number = Date.now()): string {
  const text = formatRelative(ms, now);
  return text === 'Just now' ? 'just now' : text;
}

/** `home` without trailing separators; none for an absent, relative or root home. */
function homePrefix(home: string | null | undefined): string | undefined {
  if (typeof home !== 'string' || !home.startsWith('/')) return undefined;
  const trimmed = home.replace(/\/+$/, '');
  return trimmed === '' ? undefined : trimmed;
}

/**
 * With home "/home/ann": "/home/ann/dev/app" → "~/dev/app", "/home/ann" → "~";
 * paths outside the home folder (including "/home/anna") and every path while
 * the home folder is unknown are unchanged.
 */
export function shortenHome(path: string, home: string | null | undefined): string {
  const prefix = homePrefix(home);
  if (prefix === undefined || !path.startsWith(prefix)) return path;
  const rest = path.slice(prefix.length);
  if (rest === '' || rest.startsWith('/')) return `~${rest}`;
  return path;
}

export const TRUNCATE_LENGTH = 48;

/** Keeps the first 24 and last 23 UTF-16 units of a text longer than 48, joined by "…". */
export function truncateMiddle(text: string): string {
  if (text.length <= TRUNCATE_LENGTH) return text;
  return `${text.slice(0, 24)}…${text.slice(-23)}`;
}

/** "a", "a and b", "a, b and c"; beyond `max` names, the first `max` and "and 4,997 more". */
export function listNames(names: readonly string[], max = 3): string {
  if (names.length <= max) {
    if (names.length <= 1) return names.join('');
    return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
  }
  return `${names.slice(0, max).join(', ')} and ${formatCount(names.length - max)} more`;
}

/** How a failure is named in a short line, first match wins; the full text goes in its tooltip. */
const SHORT_REASONS: ReadonlyArray<{ pattern: RegExp; reason: string }> = [
  { pattern: /permission denied|operation not permitted/i, reason: 'Permission denied' },
  { pattern: /no such file|no longer exists|not found/i, reason: 'No longer exists' },
  { pattern: /read-only file system/i, reason: 'Read-only file system' },
  {
    pattern: /changed (since|after|during)|became a symlink|now a symlink|no longer a directory/i,
    reason: 'Changed since the scan',
  },
];

/** Failures this short are shown whole. */
const SHORT_REASON_LENGTH = 60;

/**
 * A failure's reason in a few words: a known cause by name, a short
 * message as it is, else its lead ("Could not move to Trash").
 */
export function shortReason(message: string): string {
  const known = SHORT_REASONS.find((rule) => rule.pattern.test(message));
  if (known) return known.reason;
  if (message.length <= SHORT_REASON_LENGTH) return message;
  const lead = message.split(/: |\. /)[0] ?? message;
  return lead.length <= SHORT_REASON_LENGTH ? lead : `${lead.slice(0, SHORT_REASON_LENGTH - 1)}…`;
}
