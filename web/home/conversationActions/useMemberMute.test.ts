import { describe, expect, it } from 'vitest';
import { chatMessage } from '../../test-support/homeKit';
import { describeMuteDuration, resolveMessageSenderId } from './useMemberMute';

describe('the member-mute dialog\'s texts', () => {
  it.each([
    [600, '10 分钟'],
    [3600, '1 小时'],
    [43200, '12 小时'],
    [86400, '1 天'],
    [604800, '7 天'],
    [-5, '0 分钟'],
    [Number.NaN, '0 分钟'],
  ])('describes %s seconds as "%s"', (seconds, text) => {
    expect(describeMuteDuration(seconds)).toBe(text);
  });

  it('finds the sender in the raw record when the message fields are empty', () => {
    expect(resolveMessageSenderId(chatMessage('m', { from: '', userID: '', sdkMessage: null, rawMessage: { sender: ' dave ' } }))).toBe('dave');
    expect(resolveMessageSenderId(chatMessage('m', { from: '', userID: '', sdkMessage: {}, rawMessage: {} }))).toBe('');
  });
});
