import { describe, expect, it } from 'vitest';
import { errorText } from './errorText';

describe('error text', () => {
  const cyclic: Record<string, unknown> = {};
  cyclic.self = cyclic;

  it.each<[string, unknown, string]>([
    ['a text unchanged', 'Wait for the current scan to finish first.', 'Wait for the current scan to finish first.'],
    ['an empty text unchanged', '', ''],
    ['an error object by its message', new Error('Could not move to Trash: busy'), 'Could not move to Trash: busy'],
    ['an error object without a message as JSON', new Error(''), '{}'],
    ['an object with a message member', { message: 'Docker error: x' }, 'Docker error: x'],
    ['an object with a blank message as JSON', { message: '  ', code: 2 }, '{"message":"  ","code":2}'],
    ['an object with a non-text message as JSON', { message: 5 }, '{"message":5}'],
    ['a number as JSON', 42, '42'],
    ['null as JSON', null, 'null'],
    ['undefined by the fallback', undefined, 'Something went wrong.'],
    ['a cyclic object by the fallback', cyclic, 'Something went wrong.'],
    ['a big integer by the fallback', 10n, 'Something went wrong.'],
  ])('writes %s', (_case, failure, text) => {
    expect(errorText(failure)).toBe(text);
  });
});
