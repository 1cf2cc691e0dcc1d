export interface MentionMember {
  userID: string;
  nick?: string;
  nameCard?: string;
}

export interface MentionOption {
  key: string;
  userId: string;
  label: string;
  subtitle: string;
  queryText: string;
  all: boolean;
}

export const MAX_MENTION_OPTIONS = 80;
const collator = new Intl.Collator('zh-Hans-CN', { sensitivity: 'base', numeric: true });

const EVERYBODY: MentionOption = { key: 'all', userId: '', label: '所有人', subtitle: '通知群内所有成员', queryText: '', all: true };

export function buildMentionOptions(members: readonly MentionMember[], query: string, ownId: string, canMentionAll: boolean): MentionOption[] {
  const q = query.trim().toLowerCase();
  const options = members
    .filter((member) => {
      const id = (member.userID ?? '').trim();
      return id !== '' && id !== ownId;
    })
    .map((member): MentionOption => {
      const userId = member.userID.trim();
      const nameCard = (member.nameCard ?? '').trim();
      const nick = (member.nick ?? '').trim();
      const label = nameCard || nick || userId;
      const subtitle = nameCard !== '' && nick !== '' && nameCard !== nick ? nick : '';
      return { key: `user:${userId}`, userId, label, subtitle, queryText: [label, subtitle, userId].join('\n').toLowerCase(), all: false };
    })
    .filter((option) => option.queryText.includes(q))
    .sort((a, b) => collator.compare(a.label, b.label) || collator.compare(a.userId, b.userId));
  const everybodyMatches = q === '' || ['@所有人', '所有人', 'all'].some((text) => text.includes(q));
  if (canMentionAll && everybodyMatches) options.unshift(EVERYBODY);
  return options.slice(0, MAX_MENTION_OPTIONS);
}

export function mentionEmptyText(searchNotice: string, query: string, canMentionAll: boolean): string {
  if (searchNotice !== '') return searchNotice;
  if (query.trim() !== '') return '没有匹配的成员';
  return canMentionAll ? '继续输入成员名称搜索，或直接选择 @所有人' : '继续输入成员名称搜索';
}

/** "@" at the node's start or after white space, then the query up to the caret. */
export function detectMentionQuery(textBeforeCaret: string): string | null {
  const match = /(?:^|\s)@([^\s@]*)$/.exec(textBeforeCaret.replace(/\u00a0/g, ' '));
  return match ? match[1]! : null;
}

/** Members of an answer with duplicate ids removed: the later record replaces the earlier in its place. */
export function dedupeMembers<T extends MentionMember>(members: readonly T[]): T[] {
  const byId = new Map<string, T>();
  for (const member of members) byId.set(member.userID, member);
  return [...byId.values()];
}
