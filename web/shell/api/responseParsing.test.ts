// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { parseResponseText, quoteBigIds } from './responseParsing';

describe('long numeric ids', () => {
  it.each([
    ['a 19-digit id', '{"code":200,"data":{"id":1234567890123456789}}', '{"code":200,"data":{"id":"1234567890123456789"}}'],
    ['a negative id, minus sign inside the quotes', '{"id": -1234567890123456 }', '{"id": "-1234567890123456" }'],
    ['an assetId of 16 digits in an array', '[{"assetId":1234567890123456},{"packId":9999999999999999}]', '[{"assetId":"1234567890123456"},{"packId":"9999999999999999"}]'],
    ['upload ids and a moment id', '{"ossId":1234567890123456789,"coverOssId":1234567890123456788,"momentsId":9007199254740993}', '{"ossId":"1234567890123456789","coverOssId":"1234567890123456788","momentsId":"9007199254740993"}'],
    ['the id a create answer hands back as its data', '{"code":200,"data":9007199254740993}', '{"code":200,"data":"9007199254740993"}'],
    ['a 15-digit id', '{"id":123456789012345}', '{"id":123456789012345}'],
    ['another member name', '{"userId":1234567890123456789,"xid":1234567890123456789}', '{"userId":1234567890123456789,"xid":1234567890123456789}'],
    ['a fraction', '{"id":1234567890123456.5}', '{"id":1234567890123456.5}'],
    ['an exponent', '{"id":1234567890123456e3}', '{"id":1234567890123456e3}'],
  ])('%s', (_name, text, quoted) => {
    expect(quoteBigIds(text)).toBe(quoted);
  });

  it('keeps the digits of a quoted id exactly and leaves other numbers as numbers', () => {
    const parsed = parseResponseText(' {"code":200,"data":{"id":-9223372036854775807,"userId":12}} ') as { data: { id: string; userId: number } };
    expect(parsed.data.id).toBe('-9223372036854775807');
    expect(parsed.data.userId).toBe(12);
  });

  it.each([
    ['plain text', 'Bad gateway', 'Bad gateway'],
    ['text that only looks like JSON at one end', '{not json', '{not json'],
    ['broken JSON between braces', ' {oops} ', ' {oops} '],
    ['a value that is not text', 42, 42],
  ])('passes %s on unchanged', (_name, body, expected) => {
    expect(parseResponseText(body)).toBe(expected);
  });
});
