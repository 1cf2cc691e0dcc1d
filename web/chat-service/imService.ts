import {
  normalizeChatMessage as normalizeMessageRecord,
  normalizeChatMessageList as normalizeMessageRecords,
  normalizeReceivedMessages as normalizeReceivedRecords,
  extractEventMessageList,
  type ChatMessage,
  type MessageListOptions,
} from './chat-message';
import {
  normalizeBlacklistUserIds,
  normalizeFriendApplicationSnapshot,
  normalizeFriendList,
  normalizeGroupApplicationSnapshot,
  normalizeGroupList,
  normalizeProfileList,
  normalizeProfileTagFields,
  normalizeUserProfileDetails,
  normalizeUserStatusList,
  resolveGroupIdFromPayload,
  type FriendApplication,
  type FriendApplicationSnapshot,
  type FriendEntry,
  type GroupApplicationSnapshot,
  type GroupEntry,
  type UserProfile,
  type UserStatus,
} from './contact-records';
import {
  emptyConversationPage,
  lastMessagesOf,
  normalizeConversation,
  normalizeConversationList as normalizeConversationRecords,
  readConversationPage,
  type ConversationItem,
  type ConversationPage,
} from './conversations';
import { resolveC2CUserIdFromConversationId, resolveGroupIdFromConversationId } from './conversation-ids';
import { DiagnosticBudget, type ConsoleWarn } from './diagnostics';
import {
  buildPreparedAudioAssetFromFile,
  downloadUrlAsFile,
  extractFileNameFromUrl,
  inferExtensionFromMimeType,
  inferMimeTypeFromExtension,
  normalizeFavoriteTransferFileName,
} from './favorite-files';
import {
  normalizeGroupApplicationList,
  parseGroupOngoingCallFromGroupAttributes,
  readGroupAttributes,
  readGroupOwners,
  type GroupApplication,
  type GroupInfo,
  type GroupMember,
  type GroupMemberPage,
  type GroupOngoingCall,
  type GroupProfile,
} from './group-records';
import { GROUP_TIP, resolveGroupTipOperationType } from './group-tips';
import {
  debugConversationLastMessage,
  debugMessageModifiedPayload,
  debugMessageRevokedPayload,
  debugReceivedRevokeLikePayload,
  debugUnresolvedGroupTip,
} from './message-diagnostics';
import { mergeLastMessageSource, resolveMessagePayloadRecord } from './message-source';
import { pickerEnvironment } from './media-pickers';
import * as pickers from './pickers';
import { asRecord, isRecord, pickFirstString, toNumber, toTrimmedText } from './pickers';
import { mergeGroupTipSource, type ConversationKind, type PreviewContext } from './previews';
import { learnRecallOperators, recallOperatorsToLearn } from './recall-operators';
import { resolveChatMessageRevokeNotice } from './revoke-notice';
import { ReadReceiptScheduler, type ReadReceiptContext } from './read-receipts';
import { localizeSdkErrorText, normalizeSdkErrorMessage } from './sdk-errors';
import { UPLOAD_PLUGIN_NAME, type ChatSdkAdapter, type ChatSdkInstance, type ChatSdkModule, type SdkEvent } from './sdk-types';
import { normalizeTotalUnreadFromEvent, readTotalUnreadAnswer } from './unread';
import { withSecretMasked } from './text';
import * as cloudSearch from './cloud-search';
import * as forwarding from './forwarding';
import * as friends from './friends';
import * as groupChanges from './group-changes';
import * as groupMembers from './group-members';
import * as groups from './groups';
import * as history from './history';
import * as messageChanges from './message-changes';
import * as ownProfile from './own-profile';
import * as sending from './sending';
import type { ReaderContext } from './sender';
import type { ServiceCore } from './service-core';
import { NO_SHELL, type ShellPort } from './shell-port';
import { errorMessageOf, normalizeUniqueUserIds } from './service-core';
import * as userProfiles from './user-profiles';

export const SDK_READY_WAIT_MS = 5000;
/**
 * How long the SDK's own sign-in may take: an SDK that cannot reach its cloud reports a network
 * error to the console and never settles, which would leave the sign-in button waiting for good.
 */
export const SDK_LOGIN_TIMEOUT_MS = 15_000;
export const KICKED_EVENT = 'vk:im-kicked';
export const KICKED_REASON = '您的账号在别的地方登录，本机已下线';
const LOGIN_SCOPE = 'im-service-login';
/**
 * The chat SDK's release level. At its default, debug level, it writes the sign-in parameters,
 * the user signature among them, to the console.
 */
export const SDK_LOG_LEVEL = 1;
const REFUSED_SIGNATURE_CODES = new Set([70001, 70002]);
/** Tip operations that change a group's admins, profile or muting; group panes reload on them. */
const ANNOUNCED_TIP_TYPES: ReadonlySet<number> = new Set([
  GROUP_TIP.adminSet,
  GROUP_TIP.adminRemoved,
  GROUP_TIP.profileChanged,
  GROUP_TIP.memberProfileChanged,
  GROUP_TIP.memberMuted,
  GROUP_TIP.memberUnmuted,
]);

export interface ImKickedDetail {
  reason: string;
}

export type LoginPhase = 'start' | 'init-result' | 'invalid-credential' | 'success' | 'failed';

/** What the service needs from the page around it. */
export interface ImServiceDeps {
  adapter: ChatSdkAdapter;
  /** The chat application id of the bootstrap configuration; 0 or less while it is not loaded. */
  readAppId: () => number;
  /** The sign-in phases; they carry the user id and flags, never the signature. */
  debugLog?: (scope: string, detail: Record<string, unknown>) => void;
  warn?: ConsoleWarn;
  dispatchEvent?: (event: Event) => void;
  /** What the service uses of the desktop shell; none (the browser way) when not given. */
  shell?: ShellPort;
  /** The fetch and picker environment of favorite re-sends; the page's own over `shell` by default. */
  favorites?: Partial<forwarding.FavoriteEnvironment>;
}

