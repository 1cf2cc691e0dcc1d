// A peer's burst into the signed-in user's conversations, end to end: the peer drives the stand-in
// SDK against the stand-in cloud, the main window's controller runs over a real chat service.
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { ChatCloud } from '../../../stand-ins/cloud/cloud';
import { inProcessLinks } from '../../../stand-ins/sdk/link';
import { createStandInSdk } from '../../../stand-ins/sdk/module';
import { seededCloud } from '../../../stand-ins/sdk/test-fixtures';
import type { ChatMessage } from '../../chat-service';
import { ImService } from '../../chat-service/imService';
import type { ChatSdkModule } from '../../chat-service/sdk/sdk-types';
import { homeKit, type fakeIm } from '../../test-support/homeKit';
import standInFriendPlugin from '../../../stand-ins/sdk/friend-plugin';

type Kit = ReturnType<typeof homeKit>;
type Tim = Record<string, (...args: unknown[]) => Promise<{ data: { message: unknown } }> & unknown>;

let cloud: ChatCloud | null = null;
let kit: Kit | null = null;
const services: ImService[] = [];

afterEach(async () => {
  kit?.dispose();
  kit = null;
  for (const service of services.splice(0)) await service.logout();
  cloud = null;
});

async function signedIn(userID: string) {
  const { sdk } = createStandInSdk({ links: inProcessLinks(cloud!) });
  const service = new ImService({
    adapter: { loadSdk: async () => sdk as unknown as ChatSdkModule, loadSdkPlugins: async () => [standInFriendPlugin], loadUploadPlugin: async () => null, loadCallEngine: async () => null },
    readAppId: () => 1400000001,
    warn: () => undefined,
  });
  services.push(service);
  expect(await service.login(userID, cloud!.issueUserSig(userID))).toBe(true);
  return { service, userID };
}

/** Bob's main window over his chat service, with the sizes of the received batches kept. */
async function bobsWindow() {
  const bob = await signedIn('bob');
  kit = homeKit({ im: { im: bob.service } as unknown as ReturnType<typeof fakeIm> });
  const batches: number[] = [];
  const receive = kit.events.handleMessagesReceived;
  bob.service.setOnMessageReceivedCallback((messages: ChatMessage[]) => {
    batches.push(messages.length);
    receive(messages);
  });
  bob.service.setOnMessageUpdatedCallback(kit.events.handleMessagesUpdated);
  bob.service.setOnConversationsChangedCallback(kit.lists.handleConversationsChanged);
  bob.service.setOnTotalUnreadChangedCallback(kit.lists.setTotalUnreadCount);
  return { ...bob, kit, batches };
}

function peerOf(service: ImService, to: string) {
  const tim = service.tim as unknown as Tim;
  return {
    async send(text: string): Promise<Record<string, unknown>> {
      return this.sendTo('C2C', text);
    },
    async sendTo(conversationType: 'C2C' | 'GROUP', text: string): Promise<Record<string, unknown>> {
      const created = tim['createTextMessage']!({ to, conversationType, payload: { text } });
      return (await tim['sendMessage']!(created)).data.message as Record<string, unknown>;
    },
    revoke: (message: Record<string, unknown>) => tim['revokeMessage']!(message),
    edit: (message: Record<string, unknown>, text: string) => tim['modifyMessage']!({ ...message, payload: { text } }),
  };
}

const texts = (messages: readonly ChatMessage[]) => messages.map((message) => message.text);
const rowOf = (current: Kit, id: string) => current.state.conversationRows.find((row) => row.id === id);

