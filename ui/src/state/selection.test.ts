import { describe, expect, it } from 'vitest';
import { item } from '../test/fixtures';
import type { ScanItem } from '../types';
import { DAY_MS, isPreselected, isSuggested, selectionAfterScan } from './selection';

const NOW = 1_750_000_000_000;
const project = '/w/shop';
const base = (overrides: Partial<ScanItem> = {}) =>
  item({ id: 'x', path: `${project}/node_modules`, projectPath: project, ...overrides });

describe('the one rule for what the page ticks on its own', () => {
  it.each<[string, Partial<ScanItem>, string[] | undefined, boolean]>([
    ['eligible and safe to regenerate', {}, undefined, true],
    ['safe but not eligible', { eligible: false }, undefined, false],
    ['eligible but review recommended', { safety: 'reviewRecommended' }, undefined, false],
    ['eligible but high risk', { safety: 'highRisk' }, undefined, false],
    ['kept out by its own path', {}, [`${project}/node_modules`], false],
    ['kept out by its project', {}, [project], false],
    ['a list naming other places', {}, ['/w/other', `${project}/dist`], true],
    ['an empty list', {}, [], true],
    ['no project, a list naming a project', { projectPath: null }, [project], true],
  ])('%s → %s', (_case, overrides, neverSuggest, suggested) => {
    expect(isSuggested(base(overrides), neverSuggest)).toBe(suggested);
  });
});

describe('pre-selection by age', () => {
  const aged = (days: number | null, overrides: Partial<ScanItem> = {}) =>
    base({ lastModifiedMs: days === null ? null : NOW - days * DAY_MS, ...overrides });

  it.each<[string, ScanItem, number | null | undefined, string[] | undefined, boolean]>([
    ['any age, used today', aged(0), undefined, undefined, true],
    ['any age (null), unknown age', aged(null), null, undefined, true],
    ['30 days, unused for 31', aged(31), 30, undefined, true],
    ['30 days, unused for exactly 30', aged(30), 30, undefined, true],
    ['30 days, used 29 days ago', aged(29), 30, undefined, false],
    ['30 days, unknown age', aged(null), 30, undefined, false],
    ['30 days, a time in the future', aged(-2), 30, undefined, false],
    ['old enough but review recommended', aged(365, { safety: 'reviewRecommended' }), 30, undefined, false],
    ['old enough but not eligible', aged(365, { eligible: false }), undefined, undefined, false],
    ['old enough but kept out', aged(365), 30, [project], false],
  ])('%s → %s', (_case, scanned, unusedForDays, neverSuggest, preselected) => {
    expect(isPreselected(scanned, unusedForDays, NOW, neverSuggest)).toBe(preselected);
  });

  it('lets a hand choice win over the rule, but never ticks an ineligible item', () => {
    const items = [
      base({ id: 'kept', path: '/w/a/node_modules', projectPath: '/w/a' }),
      base({ id: 'review', safety: 'reviewRecommended' }),
      base({ id: 'untouched' }),
      base({ id: 'unticked' }),
      base({ id: 'locked', eligible: false }),
    ];
    const choices = new Map([
      ['kept', true],
      ['review', true],
      ['unticked', false],
      ['locked', true],
    ]);
    const selected = selectionAfterScan(items, choices, undefined, NOW, ['/w/a']);
    expect([...selected].sort()).toEqual(['kept', 'review', 'untouched']);
  });
});
