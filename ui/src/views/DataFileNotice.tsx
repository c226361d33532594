import { countOf, plural } from '../format';
import type { DataFileNotice as Notice } from '../types';

/** The sentences telling what start-up could not read from the data file. */
export function dataFileNoticeLines(notice: Notice | null | undefined): string[] {
  if (!notice) return [];
  const lines: string[] = [];
  if (typeof notice.backupFileName === 'string' && notice.backupFileName !== '') {
    lines.push(
      `Your settings and history could not be read, so Quillbay started fresh. The old file was kept as ${notice.backupFileName}.`,
    );
  }
  const skipped = notice.skippedHistoryRecords;
  if (typeof skipped === 'number' && skipped > 0) {
    lines.push(
      `${countOf(skipped, 'record', 'records')} of your reclaim history could not be read and ${plural(skipped, 'was', 'were')} left out.`,
    );
  }
  return lines;
}

/** Shown once per start of the page until dismissed. */
export function DataFileNotice({ notice, onDismiss }: { notice: Notice | null | undefined; onDismiss: () => void }) {
  const lines = dataFileNoticeLines(notice);
  if (lines.length === 0) return null;
  return (
    <div class="banner banner--warning" role="status">
      <span class="banner__text">
        {lines.map((line) => (
          <span key={line} class="banner__line">
            {line}
          </span>
        ))}
      </span>
      <button type="button" class="link" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}