type Callback<T> = ((value: T) => void) | null;
export type GroupTipListener = (groupID: string, operationType: number) => void;
export type GroupListListener = (groups: GroupEntry[]) => void;
/** A group's running call as its attributes publish it now; null once none runs. */
export type GroupCallRoomListener = (groupID: string, call: GroupOngoingCall | null) => void;
export type SelfProfileListener = () => void;

export interface ConversationListOptions {
  cursor?: string;
  count?: number;
}

export interface MutableConversationRef {
  conversationId: string;
  kind: 'c2c' | 'group';
  userId?: string | null;
}

/** The page's one chat-service object over the vendor chat SDK. */
export class ImService implements ServiceCore {
  sdkModule: ChatSdkModule | null = null;
  tim: ChatSdkInstance | null = null;
  uploadPluginRegistered = false;
  eventsBound = false;
  initialized = false;
  loggedIn = false;
  sdkReady = false;
  /**
   * The SDK has announced, since this sign-in began, that its conversation list is synced. The
   * announcement usually comes while signing in, before any view has registered for it.
   */
  conversationListSynced = false;
  loginUserId = '';

  private sdkReadyPromise: Promise<void> | null = null;
  private sdkReadyResolvers: (() => void)[] = [];
  private loadingSdk: Promise<ChatSdkModule> | null = null;
  private uploadPlugin: unknown = null;
  private sdkPlugins: unknown[] | null = null;
  private readonly diagnostics: DiagnosticBudget;
  private readonly receipts: ReadReceiptScheduler;
  readonly warn: ConsoleWarn;

  private conversationsChanged: Callback<ConversationItem[]> = null;
  private conversationSyncCompleted: (() => void) | null = null;
  private totalUnreadChanged: Callback<number> = null;
  private profilesUpdated: Callback<UserProfile[]> = null;
  private selfProfileUpdated: (() => void) | null = null;
  private userStatusUpdated: Callback<UserStatus[]> = null;
  private friendListUpdated: Callback<FriendEntry[]> = null;
  private friendApplicationUpdated: Callback<FriendApplicationSnapshot> = null;
  private groupListUpdated: Callback<GroupEntry[]> = null;
  private groupApplicationUpdated: Callback<GroupApplicationSnapshot> = null;
  private blacklistUpdated: Callback<{ userIDs: string[] }> = null;
  private messageReceived: Callback<ChatMessage[]> = null;
  private messageUpdated: Callback<ChatMessage[]> = null;

  private readonly groupOwners = new Map<string, string>();
  private readonly groupRoles = new Map<string, Map<string, string>>();
  private readonly selfProfileUpdatedListeners = new Set<SelfProfileListener>();
  private readonly groupListUpdatedListeners = new Set<GroupListListener>();
  private readonly groupTipChangedListeners = new Set<GroupTipListener>();
  private readonly groupCallRoomListeners = new Set<GroupCallRoomListener>();

  /** The record pickers, for the normalisers of the neighbouring services. */
  readonly pickFirstString = pickers.pickFirstString;
  readonly pickFirstNumber = pickers.pickFirstNumber;
  readonly pickNullableNumber = pickers.pickNullableNumber;
  readonly pickFirstRecord = pickers.pickFirstRecord;
  readonly pickNestedRecord = pickers.pickNestedRecord;
  readonly pickRecordArray = pickers.pickRecordArray;
  readonly pickMixedArray = pickers.pickMixedArray;
  readonly pickStringArray = pickers.pickStringArray;
  readonly tryParseJsonRecord = pickers.tryParseJsonRecord;
  readonly toBoolean = pickers.toBoolean;
  readonly normalizeStringRecord = pickers.normalizeStringRecord;
  readonly normalizeGroupCustomField = pickers.normalizeGroupCustomField;
  readonly normalizeSdkErrorMessage = normalizeSdkErrorMessage;
  readonly localizeSdkErrorText = localizeSdkErrorText;
  readonly resolveC2CUserIdFromConversationId = resolveC2CUserIdFromConversationId;
  readonly resolveGroupIdFromConversationId = resolveGroupIdFromConversationId;
  readonly normalizeUniqueUserIds = normalizeUniqueUserIds;
  readonly splitUserIdBatches = userProfiles.splitUserIdBatches;
  readonly extractFailureUserList = userProfiles.extractFailureUserList;
  readonly normalizeProfileList = normalizeProfileList;
  readonly normalizeUserStatusList = normalizeUserStatusList;
  readonly normalizeUserProfileDetails = normalizeUserProfileDetails;
  readonly normalizeProfileTagFields = normalizeProfileTagFields;
  readonly normalizeFriendList = normalizeFriendList;
  readonly normalizeFriendApplicationSnapshot = normalizeFriendApplicationSnapshot;
  readonly normalizeBlacklistUserIds = normalizeBlacklistUserIds;
  readonly normalizeGroupList = normalizeGroupList;
  readonly normalizeGroupApplicationList = normalizeGroupApplicationList;
  readonly normalizeGroupApplicationSnapshot = normalizeGroupApplicationSnapshot;
  readonly resolveGroupIdFromPayload = resolveGroupIdFromPayload;
  readonly parseGroupOngoingCallFromGroupAttributes = parseGroupOngoingCallFromGroupAttributes;
  readonly resolveSdkMessageInstance = messageChanges.resolveSdkMessageInstance;
  readonly pickFavoriteMediaUrl = forwarding.pickFavoriteMediaUrl;
  readonly downloadUrlAsFile = downloadUrlAsFile;
  readonly normalizeFavoriteTransferFileName = normalizeFavoriteTransferFileName;
  readonly extractFileNameFromUrl = extractFileNameFromUrl;
  readonly inferExtensionFromMimeType = inferExtensionFromMimeType;
  readonly inferMimeTypeFromExtension = inferMimeTypeFromExtension;
  readonly buildPreparedAudioAssetFromFile = buildPreparedAudioAssetFromFile;

