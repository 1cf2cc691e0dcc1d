// @vitest-environment node
import { afterEach, describe, expect, it, vi } from 'vitest';
import { signIn, startTestServer, type TestServer } from '../../stand-ins/server/test-support';
import type { ChatMessage } from './messages/chat-message';
import type { ImService } from './imService';
import { serviceOverServerCloud } from '../test-support/serverCloudService';

let server: TestServer | null = null;
const services: ImService[] = [];

afterEach(async () => {
  for (const service of services.splice(0)) await service.logout();
  await server?.dispose();
  server = null;
});

async function signedIn(username: string, password: string) {
  const running = server!;
  const service = await serviceOverServerCloud(running);
  services.push(service);
  const received: ChatMessage[] = [];
  service.setOnMessageReceivedCallback((messages) => received.push(...messages));
  const credentials = await signIn(running, username, password);
  expect(await service.login(credentials['im_user_id'], credentials['user_sig'])).toBe(true);
  return { service, received, userID: String(credentials['im_user_id']) };
}

describe('two signed-in clients of the stand-in server', { timeout: 30_000 }, () => {
  it('exchange a message and both see the normalised records', async () => {
    server = await startTestServer();
    const alice = await signedIn('alice', 'Alice#2025');
    const bob = await signedIn('bob', 'Bob#2025');

    const tim = alice.service.tim!;
    const created = (tim['createTextMessage'] as (options: unknown) => unknown)({ to: bob.userID, conversationType: 'C2C', payload: { text: '你好，Bob' } });
    const answer = (await (tim['sendMessage'] as (message: unknown) => Promise<{ data: { message: unknown } }>)(created)).data.message;
    const sent = alice.service.normalizeChatMessage(answer)!;
    expect(sent).toMatchObject({ conversationID: `C2C${bob.userID}`, isSelf: true, flow: 'out', text: '你好，Bob', status: 'success' });

    await vi.waitFor(() => expect(bob.received).toHaveLength(1));
    expect(bob.received[0]).toMatchObject({
      messageID: sent.messageID,
      conversationID: `C2C${alice.userID}`,
      from: alice.userID,
      isSelf: false,
      flow: 'in',
      type: 'TIMTextElem',
      text: '你好，Bob',
      previewText: '你好，Bob',
    });

    const page = await bob.service.getConversationList({ count: 40 });
    expect(page.list.find((item) => item.id === `C2C${alice.userID}`)).toMatchObject({ preview: '你好，Bob', lastMessageIsSelf: false });
  });

  it("shows a peer's file under the name it is saved as, whatever marks would turn its extension round", async () => {
    server = await startTestServer();
    const alice = await signedIn('alice', 'Alice#2025');
    const bob = await signedIn('bob', 'Bob#2025');

    // Alice's client writes the file element itself, as any client of the cloud can.
    const tim = alice.service.tim!;
    const crafted = (tim['createTextMessage'] as (options: unknown) => Record<string, unknown>)({ to: bob.userID, conversationType: 'C2C', payload: { text: '' } });
    Object.assign(crafted, { type: 'TIMFileElem', payload: { fileName: 'invoice\u202Efdp.exe', fileUrl: 'https://files.example.com/a', fileSize: 2048 } });
    await (tim['sendMessage'] as (message: unknown) => Promise<unknown>)(crafted);

    await vi.waitFor(() => expect(bob.received).toHaveLength(1));
    expect(bob.received[0]).toMatchObject({ type: 'TIMFileElem', fileName: 'invoicefdp.exe' });
  });
});
