const GREETINGS = [
  '叮咚～你的小可爱xxx正在敲门',
  '我是xxx，希望能和你成为朋友',
  '路过这里的xxx，想加你为好友',
  '我是xxx，可以收留我进好友列表吗',
  '你好！xxx在这边，想认识你一下',
  'Hi～我是xxx，申请加好友中',
  '你好～xxx来报到啦 xxx是我的昵称',
] as const;

/** A greeting drawn at random, with the own display name (else "我") in every place. */
export function pickFriendRequestWording(ownName: string, random: () => number = Math.random): string {
  const name = ownName.trim() || '我';
  const template = GREETINGS[Math.min(GREETINGS.length - 1, Math.floor(random() * GREETINGS.length))]!;
  return template.replaceAll('xxx', name);
}

const CODE_TEXTS: Record<number, string> = {
  10006: '操作过于频繁，请稍后再试',
  30014: '对方好友数已达上限',
  30515: '对方已将你加入黑名单',
  30516: '对方不允许任何人添加为好友',
  30525: '你已将对方加入黑名单，请先解除拉黑',
};

/** The text shown when the chat service refuses an add-friend request. */
export function localizeFriendAddError(code: number, message: string): string {
  const text = message.trim();
  if (CODE_TEXTS[code]) return CODE_TEXTS[code];
  if (text.includes('Err_SNS_FriendAdd_Friend_Allow_Type_Forbid') || text.includes('Friend_Allow_Type_Forbid')) return '操作失败：对方不允许任何人加好友';
  if (text.toLowerCase().includes('black list') || text.includes('blacklist')) return '对方已将你加入黑名单';
  if (code === 30614) return '好友申请不存在或已处理';
  return text || '添加好友失败';
}
