import { act, cleanup, fireEvent, screen } from '@testing-library/preact';
import { afterEach, describe, expect, it } from 'vitest';
import { settled } from '../test/fakeBridge';
import { completed, settings } from '../test/fixtures';
import { quietBridge, renderPage } from '../test/render';
import type { DataFileNotice } from '../types';
import { dataFileNoticeLines } from './DataFileNotice';
import { Frame } from './Frame';

afterEach(cleanup);

const FRESH =
  'Your settings and history could not be read, so Quillbay started fresh. The old file was kept as quillbay.json.bak.1700000000000.';

describe('data file notice', () => {
  it.each<[string, DataFileNotice | undefined, string[]]>([
    ['absent', undefined, []],
    ['empty', {}, []],
    ['copied aside', { backupFileName: 'quillbay.json.bak.1700000000000' }, [FRESH]],
    [
      'one record skipped',
      { skippedHistoryRecords: 1 },
      ['1 record of your reclaim history could not be read and was left out.'],
    ],
    [
      'both',
      { backupFileName: 'quillbay.json.bak.1700000000000', skippedHistoryRecords: 4 },
      [FRESH, '4 records of your reclaim history could not be read and were left out.'],
    ],
    ['zero skipped', { skippedHistoryRecords: 0 }, []],
  ])('%s', (_case, notice, lines) => {
    expect(dataFileNoticeLines(notice)).toEqual(lines);
  });

  it('shows once in the window and stays away after Dismiss, even when settings are read again', async () => {
    const notice = { backupFileName: 'quillbay.json.bak.1700000000000' };
    const bridge = quietBridge()
      .on('get_settings', () => settings({ scanRoots: ['/w'], dataFileNotice: notice }))
      .on('get_scan_results', () => completed([]))
      .on('get_reclaim_history', () => []);
    const { store } = renderPage(<Frame />, { bridge });
    await act(async () => {
      await store.start();
      await settled();
    });
    expect(screen.getByText(FRESH)).toBeTruthy();
    fireEvent.click(screen.getByText(FRESH).closest('.banner')!.querySelector('button')!);
    expect(screen.queryByText(FRESH)).toBeNull();
    bridge.on('add_scan_root', () => settings({ scanRoots: ['/w', '/x'], dataFileNotice: notice }));
    await act(async () => {
      await store.addScanRoot('/x');
    });
    expect(store.getState().settings?.dataFileNotice).toEqual(notice);
    expect(screen.queryByText(FRESH)).toBeNull();
  });
});