  constructor(private readonly deps: ImServiceDeps) {
    this.warn = deps.warn ?? ((text, detail) => console.warn(text, detail));
    this.diagnostics = new DiagnosticBudget(this.warn);
    this.receipts = new ReadReceiptScheduler(() => {
      if (!this.initialized || !this.tim?.sendMessageReadReceipt) return null;
      const tim = this.tim;
      return (messages) => tim.sendMessageReadReceipt!(messages);
    });
  }

  // ----- lifecycle -----

  get isLoggedIn(): boolean {
    return this.loggedIn;
  }

  getLoginUserId(): string {
    return this.loginUserId;
  }

  /** The SDK instance, shared with the call engine. */
  getTimInstance(): ChatSdkInstance | null {
    return this.tim;
  }

  async init(): Promise<boolean> {
    const appId = toNumber(this.deps.readAppId());
    if (!Number.isFinite(appId) || appId <= 0) {
      this.initialized = false;
      return false;
    }
    try {
      const sdk = await this.loadSdkOnce();
      this.sdkPlugins ??= await this.deps.adapter.loadSdkPlugins();
      if (!this.tim) {
        const tim = sdk.create({ SDKAppID: appId });
        if (!tim) throw new Error('the chat SDK made no instance');
        tim.setLogLevel?.(SDK_LOG_LEVEL);
        for (const plugin of this.sdkPlugins) tim.use?.(plugin);
        this.tim = tim;
      }
      await this.registerUploadPlugin();
      this.bindEvents();
      this.initialized = true;
      return true;
    } catch (error) {
      this.warn('[imService] init failed', { error: errorMessageOf(error) });
      this.initialized = false;
      return false;
    }
  }

  private async loadSdkOnce(): Promise<ChatSdkModule> {
    if (this.sdkModule) return this.sdkModule;
    this.loadingSdk ??= this.deps.adapter.loadSdk();
    try {
      this.sdkModule = await this.loadingSdk;
      return this.sdkModule;
    } finally {
      this.loadingSdk = null;
    }
  }

  private async registerUploadPlugin(): Promise<void> {
    if (this.uploadPluginRegistered || !this.tim?.registerPlugin) return;
    try {
      this.uploadPlugin ??= await this.deps.adapter.loadUploadPlugin();
      if (!this.uploadPlugin || this.uploadPluginRegistered) return;
      this.tim.registerPlugin({ [UPLOAD_PLUGIN_NAME]: this.uploadPlugin });
      this.uploadPluginRegistered = true;
    } catch (error) {
      this.warn('[imService] upload plugin registration failed', { error: errorMessageOf(error) });
    }
  }

  private async ensureInitialized(): Promise<ChatSdkInstance | null> {
    if (!this.initialized && !(await this.init())) return null;
    return this.tim;
  }

  private log(phase: LoginPhase, detail: Record<string, unknown>): void {
    this.deps.debugLog?.(LOGIN_SCOPE, { phase, ...detail });
  }

  async login(userId: string, userSig: string): Promise<boolean> {
    const id = toTrimmedText(userId);
    const signature = toTrimmedText(userSig);
    this.log('start', { userId: id, hasUserSig: signature !== '', initialized: this.initialized, hasTim: this.tim !== null });
    if (!this.initialized) {
      const ok = await this.init();
      this.log('init-result', { userId: id, ok, initialized: this.initialized, hasTim: this.tim !== null });
      if (!ok) return false;
    }
    if (id === '' || signature === '') {
      this.loggedIn = false;
      this.log('invalid-credential', { userId: id, hasUserSig: signature !== '' });
      return false;
    }
    const tim = this.tim;
    if (!tim?.login) return false;
    this.conversationListSynced = false;
    try {
      await settleWithin(tim.login({ userID: id, userSig: signature }), SDK_LOGIN_TIMEOUT_MS);
    } catch (error) {
      this.loginUserId = '';
      this.loggedIn = false;
      this.log('failed', { userId: id, error: withSecretMasked(errorMessageOf(error), signature, '[redacted]') });
      await this.retireInstance();
      return false;
    }
    await this.waitForSdkReady(SDK_READY_WAIT_MS);
    this.loginUserId = id;
    this.loggedIn = true;
    this.log('success', { userId: id, initialized: this.initialized, hasTim: this.tim !== null });
    return true;
  }

  async logout(): Promise<void> {
    this.clearReadReceiptState();
    try {
      await this.tim?.logout?.();
    } catch {
      // Signing out locally does not depend on the SDK's answer.
    }
    this.loginUserId = '';
    this.loggedIn = false;
    this.conversationListSynced = false;
    this.forgetSdkReady();
    await this.retireInstance();
  }

  /**
   * The SDK keeps dialling its cloud for as long as an instance lives, signed in or not: a
   * signed-out page lets go of it, and the next `init` makes a new one with its plug-ins and handlers.
   * The vendor's `create` answers the same object again, listeners and all, so ours come off first.
   */
  private async retireInstance(): Promise<void> {
    const tim = this.tim;
    if (!tim) return;
    if (this.eventsBound) this.unbindEvents(tim);
    this.tim = null;
    this.initialized = false;
    this.eventsBound = false;
    this.uploadPluginRegistered = false;
    try {
      await tim.destroy?.();
    } catch {
      // The instance is let go of either way.
    }
  }

  /** Settles at the next SDK_READY, or after `timeoutMs` whether or not it came. */
  waitForSdkReady(timeoutMs: number): Promise<void> {
    if (this.sdkReady) return Promise.resolve();
    this.sdkReadyPromise ??= new Promise<void>((resolve) => this.sdkReadyResolvers.push(resolve));
    const ready = this.sdkReadyPromise;
    return new Promise<void>((resolve) => {
      const timer = setTimeout(resolve, Math.max(0, timeoutMs));
      void ready.then(() => {
        clearTimeout(timer);
        resolve();
      });
    });
  }

  /**
   * A new session must see its own SDK_READY: the ready state is dropped on sign-out and when
   * the SDK reports not ready, so the next sign-in waits again (still at most the cap).
   */
  private forgetSdkReady(): void {
    this.sdkReady = false;
    this.sdkReadyPromise = null;
  }

