// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  decodeMiniProgramPayload,
  decodeStickerPayload,
  decodeTypingStatus,
  decodeUserCardPayload,
  encodeStickerPayload,
  encodeTypingStatus,
  encodeUserCardPayload,
  isTypingStatusPayload,
} from './custom-payloads';

const envelope = (type: string, data: unknown, ver: unknown = 1) => JSON.stringify({ type, ver, data });

describe('card and sticker encoders', () => {
  it('writes a card envelope with exactly userId, nickname, avatar and no blank bio', () => {
    const text = encodeUserCardPayload({ userId: ' u1 ', nickname: 'Ann', avatar: '', bio: '   ' });
    expect(text).toBe('{"type":"vk_card","ver":1,"data":{"userId":"u1","nickname":"Ann","avatar":""}}');
  });

  it('writes only the sticker members that have a value, ids trimmed', () => {
    const text = encodeStickerPayload({ source: 'store', packId: ' p1 ', assetId: ' a9 ', url: 'https://s/x.png', hash: 'h' });
    expect(text).toBe('{"type":"vk_sticker","ver":1,"data":{"source":"store","packId":"p1","assetId":"a9","url":"https://s/x.png","hash":"h"}}');
  });

  it('round-trips both through their decoders', () => {
    expect(decodeUserCardPayload(encodeUserCardPayload({ userId: 'u1', nickname: 'Ann', avatar: 'https://a/1.png', bio: 'hi' }))).toEqual({
      userId: 'u1',
      nickname: 'Ann',
      avatar: 'https://a/1.png',
      bio: 'hi',
    });
    expect(decodeStickerPayload(encodeStickerPayload({ source: 'favorite', assetId: 'a', url: 'https://s/a.gif' }))).toEqual({
      source: 'favorite',
      assetId: 'a',
      url: 'https://s/a.gif',
    });
  });
});

describe('envelope decoders refuse what is not theirs', () => {
  it.each([
    ['empty text', ''],
    ['malformed JSON', '{"type":"vk_sticker",'],
    ['a JSON list', '[1,2]'],
    ['wrong version 2', envelope('vk_sticker', { source: 'default' }, 2)],
    ['missing version', JSON.stringify({ type: 'vk_sticker', data: { source: 'default' } })],
    ['another type', envelope('vk_card', { source: 'default' })],
    ['data that is a list', envelope('vk_sticker', [])],
    ['data missing', JSON.stringify({ type: 'vk_sticker', ver: 1 })],
    ['unknown source', envelope('vk_sticker', { source: 'gif' })],
    ['missing source', envelope('vk_sticker', { url: 'https://s/x.png' })],
  ])('sticker: %s → null', (_case, text) => {
    expect(decodeStickerPayload(text)).toBeNull();
  });

  it.each([
    ['no id and no name', envelope('vk_card', { userId: '', nickname: '', avatar: 'https://a' })],
    ['malformed JSON', 'vk_card{'],
    ['version 0', envelope('vk_card', { userId: 'u1' }, 0)],
    ['data null', envelope('vk_card', null)],
  ])('card: %s → null', (_case, text) => {
    expect(decodeUserCardPayload(text)).toBeNull();
  });

  it.each([
    ['web entry without url', envelope('vk_mini_program', { title: 't', entryType: 'web' })],
    ['app entry without appId', envelope('vk_mini_program', { title: 't', entryType: ' APP ' })],
    ['wrong version', envelope('vk_mini_program', { url: 'https://w' }, '2')],
  ])('mini program: %s → null', (_case, text) => {
    expect(decodeMiniProgramPayload(text)).toBeNull();
  });
});

describe('envelope decoders accept the loose forms', () => {
  it.each([
    ['version as text', envelope('vk_sticker', { source: 'default' }, '1')],
    ['version 1.7', envelope('vk_sticker', { source: 'default' }, 1.7)],
    ['version with blanks', envelope('vk_sticker', { source: 'default' }, ' 1 ')],
    ['wrapped in line breaks', `\n  ${envelope('vk_sticker', { source: 'default' })}\n`],
  ])('sticker: %s', (_case, text) => {
    expect(decodeStickerPayload(text)).toEqual({ source: 'default' });
  });

  it('reads a card from userID and nick', () => {
    expect(decodeUserCardPayload(envelope('vk_card', { userID: 'u7', nick: 'Bo' }))).toEqual({ userId: 'u7', nickname: 'Bo', avatar: '' });
  });

  it('reads the entry type of a mini program without regard to case and blanks', () => {
    expect(decodeMiniProgramPayload(envelope('vk_mini_program', { title: 't', entryType: ' APP ', appId: 'wx1' }))).toMatchObject({ entryType: 'app', appId: 'wx1' });
    expect(decodeMiniProgramPayload(envelope('vk_mini_program', { url: 'https://w' }))).toMatchObject({ entryType: 'web', url: 'https://w', title: '' });
  });
});

describe('peer-chosen addresses', () => {
  it.each([
    ['https://cdn/a.png', 'https://cdn/a.png'],
    ['http://cdn/a.png', 'http://cdn/a.png'],
    ['data:image/png;base64,AAAA', 'data:image/png;base64,AAAA'],
    ['javascript:alert(1)', ''],
    ['data:text/html,<script>alert(1)</script>', ''],
    ['file:///etc/passwd', ''],
    ['blob:https://other/1', ''],
  ])('%s is used as an image source as %j', (address, shown) => {
    expect(decodeUserCardPayload(envelope('vk_card', { userId: 'u1', avatar: address }))?.avatar).toBe(shown);
    expect(decodeMiniProgramPayload(envelope('vk_mini_program', { url: 'https://w', icon: address }))?.icon).toBe(shown);
    expect(decodeStickerPayload(envelope('vk_sticker', { source: 'store', url: address }))?.url).toBe(shown === '' ? undefined : shown);
  });
});

describe('typing signal', () => {
  it('writes the five members in order', () => {
    expect(encodeTypingStatus({ isTyping: true })).toBe(
      '{"businessID":"user_typing_status","typingStatus":1,"userAction":14,"version":0,"actionParam":"EIMAMSG_InputStatus_Ing"}',
    );
    expect(decodeTypingStatus(encodeTypingStatus({ isTyping: false }))).toEqual({ isTyping: false });
  });

  it.each([
    ['status as text "1"', { businessID: 'user_typing_status', typingStatus: '1' }, { isTyping: true }],
    ['status as empty text', { businessID: 'user_typing_status', typingStatus: '', actionParam: 'EIMAMSG_InputStatus_Ing' }, { isTyping: false }],
    ['only the end action', { businessID: 'user_typing_status', actionParam: 'EIMAMSG_InputStatus_End' }, { isTyping: false }],
    ['neither status nor action', { businessID: 'user_typing_status' }, null],
    ['another business id', { businessID: 'other', typingStatus: 1 }, null],
  ])('%s', (_case, record, expected) => {
    expect(decodeTypingStatus(JSON.stringify(record))).toEqual(expected);
  });

  it('counts unparsable text naming the business id as a signal that decodes to nothing', () => {
    expect(isTypingStatusPayload('user_typing_status {')).toBe(true);
    expect(decodeTypingStatus('user_typing_status {')).toBeNull();
    expect(isTypingStatusPayload('{"businessID":"other","x":"user_typing_status"}')).toBe(false);
  });
});
