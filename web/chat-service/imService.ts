import { normalizeChatMessage as normalizeMessageRecord, normalizeChatMessageList as normalizeMessageRecords, normalizeReceivedMessages as normalizeReceivedRecords, type ChatMessage, type MessageListOptions } from './messages/chat-message';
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
} from './contacts/contact-records';
import * as conversations from './conversations/conversations';
import { normalizeConversation, pushedConversationNormaliser, type ConversationItem, type ConversationPage } from './conversations/conversations';
import { resolveC2CUserIdFromConversationId, resolveGroupIdFromConversationId } from './conversations/conversation-ids';
import { DiagnosticBudget, type ConsoleWarn } from './sdk/diagnostics';
import { buildPreparedAudioAssetFromFile, downloadUrlAsFile, extractFileNameFromUrl, inferExtensionFromMimeType, inferMimeTypeFromExtension, normalizeFavoriteTransferFileName } from './sending/favorite-files';
import { normalizeGroupApplicationList, parseGroupOngoingCallFromGroupAttributes, type GroupApplication, type GroupInfo, type GroupMember, type GroupMemberPage, type GroupProfile } from './groups/group-records';
import * as knownRoles from './groups/known-group-roles';
import { debugConversationLastMessage, debugUnresolvedGroupTip } from './messages/message-diagnostics';
import { pickerEnvironment } from './sending/media-pickers';
import * as pickers from './pickers/pickers';
import type { ConversationKind, PreviewContext } from './messages/previews';
import { resolveChatMessageRevokeNotice } from './messages/revoke-notice';
import { ReadReceiptScheduler, type ReadReceiptContext } from './conversations/read-receipts';
import { localizeSdkErrorText, normalizeSdkErrorMessage } from './sdk/sdk-errors';
import { noSdkLoads, SdkInstanceOwner } from './sdk/sdk-instance';
import { noSdkReadyWaiters, waitForSdkReady, type SdkReadinessContext } from './sdk/sdk-readiness';
import type { ChatSdkAdapter, ChatSdkInstance, ChatSdkModule } from './sdk/sdk-types';
import * as events from './events/service-events';
import { noServiceListeners, type Callback, type ConversationsChangedCallback, type GroupCallRoomListener, type GroupListListener, type GroupTipListener, type SelfProfileListener } from './events/service-listeners';
import * as cloudSearch from './history/cloud-search';
import * as forwarding from './sending/forwarding';
import * as friends from './contacts/friends';
import * as groupChanges from './groups/group-changes';
import * as groupMembers from './groups/group-members';
import * as groups from './groups/groups';
import { sharedInOneGo } from './groups/shared-reads';
import * as history from './history/history';
import * as messageChanges from './history/message-changes';
import * as ownProfile from './contacts/own-profile';
import * as sending from './sending/sending';
import type { ReaderContext } from './pickers/sender';
import { retellNetwork } from './sdk/network-events';
import { normalizeUniqueUserIds, type ServiceCore } from './sdk/service-core';
import { NO_SHELL, type ShellPort } from './sdk/shell-port';
import * as signIn from './sdk/sign-in';
import * as unread from './conversations/unread';
import { createReadMarks } from './conversations/read-marks';
import * as userProfiles from './contacts/user-profiles';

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
  readonly warn: ConsoleWarn;

  private readonly diagnostics: DiagnosticBudget;
  private readonly receipts: ReadReceiptScheduler;
  private readonly readMarks = createReadMarks(
    (conversationID) => unread.markConversationAsRead(this, conversationID),
    () => this.sessionEpoch,
  );
  private readonly listeners = noServiceListeners();
  private readonly groupRoles = knownRoles.noKnownGroupRoles();
  private readonly normalizePushed = pushedConversationNormaliser();
  private readonly readiness: SdkReadinessContext = { service: this, waiters: noSdkReadyWaiters() };
  private readonly handlers: events.SdkEventHandlers;
  private readonly instance: SdkInstanceOwner;
  private readonly session: signIn.SignInContext;
  private readonly conversationContext: conversations.ConversationOperationsContext;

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
    const dispatchEvent = deps.dispatchEvent ?? ((event: Event) => window.dispatchEvent(event));
    this.handlers = events.createEventHandlers({ service: this, listeners: this.listeners, readiness: this.readiness, diagnostics: this.diagnostics, dispatchEvent });
    const unbindEvents = (tim: ChatSdkInstance) => events.unbindEvents(this, this.handlers, tim);
    this.instance = new SdkInstanceOwner({ service: this, loads: noSdkLoads(), adapter: deps.adapter, readAppId: () => deps.readAppId(), warn: this.warn, unbindEvents });
    this.session = { service: this, instance: this.instance, readiness: this.readiness, debugLog: deps.debugLog };
    this.conversationContext = { service: this };
  }

  // ----- lifecycle -----

  get isLoggedIn(): boolean { return this.loggedIn; }
  get sessionEpoch(): number { return this.instance.epoch; }
  getLoginUserId(): string { return this.loginUserId; }
  /** The SDK instance, shared with the call engine. */
  getTimInstance(): ChatSdkInstance | null { return this.tim; }
  /** Loads the SDK and fits out the instance a sign-in made; only a sign-in makes one. */
  init(): Promise<boolean> { return this.instance.init(); }
  /** The instance `login` signs in on, made when none is held (the contract tests look at it before any sign-in). */
  openInstance(): Promise<ChatSdkInstance | null> { return this.instance.open(); }
  login(userId: string, userSig: string): Promise<boolean> { return signIn.login(this.session, userId, userSig); }
  logout(): Promise<void> { return signIn.logout(this.session); }
  /**
   * The user is back at the window: a lost link is dialled again now, not after the wait the
   * SDK's back-off let grow while the window was hidden (up to five minutes).
   */
  redialLostLink(): void { if (this.tim && this.loggedIn) retellNetwork(); }
  /** Settles at the next SDK_READY, or after `timeoutMs` whether or not it came. */
  waitForSdkReady(timeoutMs: number): Promise<void> { return waitForSdkReady(this.readiness, timeoutMs); }

  // ----- events -----

  bindEvents(): void { events.bindEvents(this, this.handlers); }
  noteGroupOwners(records: unknown): void { knownRoles.noteGroupOwners(this.groupRoles, records); }
  noteGroupMembers(groupID: string, members: readonly { userID: string; role: string }[]): void { knownRoles.noteGroupMembers(this.groupRoles, groupID, members); }
  notifyGroupProfileUpdated(groupID: string): void { events.notifyGroupProfileUpdated(this.listeners, groupID); }

  // ----- callbacks and listeners -----

  setOnConversationsChangedCallback(callback: ConversationsChangedCallback): void { this.listeners.conversationsChanged = callback; }
  setOnConversationSyncCompletedCallback(callback: (() => void) | null): void { this.listeners.conversationSyncCompleted = callback; }
  setOnTotalUnreadChangedCallback(callback: Callback<number>): void { this.listeners.totalUnreadChanged = callback; }
  setOnProfilesUpdatedCallback(callback: Callback<UserProfile[]>): void { this.listeners.profilesUpdated = callback; }
  setOnSelfProfileUpdatedCallback(callback: (() => void) | null): void { this.listeners.selfProfileUpdated = callback; }
  setOnUserStatusUpdatedCallback(callback: Callback<UserStatus[]>): void { this.listeners.userStatusUpdated = callback; }
  setOnFriendListUpdatedCallback(callback: Callback<FriendEntry[]>): void { this.listeners.friendListUpdated = callback; }
  setOnFriendApplicationUpdatedCallback(callback: Callback<FriendApplicationSnapshot>): void { this.listeners.friendApplicationUpdated = callback; }
  setOnGroupListUpdatedCallback(callback: Callback<GroupEntry[]>): void { this.listeners.groupListUpdated = callback; }
  setOnGroupApplicationUpdatedCallback(callback: Callback<GroupApplicationSnapshot>): void { this.listeners.groupApplicationUpdated = callback; }
  setOnBlacklistUpdatedCallback(callback: Callback<{ userIDs: string[] }>): void { this.listeners.blacklistUpdated = callback; }
  setOnMessageReceivedCallback(callback: Callback<ChatMessage[]>): void { this.listeners.messageReceived = callback; }
  setOnMessageUpdatedCallback(callback: Callback<ChatMessage[]>): void { this.listeners.messageUpdated = callback; }

  addOnSelfProfileUpdatedListener(listener: SelfProfileListener): void { this.listeners.selfProfileUpdatedListeners.add(listener); }
  removeOnSelfProfileUpdatedListener(listener: SelfProfileListener): void { this.listeners.selfProfileUpdatedListeners.delete(listener); }
  addOnGroupListUpdatedListener(listener: GroupListListener): void { this.listeners.groupListUpdatedListeners.add(listener); }
  removeOnGroupListUpdatedListener(listener: GroupListListener): void { this.listeners.groupListUpdatedListeners.delete(listener); }
  addOnGroupTipChangedListener(listener: GroupTipListener): void { this.listeners.groupTipChangedListeners.add(listener); }
  removeOnGroupTipChangedListener(listener: GroupTipListener): void { this.listeners.groupTipChangedListeners.delete(listener); }
  addOnGroupCallRoomUpdatedListener(listener: GroupCallRoomListener): void { this.listeners.groupCallRoomListeners.add(listener); }
  removeOnGroupCallRoomUpdatedListener(listener: GroupCallRoomListener): void { this.listeners.groupCallRoomListeners.delete(listener); }

  // ----- records -----

  get reader(): ReaderContext { return knownRoles.readerOf(this.groupRoles, this.loginUserId); }

  private get previewContext(): PreviewContext {
    return {
      ...this.reader,
      reportUnresolvedTip: (message, payload, tipSource, preview) => debugUnresolvedGroupTip(this.diagnostics, message, payload, tipSource, preview),
    };
  }

  normalizeChatMessage(message: unknown): ChatMessage | null { return normalizeMessageRecord(message, this.previewContext); }
  /** The text shown in place of a recalled message, by the rule of the normalised records. */
  revokeNoticeOf(message: ChatMessage, kind: ConversationKind): string { return resolveChatMessageRevokeNotice(message, kind, this.reader); }
  normalizeChatMessageList(messages: unknown, options: MessageListOptions = { includeTypingWeakSignal: false }): ChatMessage[] {
    return normalizeMessageRecords(messages, options, this.previewContext);
  }
  normalizeReceivedMessages(payload: unknown): ChatMessage[] { return normalizeReceivedRecords(payload, this.previewContext); }
  normalizeConversation(conversation: unknown): ConversationItem | null { return normalizeConversation(conversation, this.previewContext); }
  /** A list the SDK pushed, or a page of it: only the conversations that changed since they were last read are read again. */
  normalizePushedConversationList(conversations: unknown): ConversationItem[] { return this.normalizeConversationRecords(conversations, true); }
  normalizeListedConversations(conversations: unknown[]): ConversationItem[] { return this.normalizeConversationRecords(conversations, false); }
  private normalizeConversationRecords(conversations: unknown, whole: boolean): ConversationItem[] {
    const readerKey = `${this.loginUserId}\n${this.groupRoles.changes}`;
    return this.normalizePushed(conversations, this.previewContext, readerKey, whole, (record) => debugConversationLastMessage(this.diagnostics, record));
  }

  // ----- conversations -----

  getConversationList(options: conversations.ConversationListOptions = {}): Promise<ConversationPage> { return conversations.getConversationList(this.conversationContext, options); }
  getConversation(conversationID: string): Promise<ConversationItem | null> { return conversations.getConversation(this.conversationContext, conversationID); }
  pinConversation(conversationID: string, pinned: boolean): Promise<void> { return conversations.pinConversation(this, conversationID, pinned); }
  setConversationMuted(conversation: conversations.MutableConversationRef, muted: boolean): Promise<void> { return conversations.setConversationMuted(this, conversation, muted); }
  deleteConversation(conversationID: string): Promise<void> { return conversations.deleteConversation(this, conversationID); }
  clearHistoryMessage(conversationID: string): Promise<void> { return conversations.clearHistoryMessage(this, conversationID); }

  // ----- unread and receipts -----

  getTotalUnreadCount(): Promise<number> { return unread.getTotalUnreadCount(this); }
  markConversationAsRead(conversationID: string): Promise<void> { return this.readMarks(conversationID.trim()); }
  scheduleSendReadReceipts(context: ReadReceiptContext, delayMs = 200): void { this.receipts.schedule(context, delayMs); }
  sendReadReceiptsNow(context: ReadReceiptContext): Promise<void> { return this.receipts.sendNow(context); }
  clearReadReceiptState(): void { this.receipts.clear(); }

  // ----- sending -----

  sendTextMessage(request: sending.SendMessageRequest): Promise<ChatMessage> { return sending.sendTextMessage(this, request); }
  sendImageMessage(request: sending.SendMessageRequest): Promise<ChatMessage> { return sending.sendImageMessage(this, request); }
  sendVideoMessage(request: sending.SendMessageRequest): Promise<ChatMessage> { return sending.sendVideoMessage(this, request); }
  sendAudioMessage(request: sending.SendMessageRequest): Promise<ChatMessage> { return sending.sendAudioMessage(this, request); }
  sendFileMessage(request: sending.SendMessageRequest): Promise<ChatMessage> { return sending.sendFileMessage(this, request); }
  sendLocationMessage(request: sending.SendMessageRequest): Promise<ChatMessage> { return sending.sendLocationMessage(this, request); }
  sendStickerMessage(request: sending.SendMessageRequest): Promise<ChatMessage> { return sending.sendStickerMessage(this, request); }
  sendUserCardMessage(request: sending.SendMessageRequest): Promise<ChatMessage> { return sending.sendUserCardMessage(this, request); }
  sendTypingStatusMessage(request: sending.TypingStatusRequest): Promise<void> { return sending.sendTypingStatusMessage(this, request); }

  // ----- history, recall, edit, delete, forward -----

  getMessageList(conversationID: string, cursor = ''): Promise<history.MessagePage> { return history.getMessageList(this, conversationID, cursor); }
  findMessage(messageID: string): Promise<ChatMessage | null> { return history.findMessage(this, messageID); }
  resolveFileDownloadSource(message: ChatMessage): Promise<history.FileDownloadSource> { return history.resolveFileDownloadSource(this, message); }
  revokeChatMessage(message: ChatMessage, options: messageChanges.RevokeOptions = {}): Promise<ChatMessage | null> { return messageChanges.revokeChatMessage(this, message, options); }
  modifyTextMessage(message: ChatMessage, text: string): Promise<ChatMessage> { return messageChanges.modifyTextMessage(this, message, text); }
  deleteChatMessages(messages: ChatMessage[]): Promise<void> { return messageChanges.deleteChatMessages(this, messages); }
  forwardChatMessage(source: ChatMessage, target: forwarding.ForwardTarget, options: forwarding.ForwardOptions = {}): Promise<ChatMessage> {
    return forwarding.forwardChatMessage(this, source, target, options);
  }
  sendFavoriteMessage(item: forwarding.FavoriteItem, target: forwarding.ForwardTarget, options: forwarding.FavoriteOptions = {}): Promise<ChatMessage> {
    const favorites = { pickers: pickerEnvironment(this.deps.shell ?? NO_SHELL), ...this.deps.favorites };
    return forwarding.sendFavoriteMessage(this, item, target, options, favorites);
  }

  // ----- own profile, profiles and online status -----

  getMyProfile(): Promise<ownProfile.MyProfile | null> { return ownProfile.getMyProfile(this); }
  getMyProfileBasic(): Promise<ownProfile.MyProfileBasic | null> { return ownProfile.getMyProfileBasic(this); }
  updateMyProfile(update: ownProfile.ProfileUpdate): Promise<void> { return ownProfile.updateMyProfile(this, update); }
  getFriendAllowTypeFromIm(): Promise<ownProfile.FriendAllowType | null> { return ownProfile.getFriendAllowTypeFromIm(this); }
  setFriendAllowType(allowType: number): Promise<void> { return ownProfile.setFriendAllowType(this, allowType); }
  getUserProfiles(userIDs: unknown[]): Promise<UserProfile[]> { return userProfiles.getUserProfiles(this, userIDs); }
  getUserStatus(userIDs: unknown[]): Promise<Map<string, number>> { return userProfiles.getUserStatus(this, userIDs); }
  subscribeUserStatus(userIDs: unknown[]): Promise<void> { return userProfiles.subscribeUserStatus(this, userIDs); }
  unsubscribeUserStatus(userIDs: unknown[]): Promise<void> { return userProfiles.unsubscribeUserStatus(this, userIDs); }
  unsubscribeAllUserStatus(): Promise<void> { return userProfiles.unsubscribeAllUserStatus(this); }
  isOnlineUserStatus(statusType: number): boolean { return userProfiles.isOnlineUserStatus(this, statusType); }
  logUserStatusFailures(operation: string, answer: unknown): void { userProfiles.logUserStatusFailures(this, operation, answer); }

  // ----- friends and blacklist -----

  getFriendList(): Promise<FriendEntry[]> { return friends.getFriendList(this); }
  getFriendApplications(): Promise<FriendApplication[]> { return friends.getFriendApplications(this); }
  acceptFriendApplication(userID: string, remark?: string): Promise<void> { return friends.acceptFriendApplication(this, userID, remark); }
  refuseFriendApplication(userID: string): Promise<void> { return friends.refuseFriendApplication(this, userID); }
  addFriend(userID: string, options: friends.AddFriendOptions = {}): Promise<friends.AddFriendResult> { return friends.addFriend(this, userID, options); }
  isFriend(userID: string): Promise<boolean> { return friends.isFriend(this, userID); }
  setFriendRemark(userID: string, remark: string): Promise<void> { return friends.setFriendRemark(this, userID, remark); }
  deleteFriend(userID: string): Promise<void> { return friends.deleteFriend(this, userID); }
  getBlacklistUserIds(): Promise<string[]> { return friends.getBlacklistUserIds(this); }
  addToBlacklist(userIDs: unknown[]): Promise<void> { return friends.addToBlacklist(this, userIDs); }
  removeFromBlacklist(userIDs: unknown[]): Promise<void> { return friends.removeFromBlacklist(this, userIDs); }

  // ----- groups -----

  getGroupList(): Promise<GroupEntry[]> { return groups.getGroupList(this); }
  private readonly groupProfileReads = sharedInOneGo((groupID) => groups.getGroupProfile(this, groupID));
  getGroupProfile(groupID: string): Promise<GroupProfile | null> { return this.groupProfileReads(pickers.toTrimmedText(groupID)); }
  searchGroupByID(groupID: string): Promise<GroupProfile | null> { return groups.searchGroupByID(this, groupID); }
  getGroupsInfo(groupIDs: string[]): Promise<GroupInfo[]> { return groups.getGroupsInfo(this, groupIDs); }
  getGroupAttributes(groupID: string): Promise<Record<string, string>> { return groups.getGroupAttributes(this, groupID); }
  createGroup(options: groupChanges.CreateGroupOptions): Promise<string> { return groupChanges.createGroup(this, options); }
  sendGroupCreateMessage(notice: groupChanges.GroupCreatedNotice): Promise<void> { return groupChanges.sendGroupCreateMessage(this, notice); }
  joinGroup(groupID: string, message?: string): Promise<void> { return groupChanges.joinGroup(this, groupID, message); }
  quitGroup(groupID: string): Promise<void> { return groupChanges.quitGroup(this, groupID); }
  dismissGroup(groupID: string): Promise<void> { return groupChanges.dismissGroup(this, groupID); }
  updateGroupProfile(update: groupChanges.GroupProfileUpdate): Promise<void> { return groupChanges.updateGroupProfile(this, update); }
  addGroupMembers(groupID: string, userIDs: string[]): Promise<void> { return groupChanges.addGroupMembers(this, groupID, userIDs); }
  deleteGroupMembers(groupID: string, userIDs: string[]): Promise<void> { return groupChanges.deleteGroupMembers(this, groupID, userIDs); }
  changeGroupOwner(groupID: string, userID: string): Promise<void> { return groupChanges.changeGroupOwner(this, groupID, userID); }
  muteGroupMember(groupID: string, userID: string, seconds: number): Promise<void> { return groupChanges.muteGroupMember(this, groupID, userID, seconds); }
  setGroupMemberRole(groupID: string, userID: string, role: string): Promise<void> { return groupChanges.setGroupMemberRole(this, groupID, userID, role); }
  setGroupMemberNameCard(groupID: string, userID: string, nameCard: string): Promise<void> { return groupChanges.setGroupMemberNameCard(this, groupID, userID, nameCard); }
  getGroupMemberProfile(groupID: string, userID: string): Promise<GroupMember | null> { return groupMembers.getGroupMemberProfile(this, groupID, userID); }
  getGroupMemberList(groupID: string, count?: number, cursor?: number | string): Promise<GroupMemberPage> { return groupMembers.getGroupMemberList(this, groupID, count, cursor); }
  getGroupApplications(): Promise<GroupApplication[]> { return groupMembers.getGroupApplications(this); }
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
