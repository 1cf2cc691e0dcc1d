import { mount } from '@vue/test-utils';
import { describe, expect, it, vi } from 'vitest';
import type { FriendEntry, VideoAsset } from '../../chat-service';
import type { MomentPublishInput } from '../feed/momentsApi';
import MomentComposerColumn from './MomentComposerColumn.vue';
import type { MomentsPaneDeps } from '../feed/momentsPaneDeps';
import { useMomentComposer } from './useMomentComposer';

const picture = (name: string, type = 'image/png') => new File(['x'], name, { type });
const friend = (userID: string, nick: string): FriendEntry => ({ userID, nick, remark: '', avatar: '', signature: '' }) as FriendEntry;

function composerKit(overrides: Partial<MomentsPaneDeps> = {}) {
  const published: MomentPublishInput[] = [];
  const toasts: string[] = [];
  let uploads = 0;
  const base = {
    api: { publish: vi.fn(async (input: MomentPublishInput) => (published.push(input), '1')) } as unknown as MomentsPaneDeps['api'],
    toast: { info: (text: string) => toasts.push(`info:${text}`), warning: (text: string) => toasts.push(`warning:${text}`) },
    uploadFile: vi.fn(async () => ({ ossId: String(9_007_199_254_740_993n + BigInt(uploads++)) })),
    pickImages: vi.fn<() => Promise<File[] | null>>(async () => []),
    pickVideo: vi.fn(async () => null),
    captureVideoCover: vi.fn(async () => null),
    getFriendList: vi.fn(async () => [friend('10003', '张'), friend('10002', '李')]),
    createObjectUrl: (file: Blob) => `blob:${(file as File).name}`,
    revokeObjectUrl: vi.fn(),
    now: () => 1000,
    signedInUser: vi.fn(() => 'alice'),
  };
  const deps = { ...base, ...overrides } as typeof base;
  const onPublished = vi.fn();
  return { composer: useMomentComposer(deps, onPublished), deps, published, toasts, onPublished };
}

