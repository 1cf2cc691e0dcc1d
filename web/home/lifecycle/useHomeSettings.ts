import { createCallDeviceStore } from '../../calls/media/callDevices';
import type { UserProfile } from '../../chat-service';
import { createRecordingDevices } from '../../settings/notifications/recordingDevices';
import { normalizeFriendAllowType } from '../../settings/privacy/privacySettings';
import type { ImProfileUpdatePayload } from '../../shell/bridge-requests/imProfilePayload';
import { StorageKeys } from '../../shell/storage/storageKeys';
import { applyUiSettings } from '../../shell/theme/applyUiSettings';
import { readUiSettings } from '../../shell/theme/uiSettings';
import type { ContactRefreshInput, HomeContext, HomeIm } from '../state/homeContext';
import { messagesChanged, patchMemberProfiles, patchMessageSenders, type SelfSenderEntry, type SenderProfileMap } from './messageSenders';
import { allowsGroupCreation, EMPTY_PROFILE_CARD, parseUserInfo, profileCardFromChat, profileCardFromUserInfo, wholeProfileCardFromUserInfo, type ProfileCard } from '../sideNav/ownProfileCard';
import type { HomeLists } from '../state/homeLists';
import type { ContactListsApi } from '../contactPanes/useContactLists';

export const IM_NOT_SIGNED_IN_ERROR = 'IM未登录，请先在主窗口完成登录';
export const CONTACT_REFRESH_SCOPES = ['applications', 'friends', 'blocks', 'groups', 'care', 'conversations', 'online-status', 'total-unread'] as const;
export type ContactRefreshScope = (typeof CONTACT_REFRESH_SCOPES)[number];

const DEFAULT_CONTACT_REFRESH_MS = 120;
const MIN_CONTACT_REFRESH_MS = 40;

/** What the settings need beyond the lists: the online-status subscriptions. */
export interface HomeSettingsHooks {
  renewOnlineStatus(): Promise<void>;
}

const flag = (on: boolean) => (on ? '1' : '0');

export function contactRefreshScopes(request: ContactRefreshInput): Set<ContactRefreshScope> {
  const known = new Set<ContactRefreshScope>();
  if (Array.isArray(request.scopes)) {
    for (const scope of request.scopes) if ((CONTACT_REFRESH_SCOPES as readonly unknown[]).includes(scope)) known.add(scope as ContactRefreshScope);
  }
  return known.size > 0 ? known : new Set(CONTACT_REFRESH_SCOPES);
}

export function contactRefreshDelay(request: ContactRefreshInput): number {
  const given = typeof request.delayMs === 'number' && Number.isFinite(request.delayMs) ? request.delayMs : DEFAULT_CONTACT_REFRESH_MS;
  return Math.max(MIN_CONTACT_REFRESH_MS, Math.trunc(given));
}

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null && !Array.isArray(value);

/** Read status, online status, own avatar, who may add me and moments visibility, kept in storage. */
function privacySettings({ state, storage, runtime }: Pick<HomeContext, 'state' | 'storage' | 'runtime'>) {
  const read = (key: string) => storage.get(key);

  function enforceChatEditionLimits(): void {
    if (!runtime.isImTrial) return;
    state.showReadStatus = false;
    state.showOnlineStatus = false;
    storage.set(StorageKeys.privacyShowReadStatus, '0');
    storage.set(StorageKeys.privacyShowOnlineStatus, '0');
  }

  function readPrivacySettings(): void {
    const on = (key: string) => {
      const value = read(key);
      return value === null || value === '1';
    };
    state.showReadStatus = on(StorageKeys.privacyShowReadStatus);
    state.showOnlineStatus = on(StorageKeys.privacyShowOnlineStatus);
    state.showSelfAvatar = on(StorageKeys.privacyShowSelfAvatar);
    state.friendAllowType = normalizeFriendAllowType(read(StorageKeys.privacyFriendAllowType));
    const days = Number.parseInt(read(StorageKeys.privacyMomentsVisibleDays) ?? '', 10);
    state.momentsVisibleDays = days === 7 || days === 30 ? days : 0;
    enforceChatEditionLimits();
  }

  function applyPrivacySettingsUpdate(payload: unknown): void {
    if (!isRecord(payload)) return;
    const truth = (name: string, apply: (value: boolean) => void) => {
      if (typeof payload[name] === 'boolean') apply(payload[name] as boolean);
    };
    truth('showReadStatus', (value) => {
      state.showReadStatus = value;
      storage.set(StorageKeys.privacyShowReadStatus, flag(value));
    });
    truth('showOnlineStatus', (value) => {
      state.showOnlineStatus = value;
      storage.set(StorageKeys.privacyShowOnlineStatus, flag(value));
    });
    truth('showSelfAvatarInChat', (value) => {
      state.showSelfAvatar = value;
      storage.set(StorageKeys.privacyShowSelfAvatar, flag(value));
    });
    truth('showCareShortcut', (value) => storage.set(StorageKeys.privacyShowCareShortcut, flag(value)));
    const allow = payload['friendAllowType'];
    if (typeof allow === 'number' && Number.isFinite(allow)) {
      state.friendAllowType = normalizeFriendAllowType(allow);
      storage.set(StorageKeys.privacyFriendAllowType, String(state.friendAllowType));
    }
    const days = payload['momentsVisibleDays'];
    if (typeof days === 'number' && Number.isFinite(days)) {
      state.momentsVisibleDays = days === 7 || days === 30 ? days : 0;
      storage.set(StorageKeys.privacyMomentsVisibleDays, String(state.momentsVisibleDays));
    }
    enforceChatEditionLimits();
  }

  return { readPrivacySettings, enforceChatEditionLimits, applyPrivacySettingsUpdate };
}