  // ----- events -----

  private readonly handlers: readonly [string, (event: SdkEvent) => void][] = [
    ['SDK_READY', () => this.onSdkReady()],
    ['SDK_NOT_READY', () => this.onSdkNotReady()],
    ['CONVERSATION_LIST_UPDATED', (event) => this.onConversationListUpdated(event)],
    ['TOTAL_UNREAD_MESSAGE_COUNT_UPDATED', (event) => this.onTotalUnreadChanged(event)],
    ['PROFILE_UPDATED', (event) => this.onProfileUpdated(event)],
    ['USER_STATUS_UPDATED', (event) => this.onUserStatusUpdated(event)],
    ['FRIEND_LIST_UPDATED', (event) => this.friendListUpdated?.(normalizeFriendList(event))],
    ['FRIEND_APPLICATION_LIST_UPDATED', (event) => this.friendApplicationUpdated?.(normalizeFriendApplicationSnapshot(event))],
    ['GROUP_LIST_UPDATED', (event) => this.onGroupListUpdated(event)],
    ['GROUP_ATTRIBUTES_UPDATED', (event) => this.onGroupAttributesUpdated(event)],
    ['GROUP_APPLICATION_LIST_UPDATED', (event) => this.groupApplicationUpdated?.(normalizeGroupApplicationSnapshot(event))],
    ['BLACKLIST_UPDATED', (event) => this.blacklistUpdated?.({ userIDs: normalizeBlacklistUserIds(event) })],
    ['MESSAGE_RECEIVED', (event) => this.onMessageReceived(event)],
    ['MESSAGE_MODIFIED', (event) => this.onMessageModified(event)],
    ['MESSAGE_REVOKED', (event) => this.onMessageRevoked(event)],
    ['MESSAGE_READ_BY_PEER', (event) => this.messageUpdated?.(this.normalizeReceivedMessages(event))],
    ['KICKED_OUT', () => this.onKicked()],
    ['ERROR', (event) => this.onTimError(event)],
  ];

  bindEvents(): void {
    const sdk = this.sdkModule;
    const tim = this.tim;
    if (this.eventsBound || !sdk || !tim) return;
    try {
      for (const [key, handler] of this.handlers) {
        const name = sdk.EVENT[key];
        if (typeof name !== 'string' || name === '') continue;
        if (!tim.on) throw new Error('the chat SDK offers no on()');
        tim.on(name, handler);
      }
      this.warn('[imService] bound message mutation events', {
        messageReceived: sdk.EVENT['MESSAGE_RECEIVED'],
        messageModified: sdk.EVENT['MESSAGE_MODIFIED'],
        messageRevoked: sdk.EVENT['MESSAGE_REVOKED'],
      });
      this.eventsBound = true;
    } catch (error) {
      this.warn('[imService] binding SDK events failed', { error: errorMessageOf(error) });
    }
  }

  private unbindEvents(tim: ChatSdkInstance): void {
    for (const [key, handler] of this.handlers) {
      const name = this.sdkModule?.EVENT[key];
      if (typeof name === 'string' && name !== '') tim.off?.(name, handler);
    }
  }

  private onSdkReady(): void {
    this.sdkReady = true;
    const resolvers = this.sdkReadyResolvers.splice(0);
    for (const resolve of resolvers) resolve();
  }

  private onSdkNotReady(): void {
    this.loggedIn = false;
    this.conversationListSynced = false;
    this.forgetSdkReady();
  }

  private onConversationListUpdated(event: SdkEvent): void {
    const data = event?.data;
    const record = asRecord(data);
    const list = Array.isArray(data) ? data : Array.isArray(record['conversationList']) ? record['conversationList'] : Array.isArray(record['list']) ? record['list'] : [];
    this.noteGroupOwners(list);
    this.conversationsChanged?.(this.normalizeConversationList(list));
    const synced = pickers.isPresent(event?.['isSyncCompleted']) ? event['isSyncCompleted'] : record['isSyncCompleted'];
    if (synced !== true) return;
    this.conversationListSynced = true;
    this.conversationSyncCompleted?.();
  }

  private onTotalUnreadChanged(event: SdkEvent): void {
    const count = normalizeTotalUnreadFromEvent(event);
    if (count !== null) {
      this.totalUnreadChanged?.(count);
      return;
    }
    void this.getTotalUnreadCount().then((total) => this.totalUnreadChanged?.(total));
  }

  private onProfileUpdated(event: SdkEvent): void {
    const profiles = normalizeProfileList(event);
    if (profiles.length > 0) this.profilesUpdated?.(profiles);
    if (profiles.length === 0 || profiles.some((profile) => profile.userID === this.loginUserId)) {
      this.selfProfileUpdated?.();
      for (const listener of [...this.selfProfileUpdatedListeners]) listener();
    }
  }

  private onUserStatusUpdated(event: SdkEvent): void {
    const statuses = normalizeUserStatusList(event);
    if (statuses.length > 0) this.userStatusUpdated?.(statuses);
  }

  private onGroupListUpdated(event: SdkEvent): void {
    this.noteGroupOwners(event?.data);
    const groups = normalizeGroupList(event);
    this.groupListUpdated?.(groups);
    for (const listener of [...this.groupListUpdatedListeners]) listener(groups);
  }

  private onGroupAttributesUpdated(event: SdkEvent): void {
    const groupID = resolveGroupIdFromPayload(event);
    if (groupID === '') return;
    this.notifyGroupProfileUpdated(groupID);
    const call = parseGroupOngoingCallFromGroupAttributes(readGroupAttributes(event));
    for (const listener of [...this.groupCallRoomListeners]) listener(groupID, call);
  }

  private onMessageReceived(event: SdkEvent): void {
    const messages = this.normalizeReceivedMessages(event);
    debugReceivedRevokeLikePayload(this.diagnostics, event, messages);
    this.emitGroupTipChangedFromPayload(event);
    this.messageReceived?.(messages);
  }

