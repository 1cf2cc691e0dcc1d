import { reactive, ref } from 'vue';
import type { AppSettingsApiService, ContactInfo, UpdateCheckResult } from '../../shell/api/appSettingsApi';
import type { PlatformKind } from '../../shell/platform/platform';
import type { OssUploadResult } from '../../shell/profile/profileApi';
import type { ToastQueue } from '../../shell/widgets/toast';
import { errorMessageOr } from '../../shell/errorText';

export type AboutSectionKey =
  | 'update'
  | 'user_agreement'
  | 'privacy_policy'
  | 'disclaimer'
  | 'info_collect_list'
  | 'info_share_list'
  | 'contact'
  | 'feedback'
  | 'cancel';

export type PageKey = Extract<AboutSectionKey, 'user_agreement' | 'privacy_policy' | 'disclaimer' | 'info_collect_list' | 'info_share_list'>;

export const ABOUT_SECTIONS: readonly { key: AboutSectionKey; label: string }[] = [
  { key: 'update', label: '检查更新' },
  { key: 'user_agreement', label: '用户协议' },
  { key: 'privacy_policy', label: '隐私政策' },
  { key: 'disclaimer', label: '免责声明' },
  { key: 'info_collect_list', label: '信息收集清单' },
  { key: 'info_share_list', label: '信息共享清单' },
  { key: 'contact', label: '联系我们' },
  { key: 'feedback', label: '意见反馈' },
  { key: 'cancel', label: '注销账户' },
];

const PAGE_KEYS: ReadonlySet<AboutSectionKey> = new Set(['user_agreement', 'privacy_policy', 'disclaimer', 'info_collect_list', 'info_share_list']);
export const MAX_FEEDBACK_IMAGES = 6;

export interface FeedbackImageDraft {
  id: string;
  file: File;
  previewUrl: string;
}

export type UpdateState = 'idle' | 'latest' | 'available' | 'error';

export interface AboutDeps {
  platform: PlatformKind;
  api: Pick<AppSettingsApiService, 'checkUpdate' | 'getPage' | 'getContact' | 'submitFeedback' | 'cancelAccount'>;
  uploadFile: (file: Blob) => Promise<OssUploadResult>;
  appVersion: () => Promise<string>;
  updateChannel: string;
  openExternalUrl: (url: string) => Promise<void>;
  writeClipboard: (text: string) => Promise<void>;
  objectUrls: { create(file: File): string; revoke(url: string): void };
  random: () => number;
  toast: Pick<ToastQueue, 'success' | 'warning' | 'info'>;
}

