import { describe, expect, it } from 'vitest';
import { chatMessage } from '../chat/testing/chatMessageFixture';
import type { ChatMessage } from '../chat-service';
import { buildFavoriteAddPayload, imageFavoriteAddresses } from './favoriteAdd';

const context = {
  selfName: '我自己',
  selfAvatar: 'https://a/me.png',
  conversationTitle: 'Bob 备注',
  resolveFileDownloadSource: async () => ({ url: 'https://f/plan.pdf', fileName: 'plan.pdf', fileSize: 2048 }),
};

const received = (fields: Partial<ChatMessage>) =>
  chatMessage({ kind: 'c2c', conversationID: 'C2C10002', userID: '10002', from: '10002', to: '10001', isSelf: false, messageID: 'local-1', timestampMs: 1_700_000_123_456, status: 'success', ...fields });

describe('the favorite add request of a chat message', () => {
  it('saves a received text with its first line as summary, the peer title as sender and the SDK id as key', async () => {
    const payload = await buildFavoriteAddPayload(
      received({ type: 'TIMTextElem', text: '  明天见\n带上伞  ', avatar: 'https://a/bob.png', sdkMessage: { ID: 'sdk-9' }, rawMessage: { msgID: '' } }),
      context,
    );
    expect(payload).toEqual({
      conversationId: 'c2c_10002',
      msgKey: 'sdk-9',
      elemType: 1,
      fromUserId: '10002',
      fromName: 'Bob 备注',
      fromAvatar: 'https://a/bob.png',
      msgTime: 1_700_000_123,
      summary: '明天见',
      textContent: '明天见\n带上伞',
    });
  });

  it.each([
    ['an own group message keyed by sender, time and random', { kind: 'group', isSelf: true, conversationID: 'group@g1', groupID: '', from: '10001', messageID: '', sdkMessage: { random: 42 } }, { conversationId: 'group_@g1', msgKey: '10001_1700000123_42', fromName: '我自己', fromAvatar: 'https://a/me.png' }],
    ['a one-to-one message found by the conversation id', { userID: '', from: '', to: '', conversationID: 'c2cX', isSelf: false }, { conversationId: 'c2c_X', fromName: 'Bob 备注' }],
  ] as const)('%s', async (_name, fields, expected) => {
    const message = received({ type: 'TIMTextElem', text: '', ...(fields as Partial<ChatMessage>), conversationID: fields.conversationID === 'group@g1' ? 'GROUP@g1' : fields.conversationID });
    expect(await buildFavoriteAddPayload(message, context)).toMatchObject({ ...expected, summary: '文本', textContent: '' });
  });

  it.each([
    ['voice of 0 seconds', { type: 'TIMSoundElem', soundSecond: 0, soundUrl: 'https://s/1.m4a' }, { elemType: 4, summary: '语音', duration: 0, originMediaUrl: 'https://s/1.m4a' }],
    ['video', { type: 'TIMVideoFileElem', videoSecond: 7.4, videoUrl: 'https://v/1.mp4', videoSnapshotUrl: 'https://v/1.jpg' }, { elemType: 5, summary: '视频 7s', duration: 7, originCoverUrl: 'https://v/1.jpg' }],
    ['file', { type: 'TIMFileElem', fileName: 'old.pdf' }, { elemType: 6, summary: 'old.pdf', fileName: 'plan.pdf', fileSize: 2048, originMediaUrl: 'https://f/plan.pdf' }],
    ['location', { type: 'TIMLocationElem', locationDescription: ' 外滩\n中山东一路 ', locationLatitude: 31.2, locationLongitude: null }, { elemType: 7, summary: '外滩', locationDesc: '外滩\n中山东一路', latitude: 31.2, longitude: null }],
  ] as const)('saves %s with its own fields', async (_name, fields, expected) => {
    expect(await buildFavoriteAddPayload(received(fields as Partial<ChatMessage>), context)).toMatchObject(expected);
  });

  it.each([
    ['a failed message', { type: 'TIMTextElem', status: 'fail' }],
    ['a custom message', { type: 'TIMCustomElem' }],
  ])('refuses %s', async (_name, fields) => {
    await expect(buildFavoriteAddPayload(received(fields), context)).rejects.toThrow('当前消息暂不支持收藏');
  });

  it.each([
    ['types 1, 2 and 3 without a full-size entry', [{ type: 1, url: 'https://i/1' }, { type: 2, url: 'https://i/2' }, { type: 3, url: 'https://i/3' }], null, ['https://i/1', 'https://i/2']],
    ['a type-0 set', [{ type: 2, url: 'https://i/large' }, { type: 1, url: 'https://i/thumb' }, { type: 0, url: 'https://i/origin' }], null, ['https://i/origin', 'https://i/thumb']],
    ['only local addresses', [{ type: 1, url: 'blob:x' }, { type: 2, url: 'file:///y' }], null, ['', '']],
    ['a full-size entry besides the list', [{ type: 2, url: 'https://i/2' }], { url: 'HTTPS://i/full' }, ['HTTPS://i/full', 'https://i/2']],
  ])('picks image addresses from %s', (_name, variants, original, [media, cover]) => {
    const message = received({ type: 'TIMImageElem', sdkMessage: { payload: { imageInfoArray: variants, ...(original ? { originalImageInfo: original } : {}) } } });
    expect(imageFavoriteAddresses(message)).toEqual({ originMediaUrl: media, originCoverUrl: cover });
  });
});
