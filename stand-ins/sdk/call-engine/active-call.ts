import type { MediaState } from '../../cloud/call-signals.js';
import type { CallSound } from './call-sound.js';
import type { PeerLinks } from './peer-links.js';

export interface ActiveCall {
  callId: string;
  roomId: number;
  groupId: string;
  inviter: string;
  callType: number;
  role: 'caller' | 'callee';
  status: 'waiting' | 'connected';
  /** Invitees that have not answered yet. */
  pending: Set<string>;
  /** Other users in the call's room. */
  members: Set<string>;
  /**
   * Who may signal a one-to-one call: its inviter and its invitees. A group call's signals come
   * through the group's conversation, whose members the cloud vouches for.
   */
  parties: ReadonlySet<string>;
  known: Map<string, MediaState>;
  timers: ReturnType<typeof setTimeout>[];
  startedAt: number;
  links: PeerLinks | null;
  sound: CallSound | null;
}
