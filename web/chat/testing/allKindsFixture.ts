import type { ChatMessage } from '../../chat-service';
import { buildReplyCloudData } from '../messages/replyReference';
import { chatMessage, ownMessage } from './chatMessageFixture';

const T = Date.UTC(2026, 0, 5, 1, 5, 0);

/** One message of every kind the views draw, oldest first, in a one-to-one conversation with bob. */
export function messagesOfEveryKind(): ChatMessage[] {
  const quoted = chatMessage({ messageID: 'k-text', text: '早上好 [e:001] 看看 https://www.example.com/a/b?x=1, 还有 bob@example.com', timestampMs: T });
  return [
    quoted,
    ownMessage({ messageID: 'k-reply', text: '收到', cloudCustomData: buildReplyCloudData(quoted), timestampMs: T + 60_000 }),
    chatMessage({ messageID: 'k-image', type: 'TIMImageElem', imageUrl: 'data:image/gif;base64,R0lGODlhAQABAAAAACw=', imageWidth: 1000, imageHeight: 500, timestampMs: T + 120_000 }),
    ownMessage({ messageID: 'k-video', type: 'TIMVideoFileElem', videoUrl: 'https://media.example.com/v.mp4', videoSecond: 75, timestampMs: T + 180_000 }),
    chatMessage({ messageID: 'k-audio', type: 'TIMSoundElem', soundUrl: 'https://media.example.com/s.mp3', soundSecond: 9, timestampMs: T + 240_000 }),
    ownMessage({ messageID: 'k-file', type: 'TIMFileElem', fileName: 'Report.PDF', fileSize: 1536, fileUrl: 'https://files.example.com/r.pdf', timestampMs: T + 300_000 }),
    chatMessage({ messageID: 'k-location', type: 'TIMLocationElem', locationDescription: 'Building A\nNo. 5 Road\nCity', locationLatitude: 39.9, locationLongitude: 116.4, timestampMs: T + 360_000 }),
    chatMessage({ messageID: 'k-relay', type: 'TIMRelayElem', relayAbstractList: ['bob: one', 'alice: two', 'bob: three', 'alice: four'], timestampMs: T + 420_000 }),
    ownMessage({ messageID: 'k-sticker', type: 'TIMCustomElem', stickerAssetId: 'a1', stickerUrl: '', timestampMs: T + 480_000 }),
    chatMessage({ messageID: 'k-card', type: 'TIMCustomElem', userCard: { userId: 'carol', nickname: '', avatar: '' }, timestampMs: T + 540_000 }),
    ownMessage({ messageID: 'k-mini', type: 'TIMCustomElem', miniProgram: { title: '天气', icon: '', description: '', entryType: 'app', appId: 'weather' }, timestampMs: T + 600_000 }),
    chatMessage({ messageID: 'k-call', type: 'TIMCustomElem', callingInfo: { kind: 'video', content: '通话时长：01:05' } as ChatMessage['callingInfo'], timestampMs: T + 660_000 }),
    chatMessage({ messageID: 'k-custom', type: 'TIMCustomElem', customData: '{"x":1}', previewText: '[投骰子]', timestampMs: T + 720_000 }),
    chatMessage({ messageID: 'k-system', isRevoked: true, text: '对方撤回了一条消息', timestampMs: T + 780_000 }),
  ];
}
