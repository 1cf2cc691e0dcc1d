import { resolveGroupIdFromConversationId, type ImService } from '../../chat-service';
import { ApiClient, type ApiClientService } from '../../shell/api/apiClient';
import { ApiPaths } from '../../shell/api/apiPaths';
import { checkEnvelope } from '../../shell/api/envelope';

/** The conversation whose do-not-disturb changes. */
export interface ConversationMuteTarget {
  conversationId: string;
  kind: 'c2c' | 'group';
  userId?: string;
}

/** Quiet time after a do-not-disturb change, so that the updates it causes alert no one. */
export const MUTE_CHANGE_QUIET_MS = 1800;

export function createConversationNotifyApi(client: Pick<ApiClientService, 'put'>) {
  return {
    async setMuted(businessConversationId: string, muted: boolean): Promise<void> {
      const conversationId = businessConversationId.trim();
      if (conversationId === '') return;
      const answer = await client.put(ApiPaths.appUserConversationNotifUpsert, { conversationId, muted, muteForever: muted });
      checkEnvelope(answer.data, '更新会话免打扰失败', 'business');
    },
  };
}

export type ConversationNotifyService = ReturnType<typeof createConversationNotifyApi>;

/** The backend keys conversations as "c2c_<user>" and "group_<group>"; empty when none can be formed. */
export function toBusinessConversationId(target: ConversationMuteTarget): string {
  const id = target.conversationId.trim();
  if (target.kind === 'group') {
    const groupId = resolveGroupIdFromConversationId(id);
    return groupId === '' ? '' : `group_${groupId}`;
  }
  const userId = target.userId !== undefined ? target.userId.trim() : id.replace(/^c2c@?/i, '').trim();
  return userId === '' ? '' : `c2c_${userId}`;
}

/** What the received-message handling asks before it alerts the user. */
export interface TransientAttentionGate {
  shouldSuppressTransientAttention(now?: number): boolean;
}

export interface ConversationMuteDeps {
  im: Pick<ImService, 'setConversationMuted'>;
  notify: ConversationNotifyService;
  now?: () => number;
}

/** Do-not-disturb of a conversation: the chat service decides, the backend is told without waiting. */
export function createConversationMuteService(deps: ConversationMuteDeps) {
  const now = deps.now ?? (() => Date.now());
  let initialized = false;
  let suppressedUntilMs = 0;

  function suppressTransientAttention(ms: number): void {
    const until = now() + Math.max(0, ms);
    if (until > suppressedUntilMs) suppressedUntilMs = until;
  }

  return {
    get initialized() {
      return initialized;
    },
    init(): void {
      initialized = true;
    },
    suppressTransientAttention,
    shouldSuppressTransientAttention(at: number = now()): boolean {
      return at < suppressedUntilMs;
    },
    toBusinessConversationId,
    async setMuted(target: ConversationMuteTarget, muted: boolean): Promise<void> {
      initialized = true;
      // Opened before the chat call, so that a change that fails is covered as well.
      suppressTransientAttention(MUTE_CHANGE_QUIET_MS);
      await deps.im.setConversationMuted(target, muted);
      const businessId = toBusinessConversationId(target);
      if (businessId !== '') void deps.notify.setMuted(businessId, muted).catch(() => undefined);
    },
  };
}

export type ConversationMuteService = ReturnType<typeof createConversationMuteService>;

export const ConversationNotifyApi: ConversationNotifyService = createConversationNotifyApi(ApiClient);