function isWebAddress(text: string): boolean {
  try {
    const { protocol } = new URL(text);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

function emptyContact(): ContactInfo {
  return { servicePhone: '', serviceEmail: '', serviceWeChat: '', serviceQQ: '', serviceUrl: '', serviceWorkTime: '', feedbackDisabled: false, feedbackTips: '' };
}

export function isPageKey(key: AboutSectionKey): key is PageKey {
  return PAGE_KEYS.has(key);
}

/** The about window's state and operations; nothing of it is stored. */
export function useAboutPane(deps: AboutDeps) {
  const desktop = deps.platform === 'windows' || deps.platform === 'macos';
  const sections = ABOUT_SECTIONS.filter((section) => section.key !== 'update' || desktop);
  const selected = ref<AboutSectionKey>(sections[0]!.key);
  const version = ref('');
  const update = reactive({ state: 'idle' as UpdateState, result: null as UpdateCheckResult | null, error: '' });
  const contact = ref<ContactInfo>(emptyContact());
  const pages = reactive(new Map<PageKey, { title: string; contentHtml: string }>());
  const pageLoadingKey = ref<PageKey | ''>('');
  const pageError = ref('');
  const feedback = reactive({ content: '', contact: '', images: [] as FeedbackImageDraft[] });
  const cancelForm = reactive({ reason: '', contact: '' });
  const confirmOpen = ref(false);
  const busy = reactive({ version: false, contact: false, update: false, feedback: false, cancel: false });

  async function readVersion(): Promise<void> {
    if (!desktop || busy.version) return;
    busy.version = true;
    try {
      version.value = String(await deps.appVersion()).trim();
    } catch {
      // "暂未获取" stays.
    } finally {
      busy.version = false;
    }
  }

  async function loadContact(): Promise<void> {
    if (busy.contact) return;
    busy.contact = true;
    try {
      contact.value = await deps.api.getContact();
    } catch (error) {
      deps.toast.warning(errorMessageOr(error, '获取联系我们失败'));
    } finally {
      busy.contact = false;
    }
  }

  async function loadPage(key: PageKey): Promise<void> {
    if (pages.has(key)) {
      pageError.value = '';
      return;
    }
    if (pageLoadingKey.value !== '') return;
    pageLoadingKey.value = key;
    pageError.value = '';
    try {
      const answer = await deps.api.getPage(desktop ? { key, platform: deps.platform } : { key });
      if (answer.contentHtml.trim() === '') pageError.value = '页面内容为空';
      else pages.set(key, { title: answer.title || (ABOUT_SECTIONS.find((section) => section.key === key)?.label ?? ''), contentHtml: answer.contentHtml });
    } catch (error) {
      pageError.value = errorMessageOr(error, '获取页面失败');
    } finally {
      pageLoadingKey.value = '';
    }
  }

  function open(key: AboutSectionKey): void {
    if (key === 'update' && !desktop) {
      selected.value = sections[0]!.key;
      return;
    }
    selected.value = key;
    if (key === 'contact' || key === 'feedback') void loadContact();
    if (key === 'update') void readVersion();
    if (isPageKey(key)) void loadPage(key);
  }

  async function checkUpdate(): Promise<void> {
    if (busy.update) return;
    busy.update = true;
    try {
      const result = await deps.api.checkUpdate({ platform: deps.platform, version: version.value, channel: deps.updateChannel });
      update.result = result;
      update.error = '';
      if (result.hasUpdate) update.state = 'available';
      else {
        update.state = 'latest';
        deps.toast.info('已是最新版本');
      }
    } catch (error) {
      update.state = 'error';
      update.result = null;
      update.error = errorMessageOr(error, '检查更新失败');
      deps.toast.warning(update.error);
    } finally {
      busy.update = false;
    }
  }

  function updateSummary(): string {
    if (update.state === 'latest') return '当前已经是最新版本。';
    if (update.state === 'available') {
      const build = update.result?.latestBuild ? `(${update.result.latestBuild})` : '';
      return `检测到新版本 ${update.result?.latestVersion ?? ''}${build}。`;
    }
    if (update.state === 'error') return update.error || '检查更新失败。';
    return '点击右侧按钮可从业务端检查桌面端新版本。';
  }

  function openUpdate(): void {
    const url = update.result?.updateUrl.trim() ?? '';
    if (url === '') deps.toast.warning('当前版本暂未提供更新地址');
    else void deps.openExternalUrl(url);
  }

  /** The contact web site opens only as a full web address; one without its scheme is refused, not guessed. */
  function openWebSite(): void {
    const url = contact.value.serviceUrl.trim();
    if (url === '') return;
    if (!isWebAddress(url)) {
      deps.toast.warning('官网地址无效');
      return;
    }
    void deps.openExternalUrl(url);
  }

  async function copy(label: string, value: string): Promise<void> {
    const text = value.trim();
    if (text === '') return;
    try {
      await deps.writeClipboard(text);
      deps.toast.success(`${label}已复制`);
    } catch {
      deps.toast.warning(`复制${label}失败`);
    }
  }

  function addImages(files: readonly File[]): void {
    const room = Math.max(0, MAX_FEEDBACK_IMAGES - feedback.images.length);
    for (const file of files.slice(0, room)) {
      const suffix = Array.from({ length: 6 }, () => Math.floor(deps.random() * 36).toString(36)).join('');
      feedback.images.push({ id: [file.name, file.size, file.lastModified, suffix].join('-'), file, previewUrl: deps.objectUrls.create(file) });
    }
    if (files.length > room) deps.toast.info('图片最多选择 6 张');
  }

  function removeImage(id: string): void {
    const index = feedback.images.findIndex((image) => image.id === id);
    if (index < 0) return;
    deps.objectUrls.revoke(feedback.images[index]!.previewUrl);
    feedback.images.splice(index, 1);
  }

  function clearImages(): void {
    for (const image of feedback.images) deps.objectUrls.revoke(image.previewUrl);
    feedback.images.splice(0);
  }

  async function submitFeedback(): Promise<void> {
    if (busy.feedback) return;
    if (contact.value.feedbackDisabled) {
      deps.toast.warning(contact.value.feedbackTips || '反馈入口暂未开放');
      return;
    }
    const content = feedback.content.trim();
    if (content === '') {
      deps.toast.warning('请填写反馈内容');
      return;
    }
    busy.feedback = true;
    try {
      const urls: string[] = [];
      for (const image of feedback.images) urls.push((await deps.uploadFile(image.file)).url);
      const ok = await deps.api.submitFeedback({
        platform: deps.platform,
        appVersion: version.value,
        contact: feedback.contact.trim(),
        content,
        imagesJson: urls.length > 0 ? JSON.stringify(urls) : '',
      });
      if (!ok) {
        deps.toast.warning('提交失败，请稍后重试');
        return;
      }
      deps.toast.success('已提交，感谢反馈');
      feedback.content = '';
      feedback.contact = '';
      clearImages();
    } catch (error) {
      deps.toast.warning(errorMessageOr(error, '提交反馈失败'));
    } finally {
      busy.feedback = false;
    }
  }

  function askCancel(): void {
    if (busy.cancel) return;
    if (cancelForm.reason.trim() === '' && cancelForm.contact.trim() === '') deps.toast.info('建议填写原因或联系方式');
    confirmOpen.value = true;
  }

  async function confirmCancel(): Promise<void> {
    if (busy.cancel) return;
    busy.cancel = true;
    try {
      const ok = await deps.api.cancelAccount({ reason: cancelForm.reason.trim(), contact: cancelForm.contact.trim() });
      if (!ok) {
        deps.toast.warning('提交失败，请稍后重试');
        return;
      }
      confirmOpen.value = false;
      deps.toast.success('已提交注销申请');
      cancelForm.reason = '';
      cancelForm.contact = '';
    } catch (error) {
      deps.toast.warning(errorMessageOr(error, '提交注销申请失败'));
    } finally {
      busy.cancel = false;
    }
  }

  function start(): void {
    void readVersion();
    void loadContact();
    open(selected.value);
  }

  return {
    desktop,
    sections,
    selected,
    version,
    update,
    contact,
    pages,
    pageLoadingKey,
    pageError,
    feedback,
    cancelForm,
    confirmOpen,
    busy,
    start,
    open,
    loadPage,
    checkUpdate,
    updateSummary,
    openUpdate,
    openWebSite,
    copy,
    addImages,
    removeImage,
    clearImages,
    submitFeedback,
    askCancel,
    confirmCancel,
  };
}

export type AboutPaneState = ReturnType<typeof useAboutPane>;
