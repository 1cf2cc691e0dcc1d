// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { MUTE_DURATION_OPTIONS, muteDurationText } from './muteDuration';

describe('muteDurationText', () => {
  it('reads each offered duration as its own label', () => {
    expect(MUTE_DURATION_OPTIONS.map((option) => muteDurationText(option.seconds))).toEqual(MUTE_DURATION_OPTIONS.map((option) => option.label));
  });

  it.each([
    [59, '0 分钟'],
    [7200, '2 小时'],
    [90000, '1 天'],
    [2147483648, '永久'],
  ])('%i seconds read %j', (seconds, text) => {
    expect(muteDurationText(seconds)).toBe(text);
  });
});
