import type { CloudMethod } from '../../cloud/methods.js';
import type { Author } from '../messages.js';
import { vendorProfile, vendorProfiles } from '../profile-record.js';
import { ok } from './relaying.js';

/** What the profile calls need of the instance: the signed-in author, kept up to date. */
export interface ProfileCore {
  author: Author | null;
  guard(method: string): Promise<void>;
  call(method: CloudMethod, params: unknown): Promise<unknown>;
}

/** The signed-in user's profile and other users' profiles. */
export const profileCalls = {
  async getMyProfile(this: ProfileCore): Promise<unknown> {
    await this.guard('getMyProfile');
    return ok(vendorProfile(await this.call('getMyProfile', {})));
  },

  async getUserProfile(this: ProfileCore, options: unknown): Promise<unknown> {
    await this.guard('getUserProfile');
    return ok(vendorProfiles(await this.call('getUserProfile', options)));
  },

  async updateMyProfile(this: ProfileCore, options: unknown): Promise<unknown> {
    await this.guard('updateMyProfile');
    const profile = (await this.call('updateMyProfile', options)) as Author;
    if (this.author) this.author = { ...this.author, nick: profile.nick, avatar: profile.avatar };
    return ok(vendorProfile(profile));
  },
};
