import type { ChatMessage, MessageListOptions } from '../messages/chat-message';
import type { ConsoleWarn } from './diagnostics';
import type { ChatSdkInstance, ChatSdkModule } from './sdk-types';
import type { ReaderContext } from '../pickers/sender';

/** What the operation modules use of the one `imService` object. */
export interface ServiceCore {
  readonly initialized: boolean;
  readonly tim: ChatSdkInstance | null;
  readonly sdkModule: ChatSdkModule | null;
  readonly loginUserId: string;
  /** Changes with every sign-out and every retired instance, which the vendor may answer again as the next one. */
  readonly sessionEpoch: number;
  readonly warn: ConsoleWarn;
  init(): Promise<boolean>;
  /** Remembers the group owners that group or conversation records name. */
  noteGroupOwners(records: unknown): void;
  /** Remembers the roles of the members that a member answer of the group names. */
  noteGroupMembers(groupID: string, members: readonly { userID: string; role: string }[]): void;
  /** Who is reading, with what this client knows of group owners and roles. */
  readonly reader: ReaderContext;
  normalizeChatMessage(message: unknown): ChatMessage | null;
  normalizeChatMessageList(messages: unknown, options?: MessageListOptions): ChatMessage[];
}

export type SdkMethod = (...args: unknown[]) => unknown;

/** The SDK instance after `init` when needed; null when the service cannot be used. */
export async function readyInstance(core: ServiceCore): Promise<ChatSdkInstance | null> {
  if (!core.initialized && !(await core.init())) return null;
  return core.tim;
}

/** The named method bound to its instance, or null when the instance lacks it. */
export function sdkMethod(tim: ChatSdkInstance | null, name: string): SdkMethod | null {
  const method = tim?.[name];
  return typeof method === 'function' ? (method as SdkMethod).bind(tim) : null;
}

/** A constant of the SDK's TYPES, or the fallback when the module lacks it. */
export function sdkType(core: ServiceCore, key: string, fallback: string): string {
  const value = core.sdkModule?.TYPES[key];
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : fallback;
}

export function errorMessageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'object' && error !== null && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}

/** A write that runs `init` when needed and throws the two readiness texts. */
export async function writableInstance(core: ServiceCore): Promise<ChatSdkInstance> {
  if (!core.initialized && !(await core.init())) throw new Error('IM初始化失败');
  if (!core.tim) throw new Error('IM未初始化');
  return core.tim;
}

/** Trimmed, non-empty, distinct ids in their first order. */
export function normalizeUniqueUserIds(ids: unknown): string[] {
  if (!Array.isArray(ids)) return [];
  const seen = new Set<string>();
  for (const id of ids) {
    const text = id === undefined || id === null ? '' : String(id).trim();
    if (text !== '') seen.add(text);
  }
  return [...seen];
}