/** The send shortcut and the appearance: font, scale, theme, blur, shadow and menu texts. */
function shortcutAndAppearance({ state, storage }: Pick<HomeContext, 'state' | 'storage'>) {
  const read = (key: string) => storage.get(key);

  function readSendShortcut(): void {
    state.sendShortcut = (read(StorageKeys.messageSendShortcut) ?? '').trim() === 'Ctrl+Enter' ? 'Ctrl+Enter' : 'Enter';
  }

  function applyShortcutUpdate(payload: unknown): void {
    const given = isRecord(payload) && typeof payload['sendShortcut'] === 'string' ? payload['sendShortcut'].trim() : '';
    if (given === 'Enter' || given === 'Ctrl+Enter') state.sendShortcut = given;
    else readSendShortcut();
  }

  function loadUiSettings(): void {
    const settings = readUiSettings(storage);
    state.showMenuText = settings.menuTextEnabled;
    applyUiSettings(settings);
  }

  function applyUiSettingsUpdate(payload: unknown): void {
    if (!isRecord(payload)) return;
    const flags: [string, string][] = [
      ['blurEnabled', StorageKeys.uiBlurEnabled],
      ['shadowEnabled', StorageKeys.uiShadowEnabled],
      ['menuTextEnabled', StorageKeys.uiMenuTextEnabled],
    ];
    for (const [name, key] of flags) if (typeof payload[name] === 'boolean') storage.set(key, flag(payload[name] as boolean));
    const oneOf = (name: string, values: readonly string[], key: string) => {
      const value = payload[name];
      if (typeof value === 'string' && values.includes(value)) storage.set(key, value);
    };
    oneOf('fontFamily', ['Default', 'PingFang', 'AliFangYuan'], StorageKeys.uiFontFamily);
    const scale = payload['fontScale'];
    if (typeof scale === 'number' && Number.isFinite(scale)) storage.set(StorageKeys.uiFontScale, scale.toFixed(2));
    oneOf('themeMode', ['light', 'dark', 'system'], StorageKeys.uiThemeMode);
    oneOf('lightThemeId', ['default', 'green', 'yellow'], StorageKeys.uiLightThemeId);
    loadUiSettings();
  }

  return { readSendShortcut, applyShortcutUpdate, loadUiSettings, applyUiSettingsUpdate };
}

