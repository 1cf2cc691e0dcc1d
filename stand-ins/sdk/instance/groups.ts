import { isRecord } from '../messages.js';
import type { Relaying } from './relaying.js';

export interface GroupCore extends Relaying {
  guard(method: string): Promise<void>;
}

/** Groups, their members, applications and attributes. */
export const groupCalls = {
  async createGroup(this: GroupCore, options: unknown): Promise<unknown> {
    return this.relay('createGroup', options);
  },

  async getGroupList(this: GroupCore): Promise<unknown> {
    return this.relay('getGroupList', {});
  },

  async getGroupProfile(this: GroupCore, options: unknown): Promise<unknown> {
    return this.relay('getGroupProfile', options);
  },

  async searchGroupByID(this: GroupCore, groupID: unknown): Promise<unknown> {
    return this.relay('searchGroupByID', { groupID });
  },

  async joinGroup(this: GroupCore, options: unknown): Promise<unknown> {
    return this.relay('joinGroup', options);
  },

  async quitGroup(this: GroupCore, groupID: unknown): Promise<unknown> {
    return this.relay('quitGroup', { groupID });
  },

  async dismissGroup(this: GroupCore, groupID: unknown): Promise<unknown> {
    return this.relay('dismissGroup', { groupID });
  },

  async updateGroupProfile(this: GroupCore, options: unknown): Promise<unknown> {
    return this.relay('updateGroupProfile', options);
  },

  async addGroupMember(this: GroupCore, options: unknown): Promise<unknown> {
    return this.relay('addGroupMember', options);
  },

  async deleteGroupMember(this: GroupCore, options: unknown): Promise<unknown> {
    return this.relay('deleteGroupMember', options);
  },

  async changeGroupOwner(this: GroupCore, options: unknown): Promise<unknown> {
    return this.relay('changeGroupOwner', options);
  },

  async setGroupMemberMuteTime(this: GroupCore, options: unknown): Promise<unknown> {
    return this.relay('setGroupMemberMuteTime', options);
  },

  async setGroupMemberRole(this: GroupCore, options: unknown): Promise<unknown> {
    return this.relay('setGroupMemberRole', options);
  },

  /** Like the vendor SDK, an empty name card is refused here as a parameter error. */
  async setGroupMemberNameCard(this: GroupCore, options: unknown): Promise<unknown> {
    const nameCard = isRecord(options) ? options['nameCard'] : undefined;
    if (typeof nameCard !== 'string' || nameCard === '') {
      await this.guard('setGroupMemberNameCard');
      throw { code: 2000, message: 'setGroupMemberNameCard: nameCard must be a non-empty string' };
    }
    return this.relay('setGroupMemberNameCard', options);
  },

  async getGroupMemberList(this: GroupCore, options: unknown): Promise<unknown> {
    return this.relay('getGroupMemberList', options);
  },

  async getGroupMemberProfile(this: GroupCore, options: unknown): Promise<unknown> {
    return this.relay('getGroupMemberProfile', options);
  },

  async getGroupApplicationList(this: GroupCore): Promise<unknown> {
    return this.relay('getGroupApplicationList', {});
  },

  async handleGroupApplication(this: GroupCore, options: unknown): Promise<unknown> {
    return this.relay('handleGroupApplication', options);
  },

  async getGroupAttributes(this: GroupCore, options: unknown): Promise<unknown> {
    return this.relay('getGroupAttributes', options);
  },
};
