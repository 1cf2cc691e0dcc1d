import type { ComputedRef } from 'vue';
import type { HomeContext } from '../state/homeContext';
import type { HomeAttention, HomeCallSession, HomeCalls } from '../state/homeNeighbours';
import type { HomeState } from '../state/homeState';
import { thrownTextOr } from '../../shell/errorText';
import type { CallMediaChecks } from './callMediaChecks';
import type { LogCallUiStep } from './callUiLog';
import { mediaText, type CallUiState } from './callUiState';

export interface CallAnsweringInputs {
  ui: Pick<CallUiState, 'acceptLoading'>;
  state: Pick<HomeState, 'activeTab'>;
  session(): HomeCallSession;
  calls: Pick<HomeCalls, 'acceptIncomingCall' | 'rejectIncomingCall' | 'hangupCurrentCall'>;
  attention: Pick<HomeAttention, 'syncIncomingCallAttention'>;
  toast: Pick<HomeContext['toast'], 'error'>;
  mediaChecks: CallMediaChecks;
  logCallUiStep: LogCallUiStep;
  /** The conversation of the ringing call, or empty. */
  callConversationId: ComputedRef<string>;
  openConversation(conversationId: string): Promise<void>;
}

/** Answering, refusing and ending a call; each clears the ringing call's desktop attention where it applied. */
export function useCallAnswering({ ui, state, session, calls, attention, toast, mediaChecks, logCallUiStep, callConversationId, openConversation }: CallAnsweringInputs) {
  async function acceptCall(): Promise<void> {
    if (ui.acceptLoading) return;
    ui.acceptLoading = true;
    const current = session();
    logCallUiStep('HANDLE_ACCEPT_CLICK', { callType: current.callType, conversationType: current.conversationType, callId: current.callId });
    try {
      const media = current.callType;
      const checked = await mediaChecks(media, `接听${mediaText(media)}通话`, { camera: 'HANDLE_ACCEPT_CAMERA_PERMISSION_RESULT', microphone: 'HANDLE_ACCEPT_MIC_PERMISSION_RESULT' });
      if (!checked) return;
      const conversationId = callConversationId.value;
      if (conversationId !== '') {
        state.activeTab = 'chats';
        await openConversation(conversationId);
      }
      logCallUiStep('HANDLE_ACCEPT_CALLSERVICE_ACCEPT', { conversationId, callId: session().callId });
      await calls.acceptIncomingCall();
      attention.syncIncomingCallAttention(null);
    } catch (error) {
      logCallUiStep('HANDLE_ACCEPT_FAILED', { error: thrownTextOr(error, '') });
      toast.error(thrownTextOr(error, '接听通话失败'));
    } finally {
      ui.acceptLoading = false;
    }
  }

  async function rejectCall(): Promise<void> {
    await calls.rejectIncomingCall().catch(() => undefined);
    attention.syncIncomingCallAttention(null);
  }

  async function hangupCall(): Promise<void> {
    const ringing = session().phase === 'incoming' || session().attentionId !== '';
    await calls.hangupCurrentCall().catch(() => undefined);
    if (ringing) attention.syncIncomingCallAttention(null);
  }

  return { acceptCall, rejectCall, hangupCall };
}