/** The own profile card, from the stored user info, the business service and the chat profile. */
function ownProfileCard({ state, storage, im, getUserInfo }: Pick<HomeContext, 'state' | 'storage' | 'im' | 'getUserInfo'>, contacts: Pick<ContactListsApi, 'scheduleFriendsRefresh'>) {
  const read = (key: string) => storage.get(key);
  // Raised when the session ends: the user info asked for before then belongs to the account that left.
  let session = 0;

  function applyCard(card: Partial<ProfileCard>): void {
    for (const [field, value] of Object.entries(card) as [keyof ProfileCard, string][]) state[field] = value;
  }

  function resetProfileCard(): void {
    applyCard(EMPTY_PROFILE_CARD);
    const info = parseUserInfo(read(StorageKeys.userInfoCache));
    if (info) applyCard(profileCardFromUserInfo(info));
  }

  function readCanCreateGroup(): void {
    state.canCreateGroup = allowsGroupCreation(parseUserInfo(read(StorageKeys.userInfoCache)));
  }

  async function refreshUserInfo(): Promise<void> {
    readCanCreateGroup();
    const startedIn = session;
    try {
      const info = await getUserInfo();
      if (startedIn !== session) return;
      storage.set(StorageKeys.userInfoCache, JSON.stringify(info));
      state.canCreateGroup = allowsGroupCreation(info);
    } catch {
      // The stored user info stays.
    }
  }

  async function loadProfileFromChat(): Promise<void> {
    const profile = await im.getMyProfile().catch(() => null);
    if (profile) applyCard(profileCardFromChat(profile));
  }

  function applyUserProfileUpdate(userInfo: unknown): void {
    if (isRecord(userInfo)) {
      // Each window keeps its own storage map: what reads the cached user info here later (the
      // lock dialog and lock screen, the moments pane) shows the changed profile too.
      storage.set(StorageKeys.userInfoCache, JSON.stringify(userInfo));
      // The announced record is the saved profile, whole: a field the user emptied goes from the card.
      applyCard(wholeProfileCardFromUserInfo(userInfo));
      if (Object.hasOwn(userInfo, 'allowCreateGroup') || Object.hasOwn(userInfo, 'allow_create_group')) state.canCreateGroup = allowsGroupCreation(userInfo);
    } else {
      resetProfileCard();
      readCanCreateGroup();
    }
    void loadProfileFromChat();
    contacts.scheduleFriendsRefresh(220);
  }

  function forgetSession(): void {
    session += 1;
  }

  return { resetProfileCard, readCanCreateGroup, refreshUserInfo, loadProfileFromChat, applyUserProfileUpdate, forgetSession };
}

/** Changed names and avatars, the own ones too, reach the loaded messages and the member patches. */
function senderPatches({ state, storage }: Pick<HomeContext, 'state' | 'storage'>) {
  function patchCachedMessageSenders(profiles: SenderProfileMap, self: SelfSenderEntry | null): void {
    let changed = false;
    const caches = new Map(state.conversationCaches);
    for (const [id, cache] of state.conversationCaches) {
      const messages = patchMessageSenders(cache.messages, profiles, self);
      if (messagesChanged(cache.messages, messages)) {
        caches.set(id, { ...cache, messages });
        changed = true;
      }
    }
    if (changed) state.conversationCaches = caches;
    const current = patchMessageSenders(state.currentMessages, profiles, self);
    if (messagesChanged(state.currentMessages, current)) state.currentMessages = current;
  }

  function patchMembers(profiles: SenderProfileMap, self: SelfSenderEntry | null): void {
    const next = patchMemberProfiles(state.memberProfilePatches, profiles, self);
    if (next !== state.memberProfilePatches) state.memberProfilePatches = next;
  }

  function patchProfiles(profiles: Map<string, UserProfile>): void {
    patchCachedMessageSenders(profiles, null);
    patchMembers(profiles, null);
  }

  /** The own name and avatar reach the loaded messages and the member patches. */
  function propagateSelfProfile(): void {
    const self: SelfSenderEntry = {
      userId: (storage.get(StorageKeys.imUserId) ?? '').trim(),
      nick: state.profileName.trim(),
      avatar: state.profileAvatar.trim(),
    };
    patchCachedMessageSenders(new Map(), self);
    patchMembers(new Map(), self);
  }

  return { patchCachedMessageSenders, patchProfiles, propagateSelfProfile };
}

