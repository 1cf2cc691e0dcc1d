import type { ChatMessage, UserStatus } from '../chat-service';
import type { ReceivedAttention } from './useMessageEvents';

/**
 * The points where the main window's spine hands over to the areas built beside it: online
 * status, devices and permissions, the update check, attention for received messages, window
 * close and sign-out. Each default does the least that keeps the window usable; an area's
 * composable replaces its entries when the view is set up.
 */
export interface HomeAreaHooks {
  /** Online-status subscriptions of listed peers and friends. */
  renewOnlineStatus(): Promise<void>;
  handleUserStatusUpdated(statuses: UserStatus[]): void;
  dropOnlineStatusSubscriptions(): void;
  /** Attention items and the tone decision for a received batch. */
  buildReceivedAttention(messages: readonly ChatMessage[]): ReceivedAttention;
  /** Modified and recalled messages. */
  applyMessageModifications(messages: readonly ChatMessage[]): void;
  /** Desktop, at mount: the silent update check. */
  requestSilentUpdateCheck(): void;
  /** Windows, at mount: a pending media-permission reset; true when one was done. */
  applyPendingMediaPermissionReset(): Promise<boolean>;
  /** macOS, after the first list load. */
  scheduleLocationPrompt(): void;
  /** After the contact loads. */
  requestNotificationPermission(): Promise<void>;
  /** Unmount: a pending notification permission prompt asks nothing any more. */
  cancelNotificationPermissionPrompt(): void;
  reloadCallDeviceCatalog(): Promise<void>;
  reloadRecordingDeviceCatalog(): Promise<void>;
  /** The window or the page went to the background: a running voice recording stops. */
  stopVoiceRecording(): void;
  /** The main window was asked to close (its close button, the shell or Escape). */
  handleCloseRequest(): Promise<void>;
  /** Windows, at mount: the stored window behaviour and the Escape-close listener. */
  installEscapeClose(): () => void;
  /** Browser build: Escape closes the topmost in-page modal. */
  handleBrowserKeydown(event: KeyboardEvent): void;
  /** A conversation row's menu or the chat header chose an action. */
  handleConversationAction(payload: { action: string; conversationId: string }): void;
  /** A friend row or a message sender was clicked. */
  openUserProfile(request: { userId: string; anchorEl: HTMLElement | null; preferredPlacement: string }): void;
  /** The session ends: the view's session state goes back to its start. */
  resetSessionState(): void;
  /** Unmount: voice recorder, call timers and the like. */
  disposeAreas(): void;
}

export type HomeAreaHookOverrides = Partial<HomeAreaHooks>;

export function defaultAreaHooks(base: {
  buildReceivedAttention(messages: readonly ChatMessage[]): ReceivedAttention;
  applyMessageModifications(messages: readonly ChatMessage[]): void;
  handleCloseRequest(): Promise<void>;
  resetSessionState(): void;
}): HomeAreaHooks {
  return {
    renewOnlineStatus: async () => undefined,
    handleUserStatusUpdated: () => undefined,
    dropOnlineStatusSubscriptions: () => undefined,
    buildReceivedAttention: base.buildReceivedAttention,
    applyMessageModifications: base.applyMessageModifications,
    requestSilentUpdateCheck: () => undefined,
    applyPendingMediaPermissionReset: async () => false,
    scheduleLocationPrompt: () => undefined,
    requestNotificationPermission: async () => undefined,
    cancelNotificationPermissionPrompt: () => undefined,
    reloadCallDeviceCatalog: async () => undefined,
    reloadRecordingDeviceCatalog: async () => undefined,
    stopVoiceRecording: () => undefined,
    handleCloseRequest: base.handleCloseRequest,
    installEscapeClose: () => () => undefined,
    handleBrowserKeydown: () => undefined,
    handleConversationAction: () => undefined,
    openUserProfile: () => undefined,
    resetSessionState: base.resetSessionState,
    disposeAreas: () => undefined,
  };
}
