// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { checkEnvelope, type EnvelopeVariant } from './envelope';

const FALLBACK = '获取失败';

describe('checkEnvelope', () => {
  it.each([
    ['strict', { code: 200 }],
    ['strict', { code: 0, data: 1 }],
    ['auth', { code: 0 }],
    ['lenient', { code: '200' }],
    ['lenient', { code: ' 0 ' }],
    ['business', { code: '200' }],
  ] as [EnvelopeVariant, unknown][])('%s passes %j', (variant, envelope) => {
    expect(checkEnvelope(envelope, FALLBACK, variant)).toBe(envelope);
  });

  it.each([
    ['strict', { code: 500, msg: '服务异常' }, '服务异常'],
    ['strict', { code: 500, msg: '   ' }, FALLBACK],
    ['strict', { code: '200', msg: 'x' }, 'x'],
    ['strict', 'Bad gateway', FALLBACK],
    ['auth', { code: 500, msg: '' }, ''],
    ['auth', { code: 500, msg: ' 密码错误 ' }, ' 密码错误 '],
    ['auth', { code: 500 }, FALLBACK],
    ['lenient', { code: '500', msg: '' }, ''],
    ['lenient', { msg: 7 }, FALLBACK],
    ['lenient', { code: '2x0' }, FALLBACK],
    ['business', { code: '500', msg: '  ' }, FALLBACK],
    ['business', { code: 500, msg: ' 已拉黑 ' }, ' 已拉黑 '],
    ['business', {}, FALLBACK],
  ] as [EnvelopeVariant, unknown, string][])('%s refuses %j with %j', (variant, envelope, message) => {
    expect(() => checkEnvelope(envelope, FALLBACK, variant)).toThrow(new Error(message));
  });
});
