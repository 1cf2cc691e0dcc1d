import { describe, expect, it } from 'vitest';
import { chatMessage } from '../../test-support/homeKit';
import { buildLocalVideoMessage, mergeSentAudioMessage, mergeSentVideoMessage } from './localMessageRows';

const context = { loginUserId: 'alice', profileName: 'Alice', profileAvatar: '', showReadStatus: true, nowMs: 1_700_000_000_123, random: 0.5 };
const videoRow = () => buildLocalVideoMessage({ id: 'C2Cbob', kind: 'c2c', userId: 'bob' }, new File(['x'], ' Clip.MOV ', { type: 'video/quicktime' }), '', 'blob:local', context);

describe('local media rows', () => {
  it('a video row plays its object address and keeps the picked file in its local metadata', () => {
    const row = videoRow();
    expect(row).toMatchObject({ type: 'TIMVideoFileElem', previewText: '视频', fileName: 'Clip.MOV', videoUrl: 'blob:local', status: 'unSend', needReadReceipt: true });
    expect(row.messageID).toMatch(/^local-video-1700000000123-[0-9a-z]{1,6}$/);
    expect(JSON.parse(row.localCustomData)).toEqual({
      vkVideoMessageMeta: { fileName: 'Clip.MOV', fileSize: 1, mimeType: 'video/quicktime', extension: 'mov', durationSeconds: 0, videoUrl: 'blob:local', videoWidth: 0, videoHeight: 0, snapshotUrl: '', snapshotWidth: 0, snapshotHeight: 0 },
    });
    expect(row.rawMessage['payload']).toMatchObject({ type: 'mov', videoUrl: 'blob:local' });
  });

  it.each([
    ['without a cover the local video plays on', { videoUrl: 'https://cdn/v.mp4', videoSnapshotUrl: '' }, { videoUrl: 'blob:local', videoSnapshotUrl: '' }],
    ['with a cover the uploaded video takes over', { videoUrl: 'https://cdn/v.mp4', videoSnapshotUrl: 'https://cdn/v.jpg', videoSnapshotWidth: 64 }, { videoUrl: 'https://cdn/v.mp4', videoSnapshotWidth: 64 }],
  ])('%s', (_name, record, expected) => {
    const merged = mergeSentVideoMessage(videoRow(), chatMessage('sent', { type: 'TIMVideoFileElem', fileName: '', localCustomData: '', ...record }));
    expect(merged).toMatchObject({ messageID: 'sent', fileName: 'Clip.MOV', ...expected });
    expect(merged.localCustomData).toContain('vkVideoMessageMeta');
  });

  it("a voice record without its own address or length keeps the row's", () => {
    const row = chatMessage('local-audio-1', { soundUrl: 'blob:clip', soundSecond: 2 });
    expect(mergeSentAudioMessage(row, chatMessage('sent', { soundUrl: '', soundSecond: 0 }))).toMatchObject({ messageID: 'sent', soundUrl: 'blob:clip', soundSecond: 2 });
  });
});