describe('a peer burst into the main window', { timeout: 60_000 }, () => {
  it('shows every text of the open conversation once and in order, in a few batches, with a recall and an edit inside the burst', async () => {
    cloud = seededCloud();
    const alice = await signedIn('alice');
    const bob = await bobsWindow();
    const open = `C2C${alice.userID}`;
    await bob.kit.cache.openConversation(open);
    await vi.waitFor(() => expect(bob.kit.state.loadingMessages).toBe(false));
    const before = bob.kit.state.currentMessages.length;

    const peer = peerOf(alice.service, bob.userID);
    const sent: Record<string, unknown>[] = [];
    for (let n = 1; n <= 40; n += 1) {
      sent.push(await peer.send(`burst ${n}`));
      if (n === 15) await peer.revoke(sent[9]!);
      if (n === 25) await peer.edit(sent[19]!, 'burst 20, edited');
    }

    const expected = Array.from({ length: 40 }, (_, index) => `burst ${index + 1}`);
    expected[19] = 'burst 20, edited';
    await vi.waitFor(() => expect(texts(bob.kit.state.currentMessages.slice(before)).filter((text) => text.startsWith('burst'))).toEqual(expected.filter((_, i) => i !== 9)));
    const shown = bob.kit.state.currentMessages.slice(before);
    expect(shown).toHaveLength(40);
    expect(shown[9]).toMatchObject({ messageID: sent[9]!['ID'], isRevoked: true });
    expect(bob.batches.reduce((sum, size) => sum + size, 0)).toBe(40);
    expect(bob.batches.length).toBeLessThan(40);
    await vi.waitFor(() => expect(rowOf(bob.kit, open)).toMatchObject({ unread: 0, previewBody: 'burst 40' }));
  });

  it.each([
    { change: 'recall', act: (peer: ReturnType<typeof peerOf>, sent: Record<string, unknown>) => peer.revoke(sent), words: expect.stringContaining('撤回了一条消息') },
    { change: 'edit', act: (peer: ReturnType<typeof peerOf>, sent: Record<string, unknown>) => peer.edit(sent, 'new words'), words: 'new words' },
  ])('after a peer’s $change the attention pop-up no longer shows the old words', async ({ act, words }) => {
    cloud = seededCloud();
    const alice = await signedIn('alice');
    const bob = await bobsWindow();
    bob.kit.neighbours.attention.canUseSystemAttention = true;
    const peer = peerOf(alice.service, bob.userID);
    const sent = await peer.send('secret words');
    await vi.waitFor(() => expect(bob.kit.neighbours.attention.notify).toHaveBeenCalled());
    expect(bob.kit.neighbours.attention.notify).toHaveBeenCalledWith([expect.objectContaining({ conversationId: 'C2Calice', body: 'secret words', messageId: sent['ID'] })]);

    await act(peer, sent);
    await vi.waitFor(() => expect(bob.kit.neighbours.attention.replaceMessageWords).toHaveBeenCalledWith('C2Calice', sent['ID'], words));
  });

  it('counts as unread what arrives after the user switched to another conversation mid-burst, and keeps every text', async () => {
    cloud = seededCloud();
    const alice = await signedIn('alice');
    const carol = await signedIn('carol');
    const bob = await bobsWindow();
    const fromAlice = `C2C${alice.userID}`;
    await peerOf(carol.service, bob.userID).send('hello from carol');
    await bob.kit.cache.openConversation(fromAlice);
    await vi.waitFor(() => expect(bob.kit.state.loadingMessages).toBe(false));

    const peer = peerOf(alice.service, bob.userID);
    for (let n = 1; n <= 10; n += 1) await peer.send(`first ${n}`);
    await vi.waitFor(() => expect(texts(bob.kit.state.currentMessages)).toContain('first 10'));
    await bob.kit.cache.openConversation(`C2C${carol.userID}`);
    for (let n = 1; n <= 10; n += 1) await peer.send(`second ${n}`);

    await vi.waitFor(() => expect(rowOf(bob.kit, fromAlice)).toMatchObject({ unread: 10, previewBody: 'second 10' }));
    await vi.waitFor(() => expect(bob.kit.state.totalUnreadCount).toBe(10));
    const cached = texts(bob.kit.cache.getMessageCache(fromAlice).messages);
    expect(cached.slice(-20)).toEqual([...Array.from({ length: 10 }, (_, i) => `first ${i + 1}`), ...Array.from({ length: 10 }, (_, i) => `second ${i + 1}`)]);
  });

  it("keeps a member's message in the open group when another member sends a message of his own under its id", async () => {
    cloud = seededCloud();
    const carol = await signedIn('carol');
    const alice = await signedIn('alice');
    const bob = await bobsWindow();
    await bob.kit.cache.openConversation('GROUPteam');
    await vi.waitFor(() => expect(bob.kit.state.loadingMessages).toBe(false));
    const carols = carol.service.tim as unknown as Tim;
    const said = (await carols['sendMessage']!(carols['createTextMessage']!({ to: 'team', conversationType: 'GROUP', payload: { text: 'carol says yes' } }))).data
      .message as Record<string, unknown>;
    await vi.waitFor(() => expect(texts(bob.kit.state.currentMessages)).toContain('carol says yes'));

    // Alice's client names carol's id on a message that reaches the members online, unstored.
    const alices = alice.service.tim as unknown as Tim;
    const claimed = alices['createTextMessage']!({ to: 'team', conversationType: 'GROUP', payload: { text: 'carol says no' } }) as unknown as Record<string, unknown>;
    claimed['ID'] = said['ID'];
    await alices['sendMessage']!(claimed, { onlineUserOnly: true });
    await peerOf(alice.service, 'team').sendTo('GROUP', 'after the claim');

    await vi.waitFor(() => expect(texts(bob.kit.state.currentMessages)).toContain('after the claim'));
    expect(bob.kit.state.currentMessages.find((message) => message.messageID === said['ID'])).toMatchObject({ from: 'carol', text: 'carol says yes' });
    expect(texts(bob.kit.state.currentMessages)).not.toContain('carol says no');
  });
});