  private onMessageModified(event: SdkEvent): void {
    const messages = this.normalizeReceivedMessages(event);
    debugMessageModifiedPayload(this.diagnostics, event, messages);
    this.emitGroupTipChangedFromPayload(event);
    this.messageUpdated?.(messages);
  }

  private onMessageRevoked(event: SdkEvent): void {
    const emit = () => {
      const messages = this.normalizeReceivedMessages(event);
      debugMessageRevokedPayload(this.diagnostics, event, messages);
      this.messageUpdated?.(messages);
    };
    const operators = recallOperatorsToLearn(this, extractEventMessageList(event));
    if (operators.length === 0) emit();
    else void learnRecallOperators(this, operators).then(emit);
  }

  private onKicked(): void {
    this.loggedIn = false;
    const dispatch = this.deps.dispatchEvent ?? ((event: Event) => window.dispatchEvent(event));
    dispatch(new CustomEvent<ImKickedDetail>(KICKED_EVENT, { detail: { reason: KICKED_REASON } }));
  }

  private onTimError(event: SdkEvent): void {
    const code = toNumber(asRecord(event?.data)['code']);
    if (REFUSED_SIGNATURE_CODES.has(code)) this.onKicked();
  }

  private emitGroupTipChangedFromPayload(event: SdkEvent): void {
    if (this.groupTipChangedListeners.size === 0) return;
    for (const element of extractEventMessageList(event)) {
      if (!isRecord(element)) continue;
      const merged = mergeLastMessageSource(element);
      const type = toTrimmedText(pickers.firstPresent(merged['type'], element['type']));
      if (type !== 'TIMGroupTipElem') continue;
      const tipSource = mergeGroupTipSource(element, resolveMessagePayloadRecord(merged));
      const operationType = resolveGroupTipOperationType(tipSource);
      if (!ANNOUNCED_TIP_TYPES.has(operationType)) continue;
      const keys = ['groupID', 'groupId'];
      const groupID = pickFirstString(tipSource, keys) || pickFirstString(merged, keys) || pickFirstString(element, keys);
      if (groupID === '') continue;
      for (const listener of [...this.groupTipChangedListeners]) listener(groupID, operationType);
    }
  }

  noteGroupOwners(records: unknown): void {
    for (const [groupID, ownerID] of readGroupOwners(records)) this.groupOwners.set(groupID, ownerID);
  }

  noteGroupMembers(groupID: string, members: readonly { userID: string; role: string }[]): void {
    const id = toTrimmedText(groupID);
    if (id === '') return;
    const roles = this.groupRoles.get(id) ?? new Map<string, string>();
    for (const member of members) if (member.userID !== '' && member.role !== '') roles.set(member.userID, member.role);
    this.groupRoles.set(id, roles);
  }

  notifyGroupProfileUpdated(groupID: string): void {
    const id = toTrimmedText(groupID);
    if (id === '') return;
    for (const listener of [...this.groupTipChangedListeners]) listener(id, 0);
    const entry: GroupEntry = { groupID: id, name: '', avatar: '', memberCount: 0, groupType: '' };
    for (const listener of [...this.groupListUpdatedListeners]) listener([entry]);
  }

  // ----- callbacks and listeners -----

  setOnConversationsChangedCallback(callback: Callback<ConversationItem[]>): void {
    this.conversationsChanged = callback;
  }
  setOnConversationSyncCompletedCallback(callback: (() => void) | null): void {
    this.conversationSyncCompleted = callback;
  }
  setOnTotalUnreadChangedCallback(callback: Callback<number>): void {
    this.totalUnreadChanged = callback;
  }
  setOnProfilesUpdatedCallback(callback: Callback<UserProfile[]>): void {
    this.profilesUpdated = callback;
  }
  setOnSelfProfileUpdatedCallback(callback: (() => void) | null): void {
    this.selfProfileUpdated = callback;
  }
  setOnUserStatusUpdatedCallback(callback: Callback<UserStatus[]>): void {
    this.userStatusUpdated = callback;
  }
  setOnFriendListUpdatedCallback(callback: Callback<FriendEntry[]>): void {
    this.friendListUpdated = callback;
  }
  setOnFriendApplicationUpdatedCallback(callback: Callback<FriendApplicationSnapshot>): void {
    this.friendApplicationUpdated = callback;
  }
  setOnGroupListUpdatedCallback(callback: Callback<GroupEntry[]>): void {
    this.groupListUpdated = callback;
  }
  setOnGroupApplicationUpdatedCallback(callback: Callback<GroupApplicationSnapshot>): void {
    this.groupApplicationUpdated = callback;
  }
  setOnBlacklistUpdatedCallback(callback: Callback<{ userIDs: string[] }>): void {
    this.blacklistUpdated = callback;
  }
  setOnMessageReceivedCallback(callback: Callback<ChatMessage[]>): void {
    this.messageReceived = callback;
  }
  setOnMessageUpdatedCallback(callback: Callback<ChatMessage[]>): void {
    this.messageUpdated = callback;
  }

  addOnSelfProfileUpdatedListener(listener: SelfProfileListener): void {
    this.selfProfileUpdatedListeners.add(listener);
  }
  removeOnSelfProfileUpdatedListener(listener: SelfProfileListener): void {
    this.selfProfileUpdatedListeners.delete(listener);
  }
  addOnGroupListUpdatedListener(listener: GroupListListener): void {
    this.groupListUpdatedListeners.add(listener);
  }
  removeOnGroupListUpdatedListener(listener: GroupListListener): void {
    this.groupListUpdatedListeners.delete(listener);
  }
  addOnGroupTipChangedListener(listener: GroupTipListener): void {
    this.groupTipChangedListeners.add(listener);
  }
  removeOnGroupTipChangedListener(listener: GroupTipListener): void {
    this.groupTipChangedListeners.delete(listener);
  }
  addOnGroupCallRoomUpdatedListener(listener: GroupCallRoomListener): void {
    this.groupCallRoomListeners.add(listener);
  }
  removeOnGroupCallRoomUpdatedListener(listener: GroupCallRoomListener): void {
    this.groupCallRoomListeners.delete(listener);
  }

