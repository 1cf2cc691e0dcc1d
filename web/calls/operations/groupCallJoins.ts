import type { CallContext } from '../service/callContext';
import type { EngineLife } from '../service/callEngineLife';
import { BUSY_TEXT, CallSuperseded, engineType, kindText, type CallGuards } from './callGuards';
import { newParticipant, type CallMediaType, type JoinGroupCallRequest } from '../service/callSession';

export interface GroupCallJoinsInputs extends Pick<CallGuards, 'requireDevices' | 'startMedia'> {
  ctx: CallContext;
  life: EngineLife;
}

/** Joining a group call already running, by its call or its room; a second press joins the same call once. */
export function createGroupCallJoins({ ctx, life, requireDevices, startMedia }: GroupCallJoinsInputs) {
  const { state } = ctx;

  // The join the engine is answering: no session shows until it is, so a second press would join again.
  let joining: { callId: string; done: Promise<void> } | null = null;

  async function joinExistingGroupCall(request: JoinGroupCallRequest): Promise<void> {
    const groupId = String(request?.groupId ?? '').trim();
    const callId = String(request?.callId ?? '').trim();
    const roomId = String(request?.roomId ?? '').trim();
    if (groupId === '') throw new Error('缺少群ID，无法加入通话');
    if (callId === '' && roomId === '') throw new Error('缺少通话标识，无法加入群通话');
    const media: CallMediaType = request.mediaType === 'video' ? 'video' : 'audio';
    const current = ctx.session;
    const requested = callId || roomId;
    // The running call's own join button: the user is in it already.
    if (current.visible && current.phase !== 'incoming' && [current.callId, state.outgoingEngineCallId].includes(requested)) return;
    if (current.visible && current.callId !== requested) throw new Error(BUSY_TEXT);
    if (joining) {
      if (joining.callId === requested) return joining.done;
      throw new Error(BUSY_TEXT);
    }
    const done = enterGroupCall(groupId, callId, roomId, media);
    joining = { callId: requested, done };
    try {
      await done;
    } finally {
      if (joining?.done === done) joining = null;
    }
  }

  async function enterGroupCall(groupId: string, callId: string, roomId: string, media: CallMediaType): Promise<void> {
    await life.ensureEngine();
    requireDevices(media, `未检测到可用麦克风设备，无法加入群${kindText(media)}通话`, '未检测到可用摄像头设备，无法加入群视频通话');
    ctx.marker('JOIN_EXISTING_GROUP_CALL_INVOKED', { callId, roomId, groupId, mediaType: media });
    if (callId !== '') await ctx.invoke('join', { callId });
    else await ctx.invoke('joinInGroupCall', { groupID: groupId, roomID: Number(roomId), strRoomID: roomId, type: engineType(media) });
    const id = callId || roomId;
    state.engineCallId = id;
    const me = ctx.localUserId();
    state.localCameraDesired = media === 'video';
    ctx.replace({
      ...ctx.session,
      visible: true,
      phase: 'connected',
      direction: 'incoming',
      callType: media,
      attentionId: `call::${id}`,
      callId: id,
      conversationType: 'group',
      groupId,
      peerUserId: '',
      remoteUserId: '',
      participantUserIds: [],
      participants: me === '' ? [] : [newParticipant(me, { accepted: true, joined: true, audioEnabled: true, videoEnabled: media === 'video' })],
      statusText: '群通话中',
      localMicEnabled: false,
      localCameraEnabled: false,
      remoteAudioEnabled: false,
      remoteVideoEnabled: false,
    });
    await startMedia(media, id).catch((error) => {
      if (!(error instanceof CallSuperseded)) throw error;
    });
  }

  return { joinExistingGroupCall };
}