describe('the moments composer', () => {
  it('keeps pictures up to nine, telling when some were left out, and takes only pictures', async () => {
    const kit = composerKit();
    kit.deps.pickImages.mockResolvedValueOnce(Array.from({ length: 7 }, (_, index) => picture(`${index}.png`)));
    await kit.composer.addPictures();
    kit.deps.pickImages.mockResolvedValueOnce(Array.from({ length: 4 }, (_, index) => picture(`more-${index}.png`)));
    await kit.composer.addPictures();
    expect(kit.composer.composer.draftImages).toHaveLength(9);
    expect(kit.toasts).toEqual(['info:最多保留 9 张图片，超出的已忽略']);
    await kit.composer.addPictures();
    expect(kit.toasts.at(-1)).toBe('warning:图片最多选择9张');

    const fresh = composerKit();
    fresh.deps.pickImages.mockResolvedValueOnce([picture('a.png'), picture('notes.txt', 'text/plain'), picture('b.jpg', 'image/jpeg')]);
    await fresh.composer.addPictures();
    expect(fresh.composer.composer.draftImages.map((image) => image.fileName)).toEqual(['a.png', 'b.jpg']);
    expect(fresh.toasts).toEqual([]);
  });

  it('publishes uploaded pictures to the chosen friends with exact ids, then empties itself', async () => {
    const kit = composerKit();
    kit.deps.pickImages.mockResolvedValueOnce([picture('a.png'), picture('b.png')]);
    await kit.composer.addPictures();
    kit.composer.composer.draftText = '  山顶  ';
    kit.composer.toggleAudience();
    await vi.waitFor(() => expect(kit.composer.composer.friends.map((entry) => entry.nick)).toEqual(['李', '张']));
    kit.composer.chooseRule('1');
    kit.composer.toggleFriend('10002');
    await kit.composer.publish();
    expect(kit.published).toEqual([
      { content: '山顶', visibleRule: '1', mediaKind: '1', media: [{ ossId: 9_007_199_254_740_993n }, { ossId: 9_007_199_254_740_994n }], targetUserIds: [10002n] },
    ]);
    expect(kit.toasts).toEqual(['info:动态已发出，愿你的今天被温柔围观']);
    expect(kit.onPublished).toHaveBeenCalledOnce();
    expect(kit.composer.composer).toMatchObject({ draftText: '', draftImages: [], visibleRule: '0', chosenUserIds: [], audienceOpen: false });
    expect(kit.deps.revokeObjectUrl).toHaveBeenCalledWith('blob:a.png');
  });

  it.each([
    ['only blanks', (kit: ReturnType<typeof composerKit>) => (kit.composer.composer.draftText = '   '), '写点什么，或者带上一张图再发吧'],
    ['a rule without friends', (kit: ReturnType<typeof composerKit>) => ((kit.composer.composer.draftText = 'x'), kit.composer.chooseRule('2')), '先选择好友名单，再发布这条动态'],
    [
      'a friend whose id is no exact number',
      (kit: ReturnType<typeof composerKit>) => ((kit.composer.composer.draftText = 'x'), kit.composer.chooseRule('2'), kit.composer.toggleFriend('10002'), kit.composer.toggleFriend('u-10003')),
      '好友名单里有无法识别的账号，请重新选择后再发布',
    ],
    [
      'a friend id that would be rounded',
      (kit: ReturnType<typeof composerKit>) => ((kit.composer.composer.draftText = 'x'), kit.composer.chooseRule('1'), kit.composer.toggleFriend('010002')),
      '好友名单里有无法识别的账号，请重新选择后再发布',
    ],
  ])('refuses %s without uploading or sending', async (_name, prepare, warning) => {
    const kit = composerKit();
    prepare(kit);
    await kit.composer.publish();
    expect(kit.toasts).toEqual([`warning:${warning}`]);
    expect(kit.deps.uploadFile).not.toHaveBeenCalled();
    expect(kit.published).toEqual([]);
  });

  it('keeps its content after a failed publish and uploads every file again on the next try', async () => {
    const kit = composerKit({ uploadFile: vi.fn().mockResolvedValueOnce({ ossId: '5' }).mockResolvedValueOnce({ ossId: 'abc' }).mockResolvedValue({ ossId: '6' }) });
    kit.deps.pickImages.mockResolvedValueOnce([picture('a.png'), picture('b.png')]);
    await kit.composer.addPictures();
    await kit.composer.publish();
    expect(kit.toasts).toEqual(['warning:图片上传返回异常']);
    expect(kit.composer.composer.draftImages).toHaveLength(2);
    await kit.composer.publish();
    expect(kit.deps.uploadFile).toHaveBeenCalledTimes(4);
    expect(kit.published[0]!.media).toEqual([{ ossId: 6n }, { ossId: 6n }]);
  });

  it('publishes a video without a poster when none can be drawn, and with one when it can', async () => {
    const video = { file: picture('clip.mp4', 'video/mp4'), durationSeconds: 0.4, localVideoUrl: 'blob:clip', snapshotUrl: '' } as VideoAsset;
    const kit = composerKit({ pickVideo: vi.fn(async () => video) });
    await kit.composer.addVideo();
    await kit.composer.publish();
    expect(kit.published[0]).toMatchObject({ mediaKind: '2', media: [{ ossId: 9_007_199_254_740_993n, duration: 1 }] });
    expect(kit.published[0]!.media[0]).not.toHaveProperty('coverOssId');
    expect(kit.deps.revokeObjectUrl).toHaveBeenCalledWith('blob:clip');

    const withPoster = composerKit({ pickVideo: vi.fn(async () => ({ ...video })), captureVideoCover: vi.fn(async () => picture('cover.jpg', 'image/jpeg')) });
    await withPoster.composer.addVideo();
    await withPoster.composer.addPictures();
    expect(withPoster.toasts).toEqual(['warning:图片和视频不能一起发']);
    await withPoster.composer.publish();
    expect(withPoster.published[0]!.media[0]).toEqual({ ossId: 9_007_199_254_740_993n, duration: 1, coverOssId: 9_007_199_254_740_994n });
  });

  it('drops the chosen friends when the rule goes back to everyone', () => {
    const kit = composerKit();
    kit.composer.chooseRule('1');
    ['1', '2', '3'].forEach(kit.composer.toggleFriend);
    kit.composer.chooseRule('2');
    expect(kit.composer.composer.chosenUserIds).toEqual(['1', '2', '3']);
    kit.composer.chooseRule('0');
    kit.composer.chooseRule('1');
    expect(kit.composer.composer.chosenUserIds).toEqual([]);
  });

  it.each([
    ['signs out', 'pictures', ''],
    ['signs out and another account signs in', 'pictures', 'bob'],
    ['signs out and another account signs in', 'a video and its poster', 'bob'],
  ] as const)('sends nothing more once its author %s while %s go up', async (_case, media, nextUser) => {
    let finishUpload: (answer: { ossId: string }) => void = () => {};
    const video = { file: picture('clip.mp4', 'video/mp4'), durationSeconds: 3, localVideoUrl: 'blob:clip', snapshotUrl: '' } as VideoAsset;
    const kit = composerKit({ pickVideo: vi.fn(async () => video), captureVideoCover: vi.fn(async () => picture('cover.jpg', 'image/jpeg')) });
    kit.deps.uploadFile.mockImplementationOnce(() => new Promise<{ ossId: string }>((resolve) => (finishUpload = resolve)));
    kit.deps.pickImages.mockResolvedValueOnce([picture('a.png'), picture('b.png')]);
    await (media === 'pictures' ? kit.composer.addPictures() : kit.composer.addVideo());
    kit.composer.composer.draftText = '山顶';
    const publishing = kit.composer.publish();
    await vi.waitFor(() => expect(kit.deps.uploadFile).toHaveBeenCalledOnce());
    kit.deps.signedInUser.mockReturnValue(nextUser);
    finishUpload({ ossId: '7' });
    await publishing;
    expect(kit.deps.uploadFile).toHaveBeenCalledOnce();
    expect(kit.published).toEqual([]);
    expect(kit.onPublished).not.toHaveBeenCalled();
    expect(kit.composer.composer.publishing).toBe(false);
  });

  it('publishes to the audience chosen when publishing began, whatever is clicked while the uploads run', async () => {
    let finishUpload: (answer: { ossId: string }) => void = () => {};
    const kit = composerKit({ uploadFile: vi.fn(() => new Promise<{ ossId: string }>((resolve) => (finishUpload = resolve))) });
    kit.deps.pickImages.mockResolvedValueOnce([picture('a.png')]);
    await kit.composer.addPictures();
    kit.composer.chooseRule('1');
    kit.composer.toggleFriend('10002');
    const publishing = kit.composer.publish();
    await vi.waitFor(() => expect(kit.deps.uploadFile).toHaveBeenCalledOnce());
    kit.composer.chooseRule('2');
    kit.composer.toggleFriend('10003');
    kit.composer.chooseRule('0');
    expect(kit.composer.composer).toMatchObject({ visibleRule: '1', chosenUserIds: ['10002'] });
    finishUpload({ ossId: '7' });
    await publishing;
    expect(kit.published).toEqual([{ content: '', visibleRule: '1', mediaKind: '1', media: [{ ossId: 7n }], targetUserIds: [10002n] }]);
  });

  it('holds the open audience chooser still while publishing', async () => {
    const kit = composerKit({ uploadFile: vi.fn(() => new Promise<{ ossId: string }>(() => undefined)) });
    const column = mount(MomentComposerColumn, { props: { composer: kit.composer, selfName: '我', selfAvatar: '' } });
    kit.deps.pickImages.mockResolvedValueOnce([picture('a.png')]);
    await kit.composer.addPictures();
    kit.composer.toggleAudience();
    kit.composer.chooseRule('2');
    await vi.waitFor(() => expect(column.findAll('.moment-audience-friend')).toHaveLength(2));
    await column.find('.moment-audience-friend').trigger('click');
    const chooserControls = () => column.findAll('.moment-audience button, .moment-audience input');
    expect(chooserControls().every((control) => control.attributes('disabled') === undefined)).toBe(true);
    void kit.composer.publish();
    await vi.waitFor(() => expect(chooserControls().every((control) => control.attributes('disabled') !== undefined)).toBe(true));
    column.unmount();
  });
});
