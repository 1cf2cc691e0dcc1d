// The settings, about, profile edit and avatar picker views with their outside world in memory,
// under the stored appearance, for browser checks. `?view=` picks the view, `&platform=` the
// platform the views believe they run on.
import { createApp, h, type Component, type InjectionKey } from 'vue';
import { createCallDeviceStore } from '../calls/media/callDevices';
import { SoundServiceCore } from '../calls/sounds/soundService';
import { createAudioTonePlayer } from '../calls/sounds/tonePlayer';
import { DEFAULT_NOTIFICATION_SETTINGS } from '../calls/sounds/tones';
import type { PlatformKind } from '../shell/platform/platform';
import { StorageKv } from '../shell/storage/storageKv';
import { StorageKeys } from '../shell/storage/storageKeys';
import '../shell/theme/theme.css';
import { applyUiSettings } from '../shell/theme/applyUiSettings';
import { readUiSettings } from '../shell/theme/uiSettings';
import ToastHost from '../shell/widgets/ToastHost.vue';
import { toast } from '../shell/widgets/toast';
import AboutPane from '../settings/about/AboutPane.vue';
import { ABOUT_SERVICES, type AboutPaneServices } from '../settings/about/aboutServices';
import AvatarPickerPopup from '../settings/profile/AvatarPickerPopup.vue';
import ProfileEditPopup from '../settings/profile/ProfileEditPopup.vue';
import { PROFILE_WINDOW_SERVICES, type ProfileWindowServices } from '../settings/profile/profileWindowServices';
import { createRecordingDevices } from '../settings/notifications/recordingDevices';
import SettingsPane from '../settings/SettingsPane.vue';
import { settingsSoundOf } from '../settings/services/settingsNeighbours';
import { createBasicSettingsAttention } from '../test-support/settingsAttention';
import { SETTINGS_SERVICES, type SettingsPaneServices } from '../settings/services/settingsServices';

const query = new URLSearchParams(location.search);
const platform = (query.get('platform') ?? 'windows') as PlatformKind;
const done = async () => null;
const windowOps = { close: done, minimize: done, toggleMaximize: done, startDragging: done };
const AVATAR = `data:image/svg+xml,${encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" fill="#60a5fa"/></svg>')}`;

StorageKv.set(StorageKeys.userInfoCache, JSON.stringify({ username: 'alice', id: 7, nickname: '爱丽丝', bio: '你好，Velm', birthday: '19900506', sex: '1', province: '浙江', city: '杭州' }));
StorageKv.set(
  StorageKeys.callDeviceCatalog,
  JSON.stringify({ microphones: [{ deviceId: 'default', label: '默认 - 内置麦克风' }], cameras: [{ deviceId: 'cam', label: 'USB 摄像头' }], defaultMicrophoneId: 'default', defaultCameraId: 'cam', refreshedAt: 1 }),
);

// The tones sound for real; each start is noted for the checks.
const tonePlays: string[] = ((window as unknown as { __tonePlays: string[] }).__tonePlays = []);
const sound = new SoundServiceCore({
  storage: StorageKv,
  api: { listSounds: async () => [], getSetting: async () => ({ ...DEFAULT_NOTIFICATION_SETTINGS }), updateSetting: async () => undefined },
  isChatLoggedIn: () => false,
  createPlayer(file) {
    const player = createAudioTonePlayer(file);
    const play = player.play.bind(player);
    player.play = () => {
      tonePlays.push(file);
      return play();
    };
    return player;
  },
  pageVisible: () => document.visibilityState === 'visible',
  now: Date.now,
});

