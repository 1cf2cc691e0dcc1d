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
