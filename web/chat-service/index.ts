import { sendDebugLine } from './sdk/debug-log';
import { createImService } from './imService';
import * as mediaPickers from './sending/media-pickers';
import type { PickedFile, PickedVideo } from './sending/media-assets';
import { chatSdkAdapter } from './sdk/sdk-adapter';
import { NO_SHELL, type ShellPort } from './sdk/shell-port';

let readAppId: () => number = () => 0;
let shell: ShellPort = NO_SHELL;

/** The shell the page handed over at boot; the browser way until then. */
const pageShell: ShellPort = {
  invoke: (command, args) => shell.invoke(command, args),
  platform: () => shell.platform(),
};
const pagePickers = mediaPickers.pickerEnvironment(pageShell);

/** One diagnostic line in the native log through the page's shell; never fails. */
export function frontendDebugLog(scope: string, fields: Record<string, unknown>): Promise<void> {
  return sendDebugLine(pageShell.invoke, scope, fields);
}

/** The page's one chat-service object. */
export const imService = createImService({
  adapter: chatSdkAdapter,
  readAppId: () => readAppId(),
  shell: pageShell,
  debugLog: (scope, detail) => void frontendDebugLog(scope, detail),
});

/** Called once at boot: where the chat app id comes from, and the desktop shell (its native log takes the sign-in phases). */
export function configureImService(options: { readAppId: () => number; shell: ShellPort }): void {
  readAppId = options.readAppId;
  shell = options.shell;
}

export const pickFile = (env = pagePickers): Promise<PickedFile | null> => mediaPickers.pickFile(env);
export const pickImage = (env = pagePickers): Promise<PickedFile | null> => mediaPickers.pickImage(env);
export const pickVideo = (env = pagePickers): Promise<PickedVideo | null> => mediaPickers.pickVideo(env);
export const pickVideoAsset = (env = pagePickers) => mediaPickers.pickVideoAsset(env);
export const prepareFileAsset = (picked: Parameters<typeof mediaPickers.prepareFileAsset>[0], env = pagePickers) => mediaPickers.prepareFileAsset(picked, env);
export const prepareImageAsset = (picked: Parameters<typeof mediaPickers.prepareImageAsset>[0], env = pagePickers) => mediaPickers.prepareImageAsset(picked, env);
export const prepareVideoAsset = (picked: PickedVideo, env = pagePickers) => mediaPickers.prepareVideoAsset(picked, env);
export { assertSendableFile } from './sending/media-pickers';

export type { ChatMessage, ChatElemType } from './messages/chat-message';
export { noElementContent } from './messages/chat-message';
export type { ConversationItem, ConversationPage, ConversationAtInfo } from './conversations/conversations';
export { resolveGroupIdFromConversationId } from './conversations/conversation-ids';
export type { CallingInfo } from './messages/calling';
export type { ReadReceiptContext } from './conversations/read-receipts';
export type { ImService } from './imService';
export type { ImKickedDetail } from './events/service-events';
export type { SendMessageRequest, TypingStatusRequest } from './sending/sending';
export type { MessagePage, FileDownloadSource } from './history/history';
export type { RevokeOptions } from './history/message-changes';
export type { ForwardTarget, FavoriteItem, ForwardOptions, FavoriteOptions } from './sending/forwarding';
export type { PickedFile, PickedVideo, FileAsset, ImageAsset, VideoAsset, AudioAsset } from './sending/media-assets';
export type { CustomPayloadEnvelope, UserCardPayload, StickerPayload, MiniProgramPayload, TypingStatus, TypingStatusPayload } from './messages/custom-payloads';
export type { UserProfile, UserStatus, FriendEntry, FriendApplication, FriendApplicationSnapshot, GroupEntry } from './contacts/contact-records';
export type { MyProfile, MyProfileBasic, ProfileUpdate, FriendAllowType } from './contacts/own-profile';
export type { AddFriendOptions, AddFriendResult } from './contacts/friends';
export type { GroupProfile, GroupInfo, GroupOngoingCall, GroupMember, GroupMemberPage, GroupApplication } from './groups/group-records';
export type { CreateGroupOptions, GroupProfileUpdate, GroupCreatedNotice } from './groups/group-changes';
export {
  groupIdOfConversation,
  resolveGroupRole,
  isPrivilegedRole,
  isGroupMuteActive,
  muteEndMs,
  loadGroupRoster,
  completeMemberProfiles,
  type GroupRole,
  type RosterSource,
} from './groups/group-rules';
export type { CloudSearchPage, CloudUserHit, CloudGroupHit, CloudMessageHit, MessageSearchOptions } from './history/cloud-search';
export {
  encodeStickerPayload,
  encodeUserCardPayload,
  encodeTypingStatus,
  decodeStickerPayload,
  decodeUserCardPayload,
  decodeMiniProgramPayload,
  decodeTypingStatus,
  isTypingStatusPayload,
  CUSTOM_PAYLOAD_VERSION,
} from './messages/custom-payloads';
export type { ShellPort, PlatformKind, NativeInvoke } from './sdk/shell-port';
export { resolveChatMessageRevokeNotice } from './messages/revoke-notice';
