import { normalizeChatMessage } from '../web/chat-service/messages/chat-message';
import { normalizeConversation, normalizeConversationList, pushedConversationNormaliser } from '../web/chat-service/conversations/conversations';

// Normalising 10,000 raw messages and building previews for 5,000 conversations, printed as
// operations per second; and a pushed list of 200 conversations with one new message each time,
// read whole against read by the pushed lists' normaliser. Run with `npm run bench:chat -w web` (or `make bench`).

const reader = { loginUserId: 'me' };
const kinds = [
  (i: number) => ({ type: 'TIMTextElem', payload: { text: `message ${i} https://example.com/${i}` } }),
  () => ({ type: 'TIMImageElem', payload: { imageInfoArray: [{ type: 1, url: 'a' }, { type: 2, url: 'b' }, { type: 3, url: 'c' }] } }),
  () => ({ type: 'TIMCustomElem', payload: { data: JSON.stringify({ type: 'vk_sticker', ver: 1, data: { source: 'store', packId: 1, assetId: 2 } }) } }),
  () => ({ type: 'TIMGroupTipElem', messageForShow: '群提示', payload: { operationType: 1, userIDList: ['a', 'b'] } }),
  () => ({ type: 'TIMLocationElem', payload: { description: 'A\nB', latitude: 1, longitude: 2 } }),
];

function rawMessage(i: number): Record<string, unknown> {
  return { ID: `m${i}`, conversationID: i % 2 ? `C2Cu${i % 300}` : `GROUPg${i % 50}`, from: i % 3 ? 'peer' : 'me', time: 1_700_000_000 + i, sequence: i, ...kinds[i % kinds.length]!(i) };
}

function measure(label: string, count: number, run: (i: number) => unknown): void {
  for (let i = 0; i < Math.min(count, 500); i += 1) run(i);
  const start = performance.now();
  for (let i = 0; i < count; i += 1) run(i);
  const ms = performance.now() - start;
  console.log(`${label}: ${count} in ${ms.toFixed(1)} ms, ${Math.round((count / ms) * 1000).toLocaleString('en')} ops/s`);
}

const messages = Array.from({ length: 10_000 }, (_, i) => rawMessage(i));
const conversations = Array.from({ length: 5_000 }, (_, i) => ({
  conversationID: i % 2 ? `C2Cu${i}` : `GROUPg${i}`,
  unreadCount: i % 7,
  userProfile: { nick: `user ${i}` },
  lastMessage: rawMessage(i),
}));

measure('normalise raw messages', messages.length, (i) => normalizeChatMessage(messages[i], reader));
measure('conversation previews', conversations.length, (i) => normalizeConversation(conversations[i], reader));

// Each push moves one conversation to the top with a new last message, as a text's arrival does.
const pushed = conversations.slice(0, 200);
const pushes = Array.from({ length: 1_000 }, (_, i) => {
  const changed = { ...pushed[i % pushed.length]!, lastMessage: rawMessage(10_000 + i) };
  return [changed, ...pushed.filter((_, index) => index !== i % pushed.length)];
});
const normalizePushed = pushedConversationNormaliser();
measure('pushed lists of 200, read whole', pushes.length, (i) => normalizeConversationList(pushes[i], reader));
measure('pushed lists of 200, changed rows only', pushes.length, (i) => normalizePushed(pushes[i], reader, 'me'));
