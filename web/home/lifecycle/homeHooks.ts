import type { ChatMessage, UserStatus } from '../../chat-service';
import type { ReceivedAttention } from '../messages/useMessageEvents';

/**
 * The points where the main window's spine hands over to the areas built beside it: online
 * status, devices and permissions, the update check, attention for received messages, window
 * close and sign-out. The spine answers some itself; the view installs the rest in one call.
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

/** The hooks the spine answers itself. */
export type HomeSpineHooks = Pick<
  HomeAreaHooks,
  | 'buildReceivedAttention'
  | 'applyMessageModifications'
  | 'handleCloseRequest'
  | 'resetSessionState'
  | 'installEscapeClose'
  | 'requestNotificationPermission'
  | 'cancelNotificationPermissionPrompt'
  | 'handleBrowserKeydown'
>;

/** The hooks the areas built beside the spine answer; the view installs all of them before it mounts. */
export type InstalledAreaHooks = Omit<HomeAreaHooks, keyof HomeSpineHooks>;

/** What an area hook does when no area answers it: the least that keeps the window usable. */
const QUIET_AREA_HOOKS: InstalledAreaHooks = {
  renewOnlineStatus: async () => undefined,
  handleUserStatusUpdated: () => undefined,
  dropOnlineStatusSubscriptions: () => undefined,
  requestSilentUpdateCheck: () => undefined,
  applyPendingMediaPermissionReset: async () => false,
  scheduleLocationPrompt: () => undefined,
  reloadCallDeviceCatalog: async () => undefined,
  reloadRecordingDeviceCatalog: async () => undefined,
  stopVoiceRecording: () => undefined,
  handleConversationAction: () => undefined,
  openUserProfile: () => undefined,
  disposeAreas: () => undefined,
};

export const AREA_HOOK_NAMES = Object.keys(QUIET_AREA_HOOKS) as (keyof InstalledAreaHooks)[];

function missingAreaHook(name: keyof InstalledAreaHooks): () => never {
  return () => {
    const message = `The main window's "${name}" hook was called, but no area installed it`;
    console.error(message);
    throw new Error(message);
  };
}

/**
 * The area hooks before the view installs them. A build for development or tests reports and
 * throws on the call of one that was never installed; a release build stays quiet.
 */
export function uninstalledAreaHooks(loud: boolean): InstalledAreaHooks {
  if (!loud) return { ...QUIET_AREA_HOOKS };
  return Object.fromEntries(AREA_HOOK_NAMES.map((name) => [name, missingAreaHook(name)])) as unknown as InstalledAreaHooks;
}
