/** The part of the vendor chat SDK's surface that the service uses; every method may be missing. */

export interface SdkEvent {
  name?: string;
  data?: unknown;
  [extra: string]: unknown;
}

export type SdkEventHandler = (event: SdkEvent) => void;

type SdkCall = (...args: never[]) => unknown;

export interface ChatSdkInstance {
  on?(eventName: string, handler: SdkEventHandler): void;
  off?(eventName: string, handler: SdkEventHandler): void;
  registerPlugin?(plugins: Record<string, unknown>): void;
  /** Installs a plug-in that adds methods and events to the instance (the friend and blacklist surface). */
  use?(plugin: unknown): void;
  setLogLevel?(level: number): void;
  /** Signs out, stops reconnecting and lets go of the instance for good. */
  destroy?(): Promise<unknown>;
  login?(options: { userID: string; userSig: string }): Promise<unknown>;
  logout?(): Promise<unknown>;
  getConversationList?(options: { nextReqMessageID?: string; count: number }): Promise<unknown>;
  getConversationProfile?(conversationID: string | { conversationID: string }): Promise<unknown>;
  pinConversation?(options: { conversationID: string; isPinned: boolean }): Promise<unknown>;
  setMessageRemindType?(options: { groupID?: string; userIDList?: string[]; messageRemindType: string }): Promise<unknown>;
  deleteConversation?(conversationID: string): Promise<unknown>;
  clearHistoryMessage?(conversationID: string): Promise<unknown>;
  getTotalUnreadMessageCount?(): unknown;
  setMessageRead?(options: { conversationID: string }): Promise<unknown>;
  sendMessageReadReceipt?(messages: Record<string, unknown>[]): Promise<unknown>;
  [method: string]: SdkCall | undefined;
}

export type SdkTable = Partial<Record<string, string | number>>;

export interface ChatSdkModule {
  create(options: { SDKAppID: number }): ChatSdkInstance | null | undefined;
  EVENT: SdkTable;
  TYPES: SdkTable;
}

/** The script modules of the vendor services: the chat service loads the first two on its first `init`, the call service the engine. */
export interface ChatSdkAdapter {
  loadSdk(): Promise<ChatSdkModule>;
  /** The plug-ins every new instance gets through its `use`: friends and the blacklist. */
  loadSdkPlugins(): Promise<unknown[]>;
  /** The upload plug-in, registered under "tim-upload-plugin" and carrying the media of sent messages. */
  loadUploadPlugin(): Promise<unknown>;
  /** The call engine module ({TUICallEngine, TUICallEvent}); it shares the chat SDK's instance. */
  loadCallEngine(): Promise<unknown>;
  /** Tells an instance made after the page destroyed another that it has a network to dial. */
  redialRenewedInstance?(): void;
}

export const UPLOAD_PLUGIN_NAME = 'tim-upload-plugin';
