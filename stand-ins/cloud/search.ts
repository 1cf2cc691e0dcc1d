import { CloudError } from './errors.js';
import type { CloudHost } from './host.js';
import type { MessageView } from './message-views.js';

export const SEARCH_CODES = { notEnabled: 60020, overLimit: 60018 } as const;
/** How the cloud answers searches: as a cloud with search, without it, or one refusing for load. */
export type SearchMode = 'enabled' | 'disabled' | 'over-limit';

export interface SearchPaging {
  count: number;
  cursor: string;
}

interface SearchPage<T> {
  searchResultList: T[];
  totalCount: number;
  cursor: string;
}

function matches(keyword: string, ...texts: string[]): boolean {
  const wanted = keyword.toLowerCase();
  return texts.some((text) => text.toLowerCase().includes(wanted));
}

function pageOf<T>(all: T[], paging: SearchPaging): SearchPage<T> {
  const offset = Math.max(0, Number.parseInt(paging.cursor, 10) || 0);
  const count = Math.min(100, Math.max(1, paging.count || 20));
  const list = all.slice(offset, offset + count);
  const next = offset + list.length;
  return { searchResultList: list, totalCount: all.length, cursor: next < all.length ? String(next) : '' };
}

function searchableText(message: MessageView): string {
  if (message.isRevoked) return '';
  const payload = message.payload;
  const text = message.type === 'TIMTextElem' ? payload['text'] : message.type === 'TIMFileElem' ? payload['fileName'] : payload['description'];
  return typeof text === 'string' ? text : '';
}

/** Cloud search of users, joined groups, group members and message history; one keyword, "or" match. */
export class CloudSearch {
  mode: SearchMode = 'enabled';

  constructor(private readonly host: CloudHost) {}

  users(keyword: string, paging: SearchPaging): SearchPage<Record<string, unknown>> {
    this.requireAvailable('user');
    const hits = this.host.state.accounts
      .map((account) => account.profile)
      .filter((profile) => matches(keyword, profile.userID, profile.nick))
      .map((profile) => ({
        userID: profile.userID,
        nick: profile.nick,
        avatar: profile.avatar,
        gender: profile.gender,
        birthday: profile.birthday ?? 0,
        selfSignature: profile.selfSignature,
      }));
    return pageOf(hits, paging);
  }

  groups(viewer: string, keyword: string, paging: SearchPaging): SearchPage<Record<string, unknown>> {
    this.requireAvailable('group');
    const hits = this.host.state.groups
      .filter((group) => group.members.some((member) => member.userID === viewer) && matches(keyword, group.groupID, group.name))
      .map((group) => ({
        groupID: group.groupID,
        name: group.name,
        avatar: group.avatar,
        type: group.type,
        memberCount: group.members.length,
        introduction: group.introduction ?? '',
        ownerID: group.ownerID,
      }));
    return pageOf(hits, paging);
  }

  members(viewer: string, keyword: string, groupIDs: string[], paging: SearchPaging): SearchPage<Record<string, unknown>> {
    this.requireAvailable('member');
    const entries = this.host.state.groups
      .filter((group) => groupIDs.includes(group.groupID) && group.members.some((member) => member.userID === viewer))
      .map((group) => ({
        groupInfo: { groupID: group.groupID },
        memberList: group.members
          .map((member) => ({ member, profile: this.host.account(member.userID)?.profile }))
          .filter(({ member, profile }) => matches(keyword, member.userID, member.nameCard, profile?.nick ?? ''))
          .map(({ member, profile }) => ({
            userID: member.userID,
            nick: profile?.nick ?? '',
            avatar: profile?.avatar ?? '',
            nameCard: member.nameCard,
            role: member.role,
          })),
      }))
      .filter((entry) => entry.memberList.length > 0);
    const page = pageOf(entries, paging);
    return { ...page, totalCount: entries.reduce((sum, entry) => sum + entry.memberList.length, 0) };
  }

  /**
   * Across all conversations a conversation with several hits comes back by its count only; within
   * one conversation the hit messages are paged.
   */
  messages(viewer: string, keyword: string, conversationID: string, paging: SearchPaging): SearchPage<Record<string, unknown>> {
    this.requireAvailable('message');
    const conversations = this.host
      .visibleMessagesOf(viewer)
      .filter((entry) => conversationID === '' || entry.conversationID === conversationID)
      .map((entry) => ({ conversationID: entry.conversationID, hits: entry.messages.filter((message) => matches(keyword, searchableText(message)) && searchableText(message) !== '') }))
      .filter((entry) => entry.hits.length > 0);
    if (conversationID !== '') {
      const hits = conversations[0]?.hits ?? [];
      const page = pageOf(hits, paging);
      return { ...page, searchResultList: hits.length > 0 ? [{ conversationID, messageCount: hits.length, messageList: page.searchResultList }] : [] };
    }
    const all = conversations.map((entry) => ({
      conversationID: entry.conversationID,
      messageCount: entry.hits.length,
      messageList: entry.hits.length === 1 ? entry.hits : [],
    }));
    const page = pageOf(all, paging);
    return { ...page, totalCount: conversations.reduce((sum, entry) => sum + entry.hits.length, 0) };
  }

  private requireAvailable(kind: string): void {
    if (this.mode === 'disabled') throw new CloudError(SEARCH_CODES.notEnabled, `cloud search of ${kind}s is not enabled`);
    if (this.mode === 'over-limit') throw new CloudError(SEARCH_CODES.overLimit, 'too many search requests');
  }
}