  // ----- records -----

  get reader(): ReaderContext {
    return {
      loginUserId: this.loginUserId,
      groupOwnerOf: (groupID) => this.groupOwners.get(groupID) ?? '',
      groupRoleOf: (groupID, userID) => this.groupRoles.get(groupID)?.get(userID) ?? '',
    };
  }

  private get previewContext(): PreviewContext {
    return {
      ...this.reader,
      reportUnresolvedTip: (message, payload, tipSource, preview) => debugUnresolvedGroupTip(this.diagnostics, message, payload, tipSource, preview),
    };
  }

  normalizeChatMessage(message: unknown): ChatMessage | null {
    return normalizeMessageRecord(message, this.previewContext);
  }

  /** The text shown in place of a recalled message, by the rule of the normalised records. */
  revokeNoticeOf(message: ChatMessage, kind: ConversationKind): string {
    return resolveChatMessageRevokeNotice(message, kind, this.reader);
  }

  normalizeChatMessageList(messages: unknown, options: MessageListOptions = { includeTypingWeakSignal: false }): ChatMessage[] {
    return normalizeMessageRecords(messages, options, this.previewContext);
  }

  normalizeReceivedMessages(payload: unknown): ChatMessage[] {
    return normalizeReceivedRecords(payload, this.previewContext);
  }

  normalizeConversation(conversation: unknown): ConversationItem | null {
    return normalizeConversation(conversation, this.previewContext);
  }

  normalizeConversationList(conversations: unknown): ConversationItem[] {
    if (Array.isArray(conversations)) for (const conversation of conversations) debugConversationLastMessage(this.diagnostics, conversation);
    return normalizeConversationRecords(conversations, this.previewContext);
  }

  // ----- conversations -----

  async getConversationList(options: ConversationListOptions = {}): Promise<ConversationPage> {
    const tim = await this.ensureInitialized();
    if (!tim?.getConversationList) return emptyConversationPage();
    const cursor = toTrimmedText(options.cursor);
    const count = typeof options.count === 'number' && Number.isFinite(options.count) ? options.count : 40;
    try {
      const answer = await tim.getConversationList(cursor !== '' ? { nextReqMessageID: cursor, count } : { count });
      const list = asRecord(asRecord(answer)['data'])['conversationList'];
      this.noteGroupOwners(list);
      if (Array.isArray(list)) for (const conversation of list) debugConversationLastMessage(this.diagnostics, conversation);
      await learnRecallOperators(this, recallOperatorsToLearn(this, lastMessagesOf(list)));
      return readConversationPage(answer, this.previewContext);
    } catch {
      return { ...emptyConversationPage(), failed: true };
    }
  }

  async getConversation(conversationID: string): Promise<ConversationItem | null> {
    const id = toTrimmedText(conversationID);
    if (id === '') return null;
    const tim = await this.ensureInitialized();
    if (!tim?.getConversationProfile) return null;
    try {
      let answer: unknown;
      try {
        answer = await tim.getConversationProfile(id);
      } catch {
        answer = await tim.getConversationProfile({ conversationID: id });
      }
      const outer = asRecord(answer);
      const record = pickers.isPresent(outer['data']) ? asRecord(outer['data']) : outer;
      const conversation = isRecord(record['conversation']) ? record['conversation'] : isRecord(record['data']) ? record['data'] : record;
      return this.normalizeConversation(conversation);
    } catch (error) {
      this.warn('[imService] getConversationProfile failed', { conversationID: id, error: errorMessageOf(error) });
      return null;
    }
  }

  async pinConversation(conversationID: string, pinned: boolean): Promise<void> {
    const id = toTrimmedText(conversationID);
    if (id === '') return;
    const tim = await this.ensureInitialized();
    if (!tim?.pinConversation) return;
    try {
      await tim.pinConversation({ conversationID: id, isPinned: pinned });
    } catch (error) {
      this.warn('[imService] pinConversation failed', { conversationId: id, pinned, error: errorMessageOf(error) });
    }
  }

  async setConversationMuted(conversation: MutableConversationRef, muted: boolean): Promise<void> {
    const id = toTrimmedText(conversation.conversationId);
    if (id === '') return;
    if (!this.initialized && !(await this.init())) throw new Error('IM初始化失败');
    const types = this.sdkModule?.TYPES ?? {};
    const remindType = toTrimmedText(muted ? types['MSG_REMIND_ACPT_NOT_NOTE'] : types['MSG_REMIND_ACPT_AND_NOTE']) || (muted ? 'AcceptNotNotify' : 'AcceptAndNotify');
    const tim = this.tim;
    if (!tim?.setMessageRemindType) throw new Error('当前IM SDK不支持设置会话免打扰');
    try {
      if (conversation.kind === 'group') {
        const groupID = resolveGroupIdFromConversationId(id);
        if (groupID === '') throw new Error('missing group id');
        await tim.setMessageRemindType({ groupID, messageRemindType: remindType });
      } else {
        const userID = toTrimmedText(pickers.isPresent(conversation.userId) ? conversation.userId : resolveC2CUserIdFromConversationId(id));
        if (userID === '') throw new Error('missing user id');
        await tim.setMessageRemindType({ userIDList: [userID], messageRemindType: remindType });
      }
    } catch (error) {
      this.warn('[imService] setConversationMuted failed', { conversationId: id, muted, error: errorMessageOf(error) });
      throw new Error(muted ? '设置免打扰失败' : '取消免打扰失败');
    }
  }

  async deleteConversation(conversationID: string): Promise<void> {
    await this.conversationCall('deleteConversation', conversationID);
  }

  async clearHistoryMessage(conversationID: string): Promise<void> {
    await this.conversationCall('clearHistoryMessage', conversationID);
  }

  private async conversationCall(method: 'deleteConversation' | 'clearHistoryMessage', conversationID: string): Promise<void> {
    const id = toTrimmedText(conversationID);
    if (id === '') return;
    const tim = await this.ensureInitialized();
    const call = tim?.[method];
    if (!tim || !call) return;
    try {
      await call.call(tim, id);
    } catch (error) {
      this.warn(`[imService] ${method} failed`, { conversationId: id, error: errorMessageOf(error) });
    }
  }

