// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { signIn, startTestServer, type TestServer } from '../../stand-ins/server/test-support';
import type { ChatMessage } from './messages/chat-message';
import type { GroupEntry } from './contacts/contact-records';
import type { ImService } from './imService';
import { serviceOverServerCloud } from '../test-support/serverCloudService';

let server: TestServer | null = null;
const services: ImService[] = [];

afterEach(async () => {
  for (const service of services.splice(0)) await service.logout();
  await server?.dispose();
  server = null;
});

interface Client {
  service: ImService;
  userID: string;
  received: ChatMessage[];
  updated: ChatMessage[];
  groups: GroupEntry[][];
}

async function client(username: string, password: string): Promise<Client> {
  const running = server!;
  const service = await serviceOverServerCloud(running);
  services.push(service);
  const seen: Client = { service, userID: '', received: [], updated: [], groups: [] };
  service.setOnMessageReceivedCallback((messages) => seen.received.push(...messages));
  service.setOnMessageUpdatedCallback((messages) => seen.updated.push(...messages));
  service.setOnGroupListUpdatedCallback((groups) => seen.groups.push(groups));
  const credentials = await signIn(running, username, password);
  expect(await service.login(credentials['im_user_id'], credentials['user_sig'])).toBe(true);
  seen.userID = String(credentials['im_user_id']);
  return seen;
}

describe('a group of three over the stand-in server', { timeout: 30_000 }, () => {
  it('sees messages, a recall, an edit and a member removal on every client', async () => {
    server = await startTestServer();
    const alice = await client('alice', 'Alice#2025');
    const bob = await client('bob', 'Bob#2025');
    const carol = await client('carol', 'Carol#2025');
    const everyone = [alice, bob, carol];

    const groupID = await alice.service.createGroup({ groupType: 'Work', groupName: '三人组', memberUserIDs: [bob.userID, carol.userID] });
    await vi.waitFor(() => {
      for (const member of [bob, carol]) expect(member.groups.at(-1)?.map((group) => group.groupID)).toContain(groupID);
    });
    const conversationID = `GROUP${groupID}`;
    const toGroup = { conversationID, kind: 'group' as const };

    const hello = await alice.service.sendTextMessage({ ...toGroup, text: '大家好' });
    const typo = await bob.service.sendTextMessage({ ...toGroup, text: '明天见面吧？' });
    const slip = await carol.service.sendTextMessage({ ...toGroup, text: '发错了' });
    const texts = (member: Client) => member.received.filter((message) => message.conversationID === conversationID && message.type === 'TIMTextElem').map((message) => message.text);
    await vi.waitFor(() => {
      expect(texts(alice)).toEqual(['明天见面吧？', '发错了']);
      expect(texts(bob)).toEqual(['大家好', '发错了']);
      expect(texts(carol)).toEqual(['大家好', '明天见面吧？']);
    });

    expect(await carol.service.revokeChatMessage(slip)).toBeNull();
    await bob.service.modifyTextMessage(typo, '后天见面吧');
    const update = (member: Client, messageID: string) => member.updated.filter((message) => message.messageID === messageID).at(-1);
    await vi.waitFor(() => {
      for (const member of [alice, bob]) expect(update(member, slip.messageID)?.isRevoked).toBe(true);
      for (const member of [alice, carol]) expect(update(member, typo.messageID)?.text).toBe('后天见面吧');
    });
    for (const member of everyone) {
      const history = (await member.service.getMessageList(conversationID)).list.filter((message) => message.type === 'TIMTextElem');
      expect(history.map((message) => [message.messageID, message.isRevoked, message.text])).toEqual([
        [hello.messageID, false, '大家好'],
        [typo.messageID, false, '后天见面吧'],
        [slip.messageID, true, expect.any(String)],
      ]);
    }

    await alice.service.deleteGroupMembers(groupID, [carol.userID]);
    await vi.waitFor(() => {
      for (const member of everyone) {
        const tip = member.received.filter((message) => message.conversationID === conversationID && message.type === 'TIMGroupTipElem').at(-1);
        // The tip names both by the nicknames it carries, as the vendor cloud's does.
        expect(tip?.previewText).toBe('Alice将Carol踢出群组');
      }
      expect(carol.groups.at(-1)?.map((group) => group.groupID)).not.toContain(groupID);
    });
    expect((await alice.service.getGroupProfile(groupID))?.memberCount).toBe(2);
    expect((await carol.service.getGroupList()).map((group) => group.groupID)).not.toContain(groupID);
    await expect(carol.service.sendTextMessage({ ...toGroup, text: '还在吗' })).rejects.toThrow('当前操作无权限');
  });
});
