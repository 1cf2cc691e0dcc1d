import type { Relaying } from './relaying.js';

/** Friends, their applications, the blacklist and online status, as the cloud answers them. */
export const friendCalls = {
  async getFriendList(this: Relaying): Promise<unknown> {
    return this.relay('getFriendList', {});
  },

  async getFriendProfile(this: Relaying, options: unknown): Promise<unknown> {
    return this.relay('getFriendProfile', options);
  },

  async checkFriend(this: Relaying, options: unknown): Promise<unknown> {
    return this.relay('checkFriend', options);
  },

  async addFriend(this: Relaying, options: unknown): Promise<unknown> {
    return this.relay('addFriend', options);
  },

  async getFriendApplicationList(this: Relaying): Promise<unknown> {
    return this.relay('getFriendApplicationList', {});
  },

  async acceptFriendApplication(this: Relaying, options: unknown): Promise<unknown> {
    return this.relay('acceptFriendApplication', options);
  },

  async refuseFriendApplication(this: Relaying, options: unknown): Promise<unknown> {
    return this.relay('refuseFriendApplication', options);
  },

  async updateFriend(this: Relaying, options: unknown): Promise<unknown> {
    return this.relay('updateFriend', options);
  },

  async deleteFriend(this: Relaying, options: unknown): Promise<unknown> {
    return this.relay('deleteFriend', options);
  },

  async getBlacklist(this: Relaying): Promise<unknown> {
    return this.relay('getBlacklist', {});
  },

  async addToBlacklist(this: Relaying, options: unknown): Promise<unknown> {
    return this.relay('addToBlacklist', options);
  },

  async removeFromBlacklist(this: Relaying, options: unknown): Promise<unknown> {
    return this.relay('removeFromBlacklist', options);
  },

  async getUserStatus(this: Relaying, options: unknown): Promise<unknown> {
    return this.relay('getUserStatus', options);
  },

  async subscribeUserStatus(this: Relaying, options: unknown): Promise<unknown> {
    return this.relay('subscribeUserStatus', options);
  },

  /** Without options it ends every subscription of the user. */
  async unsubscribeUserStatus(this: Relaying, options?: unknown): Promise<unknown> {
    return this.relay('unsubscribeUserStatus', options ?? {});
  },
};
