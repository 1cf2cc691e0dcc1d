import { describe, expect, it } from 'vitest';
import { chatMessage } from '../../test-support/homeKit';
import { buildFavoriteAddPayload, chooseImageAddresses } from './favoritePayload';

const context = { conversationKind: 'c2c' as const, selfName: '', selfAvatar: 'me.png', peerName: 'Bob' };

describe('favourite payloads', () => {
  it.each([
    [3.4, 3, '语音 3″'],
    [0.4, 0, '语音'],
  ])('a voice message of %d s has duration %d and summary %s', (seconds, duration, summary) => {
    const payload = buildFavoriteAddPayload(chatMessage('v', { type: 'TIMSoundElem', soundSecond: seconds, soundUrl: 'https://cdn/v.m4a' }), 4, context);
    expect(payload).toMatchObject({ duration, summary, originMediaUrl: 'https://cdn/v.m4a' });
  });

  it("an own one-to-one message carries the user's name and avatar and the peer's conversation", () => {
    const own = chatMessage('m', { isSelf: true, from: 'alice', to: 'bob', userID: '', conversationID: 'C2Cbob', avatar: 'x.png', timestampMs: 1_700_000_000_999, rawMessage: {} });
    expect(buildFavoriteAddPayload(own, 1, context)).toMatchObject({ fromName: '我', fromAvatar: 'me.png', conversationId: 'c2c_bob', msgKey: 'm', msgTime: 1_700_000_000 });
    const theirs = chatMessage('n', { from: 'bob', userID: '', conversationID: 'C2Cbob' });
    expect(buildFavoriteAddPayload(theirs, 1, context)).toMatchObject({ fromName: 'Bob', conversationId: 'c2c_bob' });
  });

  it('the key falls back to sender, time and random number when no id is known', () => {
    const message = chatMessage('', { from: 'bob', timestampMs: 5_500, sdkMessage: { random: 77 }, rawMessage: {} });
    expect(buildFavoriteAddPayload(message, 1, context).msgKey).toBe('bob_5_77');
  });

  it('picks the type-1 picture and the type-2 cover, skipping addresses of other schemes', () => {
    const message = chatMessage('i', {
      type: 'TIMImageElem',
      sdkMessage: {
        payload: {
          imageInfoArray: [
            { type: 1, url: 'javascript:alert(1)' },
            { type: 1, url: 'HTTPS://cdn/big.png' },
            { type: 2, url: 'https://cdn/small.png' },
            { type: 3, url: 'https://cdn/thumb.png' },
          ],
        },
      },
    });
    expect(chooseImageAddresses(message)).toEqual({ originMediaUrl: 'HTTPS://cdn/big.png', originCoverUrl: 'https://cdn/small.png' });
  });

  it('takes the first type-3 or type-4 picture in list order when types 1 and 2 have none', () => {
    const message = chatMessage('i', {
      type: 'TIMImageElem',
      sdkMessage: { payload: { imageInfoArray: [{ type: 3, url: 'https://cdn/three.png' }, { type: 4, url: 'https://cdn/four.png' }] } },
    });
    expect(chooseImageAddresses(message)).toEqual({ originMediaUrl: 'https://cdn/three.png', originCoverUrl: 'https://cdn/three.png' });
  });

  it.each([
    ['a group conversation id in other letter case', chatMessage('g', { groupID: '', conversationID: 'group123' }), 'group', 'group_123'],
    ['a one-to-one conversation id in other letter case', chatMessage('c', { from: '', to: '', userID: '', conversationID: 'c2cbob' }), 'c2c', 'c2c_bob'],
  ])('finds the conversation from %s', (_case, message, kind, conversationId) => {
    expect(buildFavoriteAddPayload(message, 1, { ...context, conversationKind: kind as 'c2c' | 'group' }).conversationId).toBe(conversationId);
  });

  it('keeps the trimmed text of a text favourite, its first line as summary', () => {
    const payload = buildFavoriteAddPayload(chatMessage('t', { text: '  第一行\n第二行  ' }), 1, context);
    expect(payload).toMatchObject({ textContent: '第一行\n第二行', summary: '第一行' });
  });

  it('a video just sent, still playing from its local copy, is saved with the address its chat record holds', () => {
    const sent = chatMessage('v', {
      type: 'TIMVideoFileElem',
      isSelf: true,
      videoUrl: 'blob:http://page/clip',
      videoSecond: 2,
      sdkMessage: { payload: { videoUrl: 'https://cdn/clip.webm', snapshotUrl: 'https://cdn/clip.jpg' } },
    });
    expect(buildFavoriteAddPayload(sent, 5, context)).toMatchObject({ originMediaUrl: 'https://cdn/clip.webm', originCoverUrl: 'https://cdn/clip.jpg', duration: 2 });
    const received = chatMessage('w', { type: 'TIMVideoFileElem', videoUrl: 'https://cdn/own.webm', sdkMessage: { payload: { videoUrl: 'https://cdn/other.webm' } } });
    expect(buildFavoriteAddPayload(received, 5, context).originMediaUrl).toBe('https://cdn/own.webm');
  });

  it('a voice clip just sent, still playing from its local copy, is saved with the address its chat record holds', () => {
    const sent = chatMessage('s', {
      type: 'TIMSoundElem',
      isSelf: true,
      soundUrl: 'blob:http://page/voice',
      soundSecond: 2,
      sdkMessage: { payload: { uri: 'blob:http://page/voice', url: 'https://cdn/voice.m4a' } },
    });
    expect(buildFavoriteAddPayload(sent, 4, context)).toMatchObject({ originMediaUrl: 'https://cdn/voice.m4a', duration: 2 });
    const received = chatMessage('r', { type: 'TIMSoundElem', soundUrl: 'https://cdn/own.m4a', sdkMessage: { payload: { url: 'https://cdn/other.m4a' } } });
    expect(buildFavoriteAddPayload(received, 4, context).originMediaUrl).toBe('https://cdn/own.m4a');
  });

  it('a file takes its name, size and address from the download source', () => {
    const file = chatMessage('f', { type: 'TIMFileElem', fileName: 'a.txt', fileSize: 3 });
    expect(buildFavoriteAddPayload(file, 6, { ...context, fileSource: { url: 'https://cdn/a.txt', fileName: 'real.txt', fileSize: 0 } })).toMatchObject({
      fileName: 'real.txt',
      fileSize: 3,
      originMediaUrl: 'https://cdn/a.txt',
      summary: 'a.txt',
    });
  });
});
