import { CALL_ROOM_ATTRIBUTE, decodeSignal, encodeCallRoom, SIGNAL_ACTION, type CallSignal } from './call-signals.js';
import type { CloudHost } from './host.js';

interface Room {
  callId: string;
  roomId: number;
  callType: number;
  /** Members in the room, in the order they came in. */
  members: string[];
}

/**
 * The rooms of running group calls, read from the call signals that pass through a group's
 * conversation. Each group's running call is published to its members as a group attribute,
 * so a member who refused or came later can see it and join. Rooms live only as long as the
 * process: nobody is in a call after a restart.
 */
export class CallRooms {
  private readonly rooms = new Map<string, Room>();

  constructor(private readonly host: CloudHost) {}

  /** The attribute of a group's running call, or nothing when none runs. */
  attributesOf(groupID: string): Record<string, string> {
    const room = this.rooms.get(groupID);
    return room ? { [CALL_ROOM_ATTRIBUTE]: encodeCallRoom({ ...room, userIDList: [...room.members] }) } : {};
  }

  /** A message `from` sent to a group; the cloud has already checked that `from` is a member. */
  observe(from: string, groupID: string, payloadData: unknown): void {
    const signal = decodeSignal(payloadData);
    if (!signal) return;
    const room = this.rooms.get(groupID);
    if (isInvitation(signal)) {
      if (!room) this.publish(groupID, { callId: signal.inviteId, roomId: signal.roomId, callType: signal.callType, members: [from] });
      return;
    }
    if (!room || room.callId !== signal.inviteId) return;
    if (signal.command === 'accept' || signal.command === 'enter') {
      if (!room.members.includes(from)) this.publish(groupID, { ...room, members: [...room.members, from] });
    } else if (signal.command === 'leave' || signal.command === 'hangup' || signal.action === SIGNAL_ACTION.cancel) {
      this.leave(groupID, room, from);
    }
  }

  /** A user whose connection ended is in no call any more. */
  leaveAll(userID: string): void {
    for (const [groupID, room] of [...this.rooms]) this.leave(groupID, room, userID);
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

function isInvitation(signal: CallSignal): boolean {
  return signal.action === SIGNAL_ACTION.invite && (signal.command === 'audioCall' || signal.command === 'videoCall');
}