const settingsServices: SettingsPaneServices = {
  platform,
  desktop: platform !== 'web',
  storage: StorageKv,
  neighbours: {
    sound: settingsSoundOf(sound),
    attention: createBasicSettingsAttention(platform, StorageKv),
    callEngine: null,
    emojiCache: {
      getEmojiCacheStats: async () => ({ rootDir: '/cache/emoji', totalBytes: 5 * 1024 * 1024, assetCount: 128, packCount: 4, supported: true }),
      clearEmojiCache: async () => ({ rootDir: '/cache/emoji', totalBytes: 0, assetCount: 0, packCount: 0, supported: true }),
      clearMemoryCache: () => undefined,
      clearPersistentCache: () => undefined,
    },
  },
  permissions: {
    getPermissionStatus: async (kind) => ({ kind, state: ({ location: 'enabled', microphone: 'not_determined', camera: 'disabled' } as const)[kind], platform, source: 'system' }),
    ensurePermission: async () => ({ granted: true, message: '' }),
    openPrivacySettings: async () => true,
    resetWindowsPermissionCache: async () => true,
  },
  deviceStores: { ...createCallDeviceStore(StorageKv), ...createRecordingDevices({ storage: StorageKv, now: Date.now, mediaDevices: () => undefined }) },
  privacyApi: { getMomentsVisibleDays: async () => 7, updateFriendAllowType: async () => undefined, updateMomentsVisibleDays: async () => undefined },
  friendAllow: { read: async () => 1, change: async () => undefined, onProfileChanged: () => undefined },
  imConfig: { init: async () => true, isTrial: () => false },
  applyUi: applyUiSettings,
  announce: async () => undefined,
  emitToAll: async () => true,
  listenShell: async () => () => undefined,
  window: windowOps,
  restart: done,
  toast,
};

const aboutServices: AboutPaneServices = {
  platform,
  api: {
    checkUpdate: async () => ({ hasUpdate: true, forceUpdate: false, latestVersion: '1.4.0', latestBuild: '140', updateUrl: 'https://velm.test/download', changelogHtml: '<ul><li>新增设置窗口</li><li>修复若干问题</li></ul><script>window.__ran = true</script>' }),
    getPage: async ({ key }) => ({ title: key, contentHtml: `<h3>${key}</h3><p>这是本地演示环境的页面。<a href="https://velm.test/${key}">查看原文</a></p><img src="x" onerror="window.__ran = true">` }),
    getContact: async () => ({ servicePhone: '400-000-0000', serviceEmail: 'support@velm.test', serviceWeChat: 'velm-demo', serviceQQ: '', serviceUrl: 'https://velm.test', serviceWorkTime: '周一至周五 9:00-18:00', feedbackDisabled: false, feedbackTips: '' }),
    submitFeedback: async () => true,
    cancelAccount: async () => true,
  },
  uploadFile: async () => ({ url: AVATAR, fileName: 'a.svg', ossId: 'o' }),
  appVersion: async () => '1.3.2',
  updateChannel: 'v2',
  openExternalUrl: async (url) => void ((window as unknown as { __opened: string[] }).__opened ??= []).push(url),
  writeClipboard: async () => undefined,
  objectUrls: { create: (file) => URL.createObjectURL(file), revoke: (url) => URL.revokeObjectURL(url) },
  random: Math.random,
  toast,
  window: windowOps,
};

const profileServices: ProfileWindowServices = {
  platform,
  desktop: platform !== 'web',
  storage: StorageKv,
  chat: { readOwnProfile: async () => null, readAvatar: async () => '', update: async () => undefined },
  updateProfile: async () => ({}),
  uploadFile: async () => ({ url: AVATAR, fileName: 'a.svg', ossId: 'o' }),
  broadcast: async () => undefined,
  refreshUserInfoAndBroadcast: async () => null,
  fetchDefaults: async () => Array.from({ length: 8 }, (_, index) => ({ id: String(index), url: AVATAR, ossId: `o${index}` })),
  toast,
  openAvatarPickerWindow: async () => undefined,
  closeWindow: async () => undefined,
  startDragging: () => undefined,
  listenProfileUpdates: async () => () => undefined,
};

const VIEWS: Record<string, { component: Component; key: InjectionKey<unknown>; services: unknown; props: Record<string, unknown> }> = {
  settings: { component: SettingsPane, key: SETTINGS_SERVICES as InjectionKey<unknown>, services: settingsServices, props: { popupMode: true } },
  about: { component: AboutPane, key: ABOUT_SERVICES as InjectionKey<unknown>, services: aboutServices, props: { popupMode: true } },
  profile: { component: ProfileEditPopup, key: PROFILE_WINDOW_SERVICES as InjectionKey<unknown>, services: profileServices, props: {} },
  avatar: { component: AvatarPickerPopup, key: PROFILE_WINDOW_SERVICES as InjectionKey<unknown>, services: profileServices, props: {} },
};

const chosen = VIEWS[query.get('view') ?? 'settings']!;
applyUiSettings(readUiSettings());
const app = createApp({ render: () => [h(chosen.component, chosen.props), h(ToastHost)] });
app.provide(chosen.key, chosen.services);
app.mount('#app');
