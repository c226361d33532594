import { describe, expect, it } from 'vitest';
import {
  countOf,
  formatBytes,
  formatDate,
  formatRelative,
  listNames,
  shortenHome,
  shortReason,
  truncateMiddle,
} from './format';

describe('formatBytes', () => {
  it.each([
    [0, '0 B'],
    [1, '1 B'],
    [999, '999 B'],
    [1000, '1.0 KB'],
    [1500, '1.5 KB'],
    [1050, '1.1 KB'],
    [99_949, '99.9 KB'],
    [99_950, '100.0 KB'],
    [100_000, '100 KB'],
    [999_960, '1000 KB'],
    [1_000_000, '1.0 MB'],
    [123_456_789, '123 MB'],
    [2_073_000_000, '2.1 GB'],
    [3_400_000_000, '3.4 GB'],
    [1e12, '1.0 TB'],
    [5e15, '5000 TB'],
  ])('%d bytes → %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it.each([-1, Number.NaN, Number.POSITIVE_INFINITY, null, undefined])('%s → —', (value) => {
    expect(formatBytes(value)).toBe('—');
  });
});

describe('formatRelative', () => {
  const now = 1_750_000_000_000;
  const ago = (seconds: number) => now - seconds * 1000;

  it.each([
    [0, 'Just now'],
    [59.4, 'Just now'],
    [59.5, '1 minute ago'],
    [89, '1 minute ago'],
    [90, '2 minutes ago'],
    [3569, '59 minutes ago'],
    [3570, '1 hour ago'],
    [2 * 3600, '2 hours ago'],
    [23 * 3600 + 29 * 60, '23 hours ago'],
    [23 * 3600 + 30 * 60, '1 day ago'],
    [5 * 86_400, '5 days ago'],
    [29 * 86_400 + 11 * 3600, '29 days ago'],
  ])('%d seconds ago → %s', (seconds, text) => {
    expect(formatRelative(ago(seconds), now)).toBe(text);
  });

  it('uses the date form for the future and from 30 days on', () => {
    expect(formatRelative(now + 5000, now)).toBe(formatDate(now + 5000));
    const old = ago(29 * 86_400 + 12 * 3600);
    expect(formatRelative(old, now)).toBe(formatDate(old));
  });

  it('treats half a second in the future as now', () => {
    expect(formatRelative(now + 500, now)).toBe('Just now');
  });

  it.each([null, undefined, -1, Number.NaN])('%s → —', (value) => {
    expect(formatRelative(value, now)).toBe('—');
  });
});

describe('formatDate', () => {
  it('writes the locale date with year, short month and day', () => {
    const ms = Date.UTC(2025, 2, 5, 12);
    const expected = new Intl.DateTimeFormat(undefined, { year: 'numeric', month: 'short', day: 'numeric' }).format(
      new Date(ms),
    );
    expect(formatDate(ms)).toBe(expected);
    expect(formatDate(ms)).toContain('2025');
  });

  it('writes — for an absent time', () => {
    expect(formatDate(undefined)).toBe('—');
    expect(formatDate(null)).toBe('—');
  });
});

describe('shortenHome', () => {
  it.each<[string, string | null | undefined, string]>([
    ['/home/ann/dev/app', '/home/ann', '~/dev/app'],
    ['/home/ann', '/home/ann', '~'],
    ['/home/ann/', '/home/ann', '~/'],
    ['/home/ann/dev', '/home/ann/', '~/dev'],
    ['/home/anna/dev', '/home/ann', '/home/anna/dev'],
    ['/home', '/home/ann', '/home'],
    ['/srv/home/ann/x', '/home/ann', '/srv/home/ann/x'],
    ['/Volumes/Work/app', '/home/ann', '/Volumes/Work/app'],
    ['/Users/ann/dev/app', '/Users/ann', '~/dev/app'],
    ['/Users/ann/dev/app', '/home/ann', '/Users/ann/dev/app'],
    ['/home/ann/dev', undefined, '/home/ann/dev'],
    ['/home/ann/dev', null, '/home/ann/dev'],
    ['/etc', '/', '/etc'],
    ['/home/ann', 'home/ann', '/home/ann'],
  ])('%s with home %s → %s', (path, home, shown) => {
    expect(shortenHome(path, home)).toBe(shown);
  });
});

describe('truncateMiddle', () => {
  it('keeps texts of up to 48 units', () => {
    const exactly = 'x'.repeat(48);
    expect(truncateMiddle(exactly)).toBe(exactly);
  });

  it('keeps the first 24 and the last 23 units of a 60-unit text', () => {
    const text = 'abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWX';
    expect(text).toHaveLength(60);
    const cut = truncateMiddle(text);
    expect(cut).toBe(`${text.slice(0, 24)}…${text.slice(37)}`);
    expect(cut).toHaveLength(48);
  });

  it('counts UTF-16 units, not characters', () => {
    const emoji = '😀'.repeat(25); // 50 units
    expect(truncateMiddle(emoji)).toHaveLength(48);
  });
});

describe('countOf', () => {
  it.each([
    [0, '0 items'],
    [1, '1 item'],
    [3, '3 items'],
    [999, '999 items'],
    [5000, '5,000 items'],
    [1234567, '1,234,567 items'],
  ])('%d → %s', (count, text) => {
    expect(countOf(count, 'item', 'items')).toBe(text);
  });
});

describe('listNames', () => {
  it.each<[string[], string]>([
    [[], ''],
    [['a'], 'a'],
    [['a', 'b'], 'a and b'],
    [['a', 'b', 'c'], 'a, b and c'],
    [['a', 'b', 'c', 'd'], 'a, b, c and 1 more'],
    [Array.from({ length: 5000 }, (_, i) => `p${i}`), 'p0, p1, p2 and 4,997 more'],
  ])('%j reads %s', (names, text) => {
    expect(listNames(names)).toBe(text);
  });
});

describe('shortReason', () => {
  const LONG_TRASH =
    'Could not move to Trash: Unable to trash file “/home/ann/dev/some/deep/project/node_modules”: Operation not supported';
  it.each<[string, string]>([
    [
      'Could not move to Trash: Error removing file /home/ann/dev/app/node_modules: Permission denied',
      'Permission denied',
    ],
    ['Could not inspect item: Operation not permitted', 'Permission denied'],
    ['The item no longer exists at its original location.', 'No longer exists'],
    ['Could not inspect item: No such file or directory', 'No longer exists'],
    ['Could not move to Trash: Read-only file system', 'Read-only file system'],
    ['The item at this path changed since the scan; not removing.', 'Changed since the scan'],
    ['The path became a symlink; refusing to follow it.', 'Changed since the scan'],
    [
      'The item is no longer inside a configured scan folder.',
      'The item is no longer inside a configured scan folder.',
    ],
    ['In use by 1 container.', 'In use by 1 container.'],
    [LONG_TRASH, 'Could not move to Trash'],
    ['x'.repeat(80), `${'x'.repeat(59)}…`],
  ])('%s → %s', (message, reason) => {
    expect(shortReason(message)).toBe(reason);
  });
});
