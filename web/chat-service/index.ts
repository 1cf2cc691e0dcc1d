import { createImService, type ImServiceDeps } from './imService';
import { chatSdkAdapter } from './sdk-adapter';

let readAppId: () => number = () => 0;
let debugLog: ImServiceDeps['debugLog'];

/** The page's one chat-service object. */
export const imService = createImService({
  adapter: chatSdkAdapter,
  readAppId: () => readAppId(),
  debugLog: (scope, detail) => (debugLog ?? ((name, payload) => console.info(`[imService] ${name}`, payload)))(scope, detail),
});

/** Called once at boot: where the chat app id comes from, and where the sign-in phases go. */
export function configureImService(options: { readAppId: () => number; debugLog?: ImServiceDeps['debugLog'] }): void {
  readAppId = options.readAppId;
  debugLog = options.debugLog;
}

export type { ChatMessage, ChatElemType } from './chat-message';
export type { ConversationItem, ConversationPage, ConversationAtInfo } from './conversations';
export type { CallingInfo } from './calling';
export type { ReadReceiptContext } from './read-receipts';
export type { ImService, ImKickedDetail } from './imService';
export type { SendMessageRequest, TypingStatusRequest } from './sending';
export type { MessagePage, FileDownloadSource } from './history';
export type { RevokeOptions } from './message-changes';
export type { ForwardTarget, FavoriteItem, ForwardOptions, FavoriteOptions } from './forwarding';
export type { PickedFile, PickedVideo, FileAsset, ImageAsset, VideoAsset, AudioAsset } from './media-assets';
export type { UserCardPayload, StickerPayload, MiniProgramPayload, TypingStatus } from './custom-payloads';
export type { UserProfile, UserStatus, FriendEntry, FriendApplication, FriendApplicationSnapshot, GroupEntry } from './contact-records';
export type { MyProfile, MyProfileBasic, ProfileUpdate, FriendAllowType } from './own-profile';
export type { AddFriendOptions, AddFriendResult } from './friends';
export type { GroupProfile, GroupInfo, GroupOngoingCall, GroupMember, GroupMemberPage, GroupApplication } from './group-records';
export type { CreateGroupOptions, GroupProfileUpdate, GroupCreatedNotice } from './group-changes';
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
export {
  pickFile,
  pickImage,
  pickVideo,
  pickVideoAsset,
  assertSendableFile,
  prepareFileAsset,
  prepareImageAsset,
  prepareVideoAsset,
  frontendDebugLog,
} from './media-pickers';
