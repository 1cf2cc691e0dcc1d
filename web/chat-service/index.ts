import { sendDebugLine } from './debug-log';
import { createImService } from './imService';
import * as mediaPickers from './media-pickers';
import type { PickedFile, PickedVideo } from './media-assets';
import { chatSdkAdapter } from './sdk-adapter';
import { NO_SHELL, type ShellPort } from './shell-port';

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
export { assertSendableFile } from './media-pickers';

export type { ChatMessage, ChatElemType } from './chat-message';
export { noElementContent } from './chat-message';
export type { ConversationItem, ConversationPage, ConversationAtInfo } from './conversations';
export { resolveGroupIdFromConversationId } from './conversation-ids';
export type { CallingInfo } from './calling';
export type { ReadReceiptContext } from './read-receipts';
export type { ImService } from './imService';
export type { ImKickedDetail } from './service-events';
export type { SendMessageRequest, TypingStatusRequest } from './sending';
export type { MessagePage, FileDownloadSource } from './history';
export type { RevokeOptions } from './message-changes';
export type { ForwardTarget, FavoriteItem, ForwardOptions, FavoriteOptions } from './forwarding';
export type { PickedFile, PickedVideo, FileAsset, ImageAsset, VideoAsset, AudioAsset } from './media-assets';
export type { CustomPayloadEnvelope, UserCardPayload, StickerPayload, MiniProgramPayload, TypingStatus, TypingStatusPayload } from './custom-payloads';
export type { UserProfile, UserStatus, FriendEntry, FriendApplication, FriendApplicationSnapshot, GroupEntry } from './contact-records';
export type { MyProfile, MyProfileBasic, ProfileUpdate, FriendAllowType } from './own-profile';
export type { AddFriendOptions, AddFriendResult } from './friends';
export type { GroupProfile, GroupInfo, GroupOngoingCall, GroupMember, GroupMemberPage, GroupApplication } from './group-records';
export type { CreateGroupOptions, GroupProfileUpdate, GroupCreatedNotice } from './group-changes';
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
} from './group-rules';
export type { CloudSearchPage, CloudUserHit, CloudGroupHit, CloudMessageHit, MessageSearchOptions } from './cloud-search';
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
} from './custom-payloads';
export type { ShellPort, PlatformKind, NativeInvoke } from './shell-port';
export { resolveChatMessageRevokeNotice } from './revoke-notice';
