import type { ComputedRef } from 'vue';
import type { GroupMember, UserProfile } from '../../chat-service';
import { createCallMediaChecks, type MediaPermissionAnswer } from './callMediaChecks';
import { createCallUiLog } from './callUiLog';
import { createCallUiState, resetCallUiState } from './callUiState';
import { createInCallControls } from './inCallControls';
import { useCallAnswering } from './useCallAnswering';
import { useCallButtons } from './useCallButtons';
import { useCallParticipants } from './useCallParticipants';
import { useGroupCallInvites } from './useGroupCallInvites';
import { useGroupCallStatus } from './useGroupCallStatus';
import { useVoiceBars } from './useVoiceBars';
import type { HomeContext } from '../state/homeContext';

export interface CallControlDeps {
  requestMediaPermission(kind: 'camera' | 'microphone', options: { purpose: 'call' }): Promise<MediaPermissionAnswer>;
  getGroupMemberProfile(groupId: string, userId: string): Promise<GroupMember | null>;
  getUserProfiles(userIds: string[]): Promise<UserProfile[]>;
  openConversation(conversationId: string): Promise<void>;
  refreshGroupRole(conversationId: string): Promise<boolean>;
  callConversationId: ComputedRef<string>;
  /** A diagnostic line in the native log; never fails. */
  debugLog(message: string): void;
  platform: string;
  viewport(): { width: number; height: number };
}

/**
 * The main window's side of calls, wired from its parts: the permission and device checks, the
 * call buttons, answering, the in-call buttons, the participants' names, the voice bars with their
 * timer and the chat header's group-call line, all over one call UI state.
 */
export function useCallControls(ctx: HomeContext, deps: CallControlDeps) {
  const { state, derived, toast } = ctx;
  const calls = ctx.neighbours.calls;
  const session = () => calls.session;
  const selfId = () => (ctx.storage.get('im_user_id') ?? '').trim();
  const selfInfo = () => ({ nickName: state.profileName, avatar: state.profileAvatar });
  const currentConversation = derived.currentConversation;

  const ui = createCallUiState();
  const logCallUiStep = createCallUiLog({ platform: deps.platform, debugLog: deps.debugLog });
  const mediaChecks = createCallMediaChecks({ requestMediaPermission: deps.requestMediaPermission, calls, toast, logCallUiStep });
  const buttons = useCallButtons({
    ui,
    state,
    currentConversation,
    calls,
    toast,
    mediaChecks,
    logCallUiStep,
    selfInfo,
    refreshGroupRole: deps.refreshGroupRole,
    isOfficialAccount: (userId) => ctx.runtime.isOfficialAccount(userId),
  });
  const invites = useGroupCallInvites({ ui, session, selfId, calls, toast, selfInfo });
  const answering = useCallAnswering({
    ui,
    state,
    session,
    calls,
    attention: ctx.neighbours.attention,
    toast,
    mediaChecks,
    logCallUiStep,
    callConversationId: deps.callConversationId,
    openConversation: deps.openConversation,
  });
  const inCall = createInCallControls({ calls, toast });
  const { stopTimer, ...bars } = useVoiceBars({ ui, session, viewport: deps.viewport });
  const { overlayParticipants } = useCallParticipants({ state, session, selfId, getGroupMemberProfile: deps.getGroupMemberProfile, getUserProfiles: deps.getUserProfiles });
  const { groupCallStatus, joinGroupCall } = useGroupCallStatus({ ui, state, currentConversation, session, overlayParticipants, calls, toast, mediaChecks, acceptCall: answering.acceptCall });

  return {
    ui,
    ...buttons,
    ...invites,
    ...answering,
    ...inCall,
    ...bars,
    overlayParticipants,
    groupCallStatus,
    joinGroupCall,
    reset: () => resetCallUiState(ui),
    dispose: stopTimer,
  };
}

export type CallControlsApi = ReturnType<typeof useCallControls>;
