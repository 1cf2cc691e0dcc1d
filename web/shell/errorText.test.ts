import { describe, expect, it } from 'vitest';
import { errorMessageOr, thrownTextOr, trimmedThrownTextOr } from './errorText';

const FALLBACK = '操作失败';

describe.each([
  ['errorMessageOr', errorMessageOr, { padded: ' 链接已失效 ', string: FALLBACK, paddedString: FALLBACK }],
  ['thrownTextOr', thrownTextOr, { padded: ' 链接已失效 ', string: '网络异常', paddedString: ' 网络异常\n' }],
  ['trimmedThrownTextOr', trimmedThrownTextOr, { padded: '链接已失效', string: '网络异常', paddedString: '网络异常' }],
] as const)('%s', (_name, read, expected) => {
  it.each([
    ['an Error', new Error('链接已失效'), '链接已失效'],
    ['an Error with padded text', new Error(' 链接已失效 '), expected.padded],
    ['an Error with a blank message', new Error('  '), FALLBACK],
    ['an Error without a message', new Error(), FALLBACK],
    ['a thrown string', '网络异常', expected.string],
    ['a thrown padded string', ' 网络异常\n', expected.paddedString],
    ['a thrown blank string', ' \t', FALLBACK],
    ['a thrown object with a message', { message: '不是错误' }, FALLBACK],
    ['a thrown number', 404, FALLBACK],
    ['null', null, FALLBACK],
    ['undefined', undefined, FALLBACK],
  ])('shows %s as the caller reads it', (_case, error, shown) => {
    expect(read(error, FALLBACK)).toBe(shown);
  });
});