  // ----- unread and receipts -----

  async getTotalUnreadCount(): Promise<number> {
    try {
      const tim = await this.ensureInitialized();
      if (!tim?.getTotalUnreadMessageCount) return 0;
      return readTotalUnreadAnswer(await tim.getTotalUnreadMessageCount());
    } catch {
      return 0;
    }
  }

  async markConversationAsRead(conversationID: string): Promise<void> {
    const id = toTrimmedText(conversationID);
    if (id === '') return;
    const tim = await this.ensureInitialized();
    if (!tim?.setMessageRead) return;
    try {
      await tim.setMessageRead({ conversationID: id });
    } catch {
      // The SDK reports the counts through its events; a refused mark changes nothing here.
    }
  }

  scheduleSendReadReceipts(context: ReadReceiptContext, delayMs = 200): void {
    this.receipts.schedule(context, delayMs);
  }

  sendReadReceiptsNow(context: ReadReceiptContext): Promise<void> {
    return this.receipts.sendNow(context);
  }

  clearReadReceiptState(): void {
    this.receipts.clear();
  }

  // ----- sending -----

  sendTextMessage(request: sending.SendMessageRequest): Promise<ChatMessage> {
    return sending.sendTextMessage(this, request);
  }
  sendImageMessage(request: sending.SendMessageRequest): Promise<ChatMessage> {
    return sending.sendImageMessage(this, request);
  }
  sendVideoMessage(request: sending.SendMessageRequest): Promise<ChatMessage> {
    return sending.sendVideoMessage(this, request);
  }
  sendAudioMessage(request: sending.SendMessageRequest): Promise<ChatMessage> {
    return sending.sendAudioMessage(this, request);
  }
  sendFileMessage(request: sending.SendMessageRequest): Promise<ChatMessage> {
    return sending.sendFileMessage(this, request);
  }
  sendLocationMessage(request: sending.SendMessageRequest): Promise<ChatMessage> {
    return sending.sendLocationMessage(this, request);
  }
  sendStickerMessage(request: sending.SendMessageRequest): Promise<ChatMessage> {
    return sending.sendStickerMessage(this, request);
  }
  sendUserCardMessage(request: sending.SendMessageRequest): Promise<ChatMessage> {
    return sending.sendUserCardMessage(this, request);
  }
  sendTypingStatusMessage(request: sending.TypingStatusRequest): Promise<void> {
    return sending.sendTypingStatusMessage(this, request);
  }

  // ----- history, recall, edit, delete, forward -----

  getMessageList(conversationID: string, cursor = ''): Promise<history.MessagePage> {
    return history.getMessageList(this, conversationID, cursor);
  }
  findMessage(messageID: string): Promise<ChatMessage | null> {
    return history.findMessage(this, messageID);
  }
  resolveFileDownloadSource(message: ChatMessage): Promise<history.FileDownloadSource> {
    return history.resolveFileDownloadSource(this, message);
  }
  revokeChatMessage(message: ChatMessage, options: messageChanges.RevokeOptions = {}): Promise<ChatMessage | null> {
    return messageChanges.revokeChatMessage(this, message, options);
  }
  modifyTextMessage(message: ChatMessage, text: string): Promise<ChatMessage> {
    return messageChanges.modifyTextMessage(this, message, text);
  }
  deleteChatMessages(messages: ChatMessage[]): Promise<void> {
    return messageChanges.deleteChatMessages(this, messages);
  }
  forwardChatMessage(source: ChatMessage, target: forwarding.ForwardTarget, options: forwarding.ForwardOptions = {}): Promise<ChatMessage> {
    return forwarding.forwardChatMessage(this, source, target, options);
  }
  sendFavoriteMessage(item: forwarding.FavoriteItem, target: forwarding.ForwardTarget, options: forwarding.FavoriteOptions = {}): Promise<ChatMessage> {
    const favorites = { pickers: pickerEnvironment(this.deps.shell ?? NO_SHELL), ...this.deps.favorites };
    return forwarding.sendFavoriteMessage(this, item, target, options, favorites);
  }

  // ----- own profile, profiles and online status -----

  getMyProfile(): Promise<ownProfile.MyProfile | null> {
    return ownProfile.getMyProfile(this);
  }
  getMyProfileBasic(): Promise<ownProfile.MyProfileBasic | null> {
    return ownProfile.getMyProfileBasic(this);
  }
  updateMyProfile(update: ownProfile.ProfileUpdate): Promise<void> {
    return ownProfile.updateMyProfile(this, update);
  }
  getFriendAllowTypeFromIm(): Promise<ownProfile.FriendAllowType | null> {
    return ownProfile.getFriendAllowTypeFromIm(this);
  }
  setFriendAllowType(allowType: number): Promise<void> {
    return ownProfile.setFriendAllowType(this, allowType);
  }
  getUserProfiles(userIDs: unknown[]): Promise<UserProfile[]> {
    return userProfiles.getUserProfiles(this, userIDs);
  }
  getUserStatus(userIDs: unknown[]): Promise<Map<string, number>> {
    return userProfiles.getUserStatus(this, userIDs);
  }
  subscribeUserStatus(userIDs: unknown[]): Promise<void> {
    return userProfiles.subscribeUserStatus(this, userIDs);
  }
  unsubscribeUserStatus(userIDs: unknown[]): Promise<void> {
    return userProfiles.unsubscribeUserStatus(this, userIDs);
  }
  unsubscribeAllUserStatus(): Promise<void> {
    return userProfiles.unsubscribeAllUserStatus(this);
  }
  isOnlineUserStatus(statusType: number): boolean {
    return userProfiles.isOnlineUserStatus(this, statusType);
  }
  logUserStatusFailures(operation: string, answer: unknown): void {
    userProfiles.logUserStatusFailures(this, operation, answer);
  }

  // ----- friends and blacklist -----

