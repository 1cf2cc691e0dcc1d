import type { CloudHost } from './host.js';

export const STATUS_ONLINE = 1;
export const STATUS_OFFLINE = 2;
const NO_SUCH_USER = 70107;

export interface UserStatusView {
  userID: string;
  statusType: number;
  customStatus: string;
}

/** Online status and its subscriptions; the subscriptions last as long as the process. */
export class Presence {
  private readonly subscribers = new Map<string, Set<string>>();

  constructor(private readonly host: CloudHost) {}

  statuses(userIDs: string[]): { successUserList: UserStatusView[]; failureUserList: { userID: string; code: number; message: string }[] } {
    const known = userIDs.filter((id) => this.host.account(id));
    return {
      successUserList: known.map((userID) => this.statusOf(userID)),
      failureUserList: userIDs.filter((id) => !known.includes(id)).map((userID) => ({ userID, code: NO_SUCH_USER, message: 'no such user' })),
    };
  }

  subscribe(viewer: string, userIDs: string[]): { failureUserList: { userID: string; code: number; message: string }[] } {
    const answer = this.statuses(userIDs);
    for (const { userID } of answer.successUserList) {
      const set = this.subscribers.get(userID) ?? new Set<string>();
      set.add(viewer);
      this.subscribers.set(userID, set);
    }
    return { failureUserList: answer.failureUserList };
  }

  /** Ends the named subscriptions, or all of the viewer's when none are named. */
  unsubscribe(viewer: string, userIDs: string[] | null): void {
    for (const [target, set] of this.subscribers) if (userIDs === null || userIDs.includes(target)) set.delete(viewer);
  }

  /** Tells the subscribers of a user that the user came online or went offline. */
  announce(userID: string): void {
    for (const subscriber of this.subscribers.get(userID) ?? []) {
      this.host.deliver(subscriber, { name: 'userStatusUpdated', data: [this.statusOf(userID)] });
    }
  }

  private statusOf(userID: string): UserStatusView {
    return { userID, statusType: this.host.isOnline(userID) ? STATUS_ONLINE : STATUS_OFFLINE, customStatus: '' };
  }
}