/** Tones, the incoming-call window and the call and recording devices chosen in the settings window. */
function deviceAndToneSettings({ storage, neighbours }: Pick<HomeContext, 'storage' | 'neighbours'>) {
  const callDevices = createCallDeviceStore(storage);
  const recordingDevices = createRecordingDevices({ storage, now: () => Date.now(), mediaDevices: () => undefined });

  function handleSoundSettingsUpdate(payload: unknown): void {
    neighbours.sound.applyExternalSettingsUpdate(isRecord(payload) ? payload : {});
    void neighbours.sound.syncCurrentSettingsToServer().catch(() => undefined);
  }

  function handleIncomingCallWindowUpdate(payload: unknown): void {
    neighbours.attention.setIncomingCallWindowEnabled(!(isRecord(payload) && payload['enabled'] === false));
  }

  const trimmedField = (payload: Record<string, unknown>, name: string) => (typeof payload[name] === 'string' ? (payload[name] as string).trim() : '');

  function handleCallDeviceSettingsUpdate(payload: unknown): void {
    if (isRecord(payload)) callDevices.saveCallDevicePreferences({ microphoneId: trimmedField(payload, 'microphoneId'), cameraId: trimmedField(payload, 'cameraId') });
    void neighbours.calls.syncPreferredDevices().catch(() => undefined);
  }

  function handleRecordingDeviceSettingsUpdate(payload: unknown): void {
    if (isRecord(payload)) recordingDevices.saveRecordingDevicePreferences({ microphoneId: trimmedField(payload, 'microphoneId') });
  }

  return { handleSoundSettingsUpdate, handleIncomingCallWindowUpdate, handleCallDeviceSettingsUpdate, handleRecordingDeviceSettingsUpdate };
}

/** Profile changes asked for by the popup windows go to the chat service. */
async function imProfileBridgeHandler(im: HomeIm, payload: ImProfileUpdatePayload): Promise<void> {
  if (!im.isLoggedIn) throw new Error(IM_NOT_SIGNED_IN_ERROR);
  const gender = payload.gender === 0 || payload.gender === 1 || payload.gender === 2 ? payload.gender : undefined;
  await im.updateMyProfile({
    nick: payload.nick,
    avatar: payload.avatar,
    selfSignature: payload.selfSignature,
    ...(gender !== undefined ? { gender } : {}),
    birthday: payload.birthday,
    location: payload.location,
  });
}

/** Refresh requests of other windows and events, spread over the lists they name. */
function contactRefreshRequests(
  { state, book }: Pick<HomeContext, 'state' | 'book'>,
  lists: Pick<HomeLists, 'runContactTask' | 'loadFriendApplications' | 'scheduleFriendsRefresh' | 'scheduleBlacklistRefresh' | 'scheduleGroupsRefresh' | 'scheduleConversationRefresh' | 'loadTotalUnreadCount'>,
  hooks: HomeSettingsHooks,
) {
  function handleContactRefreshRequest(request: unknown): void {
    const given: ContactRefreshInput = isRecord(request) ? request : {};
    const scopes = contactRefreshScopes(given);
    const delay = contactRefreshDelay(given);
    if (given.reason === 'accept-friend-application' && Array.isArray(given.userIDs)) {
      for (const id of given.userIDs) if (typeof id === 'string' && id.trim() !== '') book.locallyAcceptedFriendIds.add(id.trim());
    }
    const later = (task: () => Promise<void>) => setTimeout(() => void task().catch(() => undefined), delay);
    // A refresh may be the first to find a request (a missed list event, a reconnect): it alerts too.
    if (scopes.has('applications')) later(() => lists.runContactTask(() => lists.loadFriendApplications({ notifyNew: true })));
    if (scopes.has('friends')) lists.scheduleFriendsRefresh(delay);
    if (scopes.has('blocks')) lists.scheduleBlacklistRefresh(delay);
    if (scopes.has('groups')) lists.scheduleGroupsRefresh(delay);
    if (scopes.has('friends')) return;
    // "care" names a special-care list, which this client does not keep: there is nothing to empty.
    if (scopes.has('conversations')) lists.scheduleConversationRefresh(delay);
    if (scopes.has('online-status') && state.showOnlineStatus) later(() => hooks.renewOnlineStatus());
    if (scopes.has('total-unread')) later(() => lists.loadTotalUnreadCount());
  }

  return { handleContactRefreshRequest };
}

/** The main window's copy of the settings and of the profile card, and the announcements that change them. */
export function useHomeSettings(ctx: HomeContext, lists: HomeLists, hooks: HomeSettingsHooks) {
  return {
    ...privacySettings(ctx),
    ...shortcutAndAppearance(ctx),
    ...ownProfileCard(ctx, lists),
    ...senderPatches(ctx),
    imProfileBridgeHandler: (payload: ImProfileUpdatePayload) => imProfileBridgeHandler(ctx.im, payload),
    ...deviceAndToneSettings(ctx),
    ...contactRefreshRequests(ctx, lists, hooks),
  };
}

export type HomeSettingsApi = ReturnType<typeof useHomeSettings>;
