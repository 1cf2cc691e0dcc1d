import type { AudioAsset, ImService } from '../../chat-service';
import type { HomeContext } from '../state/homeContext';
import { buildLocalAudioMessage, mergeSentAudioMessage, type LocalRowContext } from '../sending/localMessageRows';
import type { MessageRowsApi } from '../messages/useMessageRows';
import type { SendingApi } from '../sending/useSending';
import type { VoiceRecorder, VoiceTick } from './voiceRecorder';
import { errorMessageOr } from '../../shell/errorText';

export type VoiceComposerIm = Pick<ImService, 'sendAudioMessage'>;

export interface VoiceComposerPorts {
  createRecorder(options: { onTick: (tick: VoiceTick) => void }): VoiceRecorder;
  /** The microphone permission; refused answers carry the text to show. */
  requestMicrophone(): Promise<{ granted: boolean; message: string }>;
  revokeObjectUrl(url: string): void;
  localRowContext(): LocalRowContext;
  sendTypingStatus(change: { conversationId: string; userId: string; isTyping: boolean }): void;
}

/** The texts of a failed recording: the permission and device errors in the user's words. */
export function describeRecordingError(error: unknown): string {
  const name = typeof error === 'object' && error !== null && 'name' in error ? String((error as { name: unknown }).name) : '';
  if (name === 'NotAllowedError' || name === 'PermissionDeniedError') return '麦克风权限未开启';
  if (name === 'NotFoundError' || name === 'DevicesNotFoundError') return '未检测到可用麦克风';
  const message = typeof error === 'object' && error !== null && 'message' in error ? String((error as { message: unknown }).message).trim() : '';
  return message || '录音失败，请重试';
}

