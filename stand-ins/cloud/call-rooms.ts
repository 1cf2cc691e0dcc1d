import { CALL_ROOM_ATTRIBUTE, decodeSignal, encodeCallRoom, encodeSignal, SIGNAL_ACTION, type CallSignal } from './call-signals.js';
import type { CloudHost } from './host.js';

interface Room {
  callId: string;
  roomId: number;
  callType: number;
  inviter: string;
  /** Members in the room, in the order they came in. */
  members: string[];
}

/** A one-to-one call from its invitation until either side ends it. */
interface PairCall {
  callId: string;
  roomId: number;
  callType: number;
  caller: string;
  callee: string;
  /** When the callee answered, in seconds; null while it rings. */
  answeredAt: number | null;
}

/** Sends a call signal in the name of `from`: to a user (C2C) or into a group's conversation. */
export type SignalSender = (from: string, conversationType: 'C2C' | 'GROUP', to: string, data: string, stored: boolean) => void;

/**
 * The calls running through the cloud, read from the call signals that pass through its
 * conversations. Each group's running call is published to its members as a group attribute,
 * so a member who refused or came later can see it and join. When a member's connection ends
 * in the middle of a call, the others are told as if the member had hung up, as the media
 * service tells a room about a member it lost. Calls live only as long as the process: nobody
 * is in a call after a restart.
 */
export class CallRooms {
  private readonly rooms = new Map<string, Room>();
  private readonly pairs = new Map<string, PairCall>();

  constructor(
    private readonly host: CloudHost,
    private readonly sendSignal: SignalSender,
  ) {}

  /** The attribute of a group's running call, or nothing when none runs. */
  attributesOf(groupID: string): Record<string, string> {
    const room = this.rooms.get(groupID);
    return room ? { [CALL_ROOM_ATTRIBUTE]: encodeCallRoom({ ...room, userIDList: [...room.members] }) } : {};
  }

  /** A custom message `from` sent to a user or a group; the cloud has already checked the sender. */
  observe(from: string, conversationType: 'C2C' | 'GROUP', to: string, payloadData: unknown): void {
    const signal = decodeSignal(payloadData);
    if (!signal) return;
    if (conversationType === 'GROUP') this.observeGroup(from, to, signal);
    else this.observePair(from, to, signal);
  }

  /** A user whose connection ended is in no call any more; the others in each call are told. */
  leaveAll(userID: string): void {
    for (const pair of [...this.pairs.values()]) {
      if (pair.caller === userID || pair.callee === userID) this.dropOutOfPair(pair, userID);
    }
    for (const [groupID, room] of [...this.rooms]) {
      if (room.members.includes(userID)) this.dropOutOfRoom(groupID, room, userID);
    }
  }

  private observeGroup(from: string, groupID: string, signal: CallSignal): void {
    const room = this.rooms.get(groupID);
    if (isInvitation(signal)) {
      if (!room) this.publish(groupID, { callId: signal.inviteId, roomId: signal.roomId, callType: signal.callType, inviter: from, members: [from] });
      return;
    }
    if (!room || room.callId !== signal.inviteId) return;
    if (signal.command === 'accept' || signal.command === 'enter') {
      if (!room.members.includes(from)) this.publish(groupID, { ...room, members: [...room.members, from] });
    } else if (signal.command === 'leave' || signal.command === 'hangup' || signal.action === SIGNAL_ACTION.cancel) {
      this.leave(groupID, room, from);
    }
  }

  private observePair(from: string, to: string, signal: CallSignal): void {
    const pair = this.pairs.get(signal.inviteId);
    if (isInvitation(signal)) {
      if (!pair) this.pairs.set(signal.inviteId, { callId: signal.inviteId, roomId: signal.roomId, callType: signal.callType, caller: from, callee: to, answeredAt: null });
      return;
    }
    if (!pair || (from !== pair.caller && from !== pair.callee)) return;
    if (signal.command === 'accept') {
      if (from === pair.callee && pair.answeredAt === null) pair.answeredAt = this.host.nowSeconds();
    } else if (signal.command === 'hangup' || isAnswer(signal)) {
      this.pairs.delete(pair.callId);
    }
  }

  /** The other side hears the call end: a hang-up once answered, else the caller's cancel. */
  private dropOutOfPair(pair: PairCall, userID: string): void {
    this.pairs.delete(pair.callId);
    const other = userID === pair.caller ? pair.callee : pair.caller;
    const base = { inviteId: pair.callId, inviter: pair.caller, groupId: '', roomId: pair.roomId, callType: pair.callType };
    if (pair.answeredAt !== null) {
      const seconds = Math.max(1, this.host.nowSeconds() - pair.answeredAt);
      this.sendSignal(userID, 'C2C', other, encodeSignal({ ...base, action: SIGNAL_ACTION.invite, command: 'hangup', invitees: [], callEndSeconds: seconds }), true);
    } else if (userID === pair.caller) {
      this.sendSignal(userID, 'C2C', other, encodeSignal({ ...base, action: SIGNAL_ACTION.cancel, command: callCommand(pair.callType), invitees: [other] }), true);
    }
    // A callee gone while it rang: the caller's invitation runs out on its own.
  }

  /** The others see the member leave; invitees still ringing for a caller left alone hear a cancel. */
  private dropOutOfRoom(groupID: string, room: Room, userID: string): void {
    const base = { inviteId: room.callId, inviter: room.inviter, groupId: groupID, roomId: room.roomId, callType: room.callType };
    const alone = room.members.length === 1;
    const signal: CallSignal =
      alone && userID === room.inviter
        ? { ...base, action: SIGNAL_ACTION.cancel, command: callCommand(room.callType), invitees: [] }
        : { ...base, action: SIGNAL_ACTION.accept, command: 'leave', invitees: [] };
    this.leave(groupID, room, userID);
    this.sendSignal(userID, 'GROUP', groupID, encodeSignal(signal), false);
  }

  private leave(groupID: string, room: Room, userID: string): void {
    if (!room.members.includes(userID)) return;
    const members = room.members.filter((member) => member !== userID);
    this.publish(groupID, members.length > 0 ? { ...room, members } : null);
  }

  private publish(groupID: string, room: Room | null): void {
    if (room) this.rooms.set(groupID, room);
    else this.rooms.delete(groupID);
    const group = this.host.group(groupID);
    if (!group) return;
    const groupAttributes = { ...group.attributes, ...this.attributesOf(groupID) };
    for (const member of group.members) this.host.deliver(member.userID, { name: 'groupAttributesUpdated', data: { groupID, groupAttributes } });
  }
}

function callCommand(callType: number): 'audioCall' | 'videoCall' {
  return callType === 2 ? 'videoCall' : 'audioCall';
}

function isInvitation(signal: CallSignal): boolean {
  return signal.action === SIGNAL_ACTION.invite && (signal.command === 'audioCall' || signal.command === 'videoCall');
}

/** A cancel, refusal (busy included) or time-out: the invitation is over. */
function isAnswer(signal: CallSignal): boolean {
  const ends: number[] = [SIGNAL_ACTION.cancel, SIGNAL_ACTION.reject, SIGNAL_ACTION.timeout];
  return (signal.command === 'audioCall' || signal.command === 'videoCall') && ends.includes(signal.action);
}
