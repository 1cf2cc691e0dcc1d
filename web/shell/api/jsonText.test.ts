// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { exactIntegerId, toJsonText } from './jsonText';

describe('toJsonText', () => {
  it('writes bigint values as exact integer literals beside ordinary members', () => {
    const text = toJsonText({ faceOssId: 1234567890123456789n, ids: [9007199254740993n], name: 'a' });
    expect(text).toBe('{"faceOssId":1234567890123456789,"ids":[9007199254740993],"name":"a"}');
  });

  it('leaves a text that looks like its marker alone', () => {
    const text = toJsonText({ note: ':0', id: 1n });
    expect(JSON.parse(text)).toEqual({ note: ':0', id: 1 });
  });
});

describe('exactIntegerId', () => {
  it.each([
    ['1024', 1024n],
    [' 1844674407370955161 ', 1844674407370955161n],
    ['9223372036854775807', 9223372036854775807n],
  ])('reads %j exactly', (text, id) => {
    expect(exactIntegerId(text)).toBe(id);
  });

  it.each(['', 'abc', '1024abc', '-5', '1.5', '9223372036854775808', '12345678901234567890'])('refuses %j', (text) => {
    expect(exactIntegerId(text)).toBeNull();
  });
});
