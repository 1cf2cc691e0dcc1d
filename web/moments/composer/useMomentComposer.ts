import { computed, reactive } from 'vue';
import type { FriendEntry, VideoAsset } from '../../chat-service';
import { exactIntegerId } from '../../shell/api/jsonText';
import { exactAudienceIds, sortFriends } from './momentAudience';
import type { MomentPublishMedia } from '../feed/momentsApi';
import type { MomentVisibleRule } from '../feed/momentRecords';
import { type MomentsPaneDeps } from '../feed/momentsPaneDeps';
import { thrownTextOr } from '../../shell/errorText';

export const MAX_MOMENT_PICTURES = 9;
export const MAX_MOMENT_TEXT = 1000;

export interface MomentDraftImage {
  id: string;
  file: File;
  fileName: string;
  previewUrl: string;
}

function randomTail(): string {
  return Math.random().toString(36).slice(2, 8).padEnd(6, '0');
}

/** The publish column: text, pictures or one video, the audience, and publishing. */
export function useMomentComposer(deps: Omit<MomentsPaneDeps, 'unread'>, onPublished: () => void) {
  const composer = reactive({
    draftText: '',
    draftImages: [] as MomentDraftImage[],
    draftVideo: null as VideoAsset | null,
    publishing: false,
    visibleRule: '0' as MomentVisibleRule,
    chosenUserIds: [] as string[],
    audienceOpen: false,
    audienceKeyword: '',
    friendsLoading: false,
    friends: [] as FriendEntry[],
  });
  const canAddPictures = computed(() => !composer.publishing && composer.draftVideo === null && composer.draftImages.length < MAX_MOMENT_PICTURES);
  const canAddVideo = computed(() => !composer.publishing && composer.draftImages.length === 0 && composer.draftVideo === null);

  async function addPictures(): Promise<void> {
    if (composer.publishing) return;
    if (composer.draftVideo) return deps.toast.warning('图片和视频不能一起发');
    const free = MAX_MOMENT_PICTURES - composer.draftImages.length;
    if (free <= 0) return deps.toast.warning('图片最多选择9张');
    try {
      const picked = await deps.pickImages();
      if (!picked || picked.length === 0) return;
      const pictures = picked.filter((file) => file.type.startsWith('image/'));
      if (pictures.length === 0) return deps.toast.warning('请选择图片文件');
      const time = deps.now();
      const taken = pictures.slice(0, free).map((file, index) => ({
        id: `${time}-${index}-${randomTail()}`,
        file,
        fileName: file.name || `image-${time}.jpg`,
        previewUrl: deps.createObjectUrl(file),
      }));
      composer.draftImages = [...composer.draftImages, ...taken];
      if (pictures.length > free) deps.toast.info('最多保留 9 张图片，超出的已忽略');
    } catch (error) {
      deps.toast.warning(thrownTextOr(error, '选择图片失败'));
    }
  }

  function removePicture(id: string): void {
    if (composer.publishing) return;
    const picture = composer.draftImages.find((image) => image.id === id);
    if (!picture) return;
    deps.revokeObjectUrl(picture.previewUrl);
    composer.draftImages = composer.draftImages.filter((image) => image.id !== id);
  }

  async function addVideo(): Promise<void> {
    if (composer.publishing) return;
    if (composer.draftImages.length > 0) return deps.toast.warning('图片和视频不能一起发');
    try {
      const video = await deps.pickVideo();
      if (video) {
        releaseVideo();
        composer.draftVideo = video;
      }
    } catch (error) {
      deps.toast.warning(thrownTextOr(error, '选择视频失败'));
    }
  }

  function releaseVideo(): void {
    const video = composer.draftVideo;
    if (!video) return;
    if (video.localVideoUrl) deps.revokeObjectUrl(video.localVideoUrl);
    if (video.snapshotUrl) deps.revokeObjectUrl(video.snapshotUrl);
    composer.draftVideo = null;
  }

  function removeVideo(): void {
    if (!composer.publishing) releaseVideo();
  }

  function chooseRule(rule: MomentVisibleRule): void {
    if (composer.publishing) return;
    composer.visibleRule = rule;
    if (rule === '0') composer.chosenUserIds = [];
  }

  function toggleFriend(userId: string): void {
    if (composer.publishing) return;
    const chosen = composer.chosenUserIds;
    composer.chosenUserIds = chosen.includes(userId) ? chosen.filter((id) => id !== userId) : [...chosen, userId];
  }

  async function loadFriends(): Promise<void> {
    if (composer.friendsLoading || composer.friends.length > 0) return;
    composer.friendsLoading = true;
    try {
      composer.friends = sortFriends(await deps.getFriendList());
    } catch (error) {
      deps.toast.warning(thrownTextOr(error, '加载好友列表失败'));
    } finally {
      composer.friendsLoading = false;
    }
  }

  function toggleAudience(): void {
    if (composer.publishing) return;
    composer.audienceOpen = !composer.audienceOpen;
    if (composer.audienceOpen) void loadFriends();
  }

  async function uploadedId(file: File, failure: string): Promise<bigint> {
    const id = exactIntegerId((await deps.uploadFile(file)).ossId);
    if (id === null) throw new Error(failure);
    return id;
  }

  async function videoMedia(video: VideoAsset, authorLeft: () => boolean): Promise<MomentPublishMedia> {
    const ossId = await uploadedId(video.file, '视频上传返回异常');
    const entry: MomentPublishMedia = { ossId, duration: Math.max(1, Math.round(video.durationSeconds) || 1) };
    try {
      const cover = await deps.captureVideoCover(video.file);
      if (cover && !authorLeft()) {
        const coverOssId = exactIntegerId((await deps.uploadFile(cover)).ossId);
        if (coverOssId !== null && coverOssId !== 0n) entry.coverOssId = coverOssId;
      }
    } catch {
      // A moment without a poster still shows its video.
    }
    return entry;
  }

  async function publish(): Promise<void> {
    if (composer.publishing) return;
    const text = composer.draftText.trim();
    const images = composer.draftImages;
    const video = composer.draftVideo;
    if (text === '' && images.length === 0 && !video) return deps.toast.warning('写点什么，或者带上一张图再发吧');
    if (images.length > 0 && video) return deps.toast.warning('图片和视频不能一起发');
    // The audience is taken once, here: the uploads take a while, and the request must name the
    // rule together with the very friends it was chosen for.
    const visibleRule = composer.visibleRule;
    if (visibleRule !== '0' && composer.chosenUserIds.length === 0) return deps.toast.warning('先选择好友名单，再发布这条动态');
    const targetUserIds = exactAudienceIds(composer.chosenUserIds);
    if (targetUserIds === null) return deps.toast.warning('好友名单里有无法识别的账号，请重新选择后再发布');
    composer.publishing = true;
    // A moment is its author's: once the author signs out, or another account signs in, while the
    // media go up, nothing more goes out, neither on no sign-in nor as the next account.
    const author = deps.signedInUser();
    const authorLeft = () => deps.signedInUser() !== author;
    try {
      const media: MomentPublishMedia[] = [];
      for (const image of images) {
        if (authorLeft()) return;
        media.push({ ossId: await uploadedId(image.file, '图片上传返回异常') });
      }
      if (video) media.push(await videoMedia(video, authorLeft));
      if (authorLeft()) return;
      await deps.api.publish({ content: text, visibleRule, mediaKind: images.length > 0 ? '1' : video ? '2' : '0', media, targetUserIds });
      deps.toast.info('动态已发出，愿你的今天被温柔围观');
      reset();
      onPublished();
    } catch (error) {
      deps.toast.warning(thrownTextOr(error, '发布动态失败'));
    } finally {
      composer.publishing = false;
    }
  }

  function reset(): void {
    composer.draftText = '';
    for (const image of composer.draftImages) deps.revokeObjectUrl(image.previewUrl);
    composer.draftImages = [];
    releaseVideo();
    composer.visibleRule = '0';
    composer.chosenUserIds = [];
    composer.audienceKeyword = '';
    composer.audienceOpen = false;
  }

  return { composer, canAddPictures, canAddVideo, addPictures, removePicture, addVideo, removeVideo, chooseRule, toggleFriend, toggleAudience, publish, reset };
}

export type MomentComposer = ReturnType<typeof useMomentComposer>;