  getFriendList(): Promise<FriendEntry[]> {
    return friends.getFriendList(this);
  }
  getFriendApplications(): Promise<FriendApplication[]> {
    return friends.getFriendApplications(this);
  }
  acceptFriendApplication(userID: string, remark?: string): Promise<void> {
    return friends.acceptFriendApplication(this, userID, remark);
  }
  refuseFriendApplication(userID: string): Promise<void> {
    return friends.refuseFriendApplication(this, userID);
  }
  addFriend(userID: string, options: friends.AddFriendOptions = {}): Promise<friends.AddFriendResult> {
    return friends.addFriend(this, userID, options);
  }
  isFriend(userID: string): Promise<boolean> {
    return friends.isFriend(this, userID);
  }
  setFriendRemark(userID: string, remark: string): Promise<void> {
    return friends.setFriendRemark(this, userID, remark);
  }
  deleteFriend(userID: string): Promise<void> {
    return friends.deleteFriend(this, userID);
  }
  getBlacklistUserIds(): Promise<string[]> {
    return friends.getBlacklistUserIds(this);
  }
  addToBlacklist(userIDs: unknown[]): Promise<void> {
    return friends.addToBlacklist(this, userIDs);
  }
  removeFromBlacklist(userIDs: unknown[]): Promise<void> {
    return friends.removeFromBlacklist(this, userIDs);
  }

  // ----- groups -----

  getGroupList(): Promise<GroupEntry[]> {
    return groups.getGroupList(this);
  }
  getGroupProfile(groupID: string): Promise<GroupProfile | null> {
    return groups.getGroupProfile(this, groupID);
  }
  searchGroupByID(groupID: string): Promise<GroupProfile | null> {
    return groups.searchGroupByID(this, groupID);
  }
  getGroupsInfo(groupIDs: string[]): Promise<GroupInfo[]> {
    return groups.getGroupsInfo(this, groupIDs);
  }
  getGroupAttributes(groupID: string): Promise<Record<string, string>> {
    return groups.getGroupAttributes(this, groupID);
  }
  createGroup(options: groupChanges.CreateGroupOptions): Promise<string> {
    return groupChanges.createGroup(this, options);
  }
  sendGroupCreateMessage(notice: groupChanges.GroupCreatedNotice): Promise<void> {
    return groupChanges.sendGroupCreateMessage(this, notice);
  }
  joinGroup(groupID: string, message?: string): Promise<void> {
    return groupChanges.joinGroup(this, groupID, message);
  }
  quitGroup(groupID: string): Promise<void> {
    return groupChanges.quitGroup(this, groupID);
  }
  dismissGroup(groupID: string): Promise<void> {
    return groupChanges.dismissGroup(this, groupID);
  }
  updateGroupProfile(update: groupChanges.GroupProfileUpdate): Promise<void> {
    return groupChanges.updateGroupProfile(this, update);
  }
  addGroupMembers(groupID: string, userIDs: string[]): Promise<void> {
    return groupChanges.addGroupMembers(this, groupID, userIDs);
  }
  deleteGroupMembers(groupID: string, userIDs: string[]): Promise<void> {
    return groupChanges.deleteGroupMembers(this, groupID, userIDs);
  }
  changeGroupOwner(groupID: string, userID: string): Promise<void> {
    return groupChanges.changeGroupOwner(this, groupID, userID);
  }
  muteGroupMember(groupID: string, userID: string, seconds: number): Promise<void> {
    return groupChanges.muteGroupMember(this, groupID, userID, seconds);
  }
  setGroupMemberRole(groupID: string, userID: string, role: string): Promise<void> {
    return groupChanges.setGroupMemberRole(this, groupID, userID, role);
  }
  setGroupMemberNameCard(groupID: string, userID: string, nameCard: string): Promise<void> {
    return groupChanges.setGroupMemberNameCard(this, groupID, userID, nameCard);
  }
  getGroupMemberProfile(groupID: string, userID: string): Promise<GroupMember | null> {
    return groupMembers.getGroupMemberProfile(this, groupID, userID);
  }
  getGroupMemberList(groupID: string, count?: number, cursor?: number | string): Promise<GroupMemberPage> {
    return groupMembers.getGroupMemberList(this, groupID, count, cursor);
  }
  getGroupApplications(): Promise<GroupApplication[]> {
    return groupMembers.getGroupApplications(this);
  }
  handleGroupApplication(application: GroupApplication, action: string, message?: string): Promise<void> {
    return groupMembers.handleGroupApplication(this, application, action, message);
  }

  // ----- cloud search -----

  searchCloudUsers(keyword: string, count?: number, cursor?: string): Promise<cloudSearch.CloudSearchPage<cloudSearch.CloudUserHit>> {
    return cloudSearch.searchCloudUsers(this, keyword, count, cursor);
  }
  searchCloudGroups(keyword: string, count?: number, cursor?: string): Promise<cloudSearch.CloudSearchPage<cloudSearch.CloudGroupHit>> {
    return cloudSearch.searchCloudGroups(this, keyword, count, cursor);
  }
  searchCloudGroupMembers(groupID: string, keyword: string, count?: number, cursor?: string): Promise<cloudSearch.CloudSearchPage<GroupMember>> {
    return cloudSearch.searchCloudGroupMembers(this, groupID, keyword, count, cursor);
  }
  searchCloudMessages(keyword: string, options?: cloudSearch.MessageSearchOptions): Promise<cloudSearch.CloudSearchPage<cloudSearch.CloudMessageHit>> {
    return cloudSearch.searchCloudMessages(this, keyword, options);
  }
}

export function createImService(deps: ImServiceDeps): ImService {
  return new ImService(deps);
}

const LOGIN_TIMED_OUT = new Error(`chat sign-in gave no answer within ${SDK_LOGIN_TIMEOUT_MS} ms`);

function settleWithin<T>(work: Promise<T>, timeoutMs: number): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expiry = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(LOGIN_TIMED_OUT), timeoutMs);
  });
  return Promise.race([work, expiry]).finally(() => clearTimeout(timer));
}
