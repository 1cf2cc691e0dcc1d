import type { CallContext, GroupCallRoom } from '../service/callContext';
import type { EngineLife } from '../service/callEngineLife';
import type { EventScope } from './callEventScope';
import { asRecord, text } from '../service/callPayloads';

export interface RingingGroupCallEndsInputs extends Pick<EventScope, 'clearSpeakingFlags'> {
  ctx: CallContext;
  life: EngineLife;
}

/** A ringing group invitation ended from outside the engine: its published room emptied, or the caller's cancel signal. */
export function createRingingGroupCallEnds({ ctx, life, clearSpeakingFlags }: RingingGroupCallEndsInputs) {
  const { deps } = ctx;
  const tones = () => deps.tones();

  // The call last seen running in each group's published room. The engine tells an invitee
  // nothing when everyone in the room has left, so a ringing invitation ends when its room does.
  // A group can hold a second call beside the published one: only the ringing call's own room counts.
  const runningRooms = new Map<string, GroupCallRoom>();

  function isRoomOf(callId: string, room: GroupCallRoom | null | undefined): boolean {
    return room != null && callId !== '' && (room.callId === callId || room.roomId === callId);
  }

  function onGroupCallRoom(groupId: string, room: GroupCallRoom | null): void {
    const before = runningRooms.get(groupId);
    if (room && (room.callId !== '' || room.roomId !== '')) runningRooms.set(groupId, room);
    else runningRooms.delete(groupId);
    const session = ctx.session;
    if (!session.visible || session.conversationType !== 'group' || session.direction !== 'incoming' || session.phase !== 'incoming' || session.groupId !== groupId) return;
    if (!isRoomOf(session.callId, before) || isRoomOf(session.callId, room)) return;
    ctx.marker('GROUP_CALL_ROOM_ENDED_WHILE_RINGING', { groupId, currentCallId: session.callId });
    tones().stopCallRingtone();
    clearSpeakingFlags();
    deps.toast.info('通话已结束');
    life.resetSession();
  }

  function handleIncomingGroupCancelSignal(message: unknown): boolean {
    const record = asRecord(message);
    const info = asRecord(record['callingInfo']);
    const session = ctx.session;
    if (info['isGroupCall'] !== true || Number(info['actionType']) !== 2) return false;
    if (!session.visible || session.conversationType !== 'group' || session.direction !== 'incoming' || session.phase !== 'incoming') return false;
    const groupId = text(record['groupID']);
    if (groupId !== '' && groupId !== session.groupId) return false;
    const callerId = text(info['callerId']);
    if (callerId !== '' && session.peerUserId !== '' && callerId !== session.peerUserId) return false;
    ctx.marker('GROUP_SIGNAL_CANCEL_FALLBACK_HIT', { groupId, callerId, content: text(info['content']), currentCallId: session.callId });
    tones().stopCallRingtone();
    clearSpeakingFlags();
    deps.toast.info('通话已取消');
    life.resetSession();
    return true;
  }

  function clear(): void {
    runningRooms.clear();
  }

  return { onGroupCallRoom, handleIncomingGroupCancelSignal, clear };
}
