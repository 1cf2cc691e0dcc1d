import type { CloudMethod } from '../../cloud/methods.js';
import { toErrorRecord } from '../link.js';
import type { SdkMessage } from '../messages.js';
import type { Relaying } from './relaying.js';

export interface SearchCore extends Relaying {
  remember(records: unknown[]): SdkMessage[];
}

/**
 * The vendor SDK names two cloud-search refusals by word instead of number: "not enabled" for
 * every search, "too frequent" for all but the message search.
 */
const SEARCH_CODE_NAMES: Record<number, string> = { 60020: 'SearchUnable', 60018: 'SearchOverLimit' };

async function relaySearch(core: Relaying, method: CloudMethod, options: unknown, namesOverLimit: boolean): Promise<unknown> {
  try {
    return await core.relay(method, options);
  } catch (error) {
    const record = toErrorRecord(error);
    const name = SEARCH_CODE_NAMES[record.code];
    if (name === 'SearchUnable' || (name === 'SearchOverLimit' && namesOverLimit)) throw { code: name, message: record.message };
    throw record;
  }
}

/** The cloud search of users, groups, group members and messages. */
export const searchCalls = {
  async searchCloudUsers(this: SearchCore, options: unknown): Promise<unknown> {
    return relaySearch(this, 'searchCloudUsers', options, true);
  },

  async searchCloudGroups(this: SearchCore, options: unknown): Promise<unknown> {
    return relaySearch(this, 'searchCloudGroups', options, true);
  },

  async searchCloudGroupMembers(this: SearchCore, options: unknown): Promise<unknown> {
    return relaySearch(this, 'searchCloudGroupMembers', options, true);
  },

  async searchCloudMessages(this: SearchCore, options: unknown): Promise<unknown> {
    const answer = (await relaySearch(this, 'searchCloudMessages', options, false)) as { data: { searchResultList: { messageList: unknown[] }[] } };
    for (const entry of answer.data.searchResultList) entry.messageList = this.remember(entry.messageList);
    return answer;
  },
};