/** The composer's voice panel: one recorder per main window, the clip waiting to be sent, and its send. */
export function useVoiceComposer(ctx: HomeContext, im: VoiceComposerIm, ports: VoiceComposerPorts, rows: MessageRowsApi, sending: SendingApi) {
  const { state, derived, toast } = ctx;
  let recorder: VoiceRecorder | null = null;
  // Clips that a message row plays: the row owns their address, so discarding the clip keeps it.
  const clipsWithRows = new WeakSet<AudioAsset>();
  // Bumped by every cancel: a start or stop that resolves after one belongs to a panel that is gone.
  let voiceSession = 0;
  let startingIn = -1;
  // The clip whose send runs: it stays prepared until the send ends, and a second press must not send it again.
  let clipBeingSent: AudioAsset | null = null;

  function theRecorder(): VoiceRecorder {
    recorder ??= ports.createRecorder({ onTick: (tick) => (state.voiceDurationSeconds = tick.durationSeconds) });
    return recorder;
  }

  function discardVoiceClip(): void {
    const clip = state.preparedVoiceAsset;
    if (clip?.localAudioUrl && !clipsWithRows.has(clip)) ports.revokeObjectUrl(clip.localAudioUrl);
    state.preparedVoiceAsset = null;
    state.voiceDurationSeconds = 0;
  }

  /** After a send the row plays the clip: it is forgotten, its address stays valid. */
  function forgetSentClip(): void {
    state.preparedVoiceAsset = null;
    state.voiceDurationSeconds = 0;
  }

  function cancelVoiceComposer(options: { preserveMode?: boolean } = {}): void {
    voiceSession += 1;
    recorder?.cancel();
    discardVoiceClip();
    state.voiceComposerState = options.preserveMode ? 'voiceIdle' : 'text';
  }

  async function microphoneGranted(): Promise<boolean> {
    const permission = await ports.requestMicrophone();
    if (!permission.granted) toast.error(permission.message.trim() || '需要麦克风权限');
    return permission.granted;
  }

  async function handleOpenVoice(): Promise<void> {
    if (state.voiceComposerState !== 'text') {
      cancelVoiceComposer();
      return;
    }
    const conversationId = derived.currentConversation.value?.id;
    if (conversationId === undefined) return;
    if (state.editMessage) {
      toast.info('编辑模式下暂不支持发送语音');
      return;
    }
    if (!(await microphoneGranted())) return;
    // The composer may have moved on while the permission was asked: another chat, an edit, or a panel already open.
    if (derived.currentConversation.value?.id !== conversationId || state.editMessage || state.voiceComposerState !== 'text') return;
    state.voiceComposerState = 'voiceIdle';
    state.voiceDurationSeconds = 0;
  }

  function handleVoicePanelClose(): void {
    cancelVoiceComposer();
  }

  /** Whether the panel that started an operation is still the one open, in the same conversation. */
  function panelStillOpen(session: number, conversationId: string | undefined): boolean {
    return session === voiceSession && state.voiceComposerState !== 'text' && derived.currentConversation.value?.id === conversationId;
  }

  async function startRecording(): Promise<void> {
    const session = voiceSession;
    if (startingIn === session) return;
    const conversationId = derived.currentConversation.value?.id;
    startingIn = session;
    try {
      if (!(await microphoneGranted()) || !panelStillOpen(session, conversationId)) return;
      discardVoiceClip();
      try {
        await theRecorder().start();
      } catch (error) {
        if (!panelStillOpen(session, conversationId)) return;
        state.voiceComposerState = 'voiceIdle';
        toast.error(describeRecordingError(error));
        return;
      }
      if (!panelStillOpen(session, conversationId)) {
        theRecorder().cancel();
        return;
      }
    } finally {
      if (startingIn === session) startingIn = -1;
    }
    state.voiceComposerState = 'voiceRecording';
    const open = derived.currentConversation.value;
    if (open?.kind === 'c2c' && (open.userId ?? '').trim() !== '') ports.sendTypingStatus({ conversationId: open.id, userId: open.userId ?? '', isTyping: false });
  }

  async function stopRecording(): Promise<void> {
    const session = voiceSession;
    const conversationId = derived.currentConversation.value?.id;
    try {
      const clip = await theRecorder().stop();
      if (!panelStillOpen(session, conversationId)) {
        if (clip.localAudioUrl) ports.revokeObjectUrl(clip.localAudioUrl);
        return;
      }
      state.preparedVoiceAsset = clip;
      state.voiceDurationSeconds = clip.durationSeconds;
      state.voiceComposerState = 'voiceReady';
    } catch (error) {
      theRecorder().cancel();
      if (!panelStillOpen(session, conversationId)) return;
      state.voiceComposerState = 'voiceIdle';
      state.voiceDurationSeconds = 0;
      toast.error(describeRecordingError(error));
    }
  }

  async function handleVoiceRecordToggle(): Promise<void> {
    switch (state.voiceComposerState) {
      case 'voiceReady':
        discardVoiceClip();
        state.voiceComposerState = 'voiceIdle';
        return;
      case 'voiceIdle':
        return startRecording();
      case 'voiceRecording':
        return stopRecording();
      case 'text':
        return;
    }
  }

  function handleVoiceRecordRerecord(): void {
    discardVoiceClip();
    state.voiceComposerState = 'voiceIdle';
  }

  async function handleVoiceRecordSend(): Promise<void> {
    const conversation = derived.currentConversation.value;
    const clip: AudioAsset | null = state.preparedVoiceAsset;
    if (!conversation || !clip || clip === clipBeingSent) return;
    const conversationId = conversation.id;
    const reply = sending.takeReply(conversation);
    const local = buildLocalAudioMessage(conversation, clip, reply.cloudCustomData, ports.localRowContext());
    let rowId = local.messageID;
    clipsWithRows.add(clip);
    rows.appendConversationMessage(conversationId, local);
    clipBeingSent = clip;
    try {
      const sent = await im.sendAudioMessage(
        sending.sendRequest(conversation, { asset: clip }, reply, (copy) => {
          rows.patchConversationMessage(conversationId, rowId, (row) => mergeSentAudioMessage(row, copy));
          rowId = copy.messageID;
        }),
      );
      rows.patchConversationMessage(conversationId, rowId, (row) => mergeSentAudioMessage(row, sent));
      // The clip is the row's now; a later discard must not revoke what the row plays.
      if (state.preparedVoiceAsset === clip) {
        forgetSentClip();
        state.voiceComposerState = 'voiceIdle';
      }
    } catch (error) {
      rows.setConversationMessageStatus(conversationId, rowId, 'fail');
      toast.error(errorMessageOr(error, '发送语音失败'));
    } finally {
      if (clipBeingSent === clip) clipBeingSent = null;
    }
  }

  /** The window lost focus or the page was hidden: a running recording is dropped. */
  function stopVoiceRecording(): void {
    if (state.voiceComposerState === 'voiceRecording') cancelVoiceComposer({ preserveMode: true });
  }

  /** Another conversation was opened: the panel closes and a waiting clip goes. */
  function handleConversationChange(): void {
    if (state.voiceComposerState !== 'text' || state.preparedVoiceAsset) cancelVoiceComposer();
  }

  function dispose(): void {
    recorder?.dispose();
    recorder = null;
    discardVoiceClip();
  }

  return {
    handleOpenVoice,
    handleVoicePanelClose,
    handleVoiceRecordToggle,
    handleVoiceRecordRerecord,
    handleVoiceRecordSend,
    stopVoiceRecording,
    handleConversationChange,
    cancelVoiceComposer,
    discardVoiceClip,
    dispose,
  };
}
