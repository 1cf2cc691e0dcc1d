// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import type { ChatMessage } from '../messages/chat-message';
import { signedInService } from '../../test-support/chatService';
import { DiagnosticBudget } from '../sdk/diagnostics';
import { debugConversationLastMessage, debugUnresolvedGroupTip } from '../messages/message-diagnostics';

const toTeam = { conversationID: 'GROUPteam', kind: 'group' as const };

async function teamMessage(from: string, text: string, reply = '') {
  const sender = await signedInService(from);
  const sent = await sender.service.sendTextMessage({ ...toTeam, text, ...(reply ? { cloudCustomData: reply } : {}) });
  return { ...sender, sent };
}

describe('recall', () => {
  it('recalls an own message on the ordinary road and answers null', async () => {
    const { service, cloud, sent } = await teamMessage('carol', 'oops');
    expect(await service.revokeChatMessage(sent, { adminRevoked: 'true' as unknown as boolean })).toBeNull();
    expect(cloud.history('alice', 'GROUPteam').messageList.at(-1)?.isRevoked).toBe(true);
  });

  it('lets an administrator recall a member message with the marker as the only cloud data', async () => {
    const carol = await teamMessage('carol', 'rude words', '{"messageReply":{"messageID":"x"}}');
    const bob = await signedInService('bob', { cloud: carol.cloud });
    const [seen] = (await bob.service.getMessageList('GROUPteam')).list.slice(-1);
    const recalled = await bob.service.revokeChatMessage(seen!, { adminRevoked: true });
    expect(recalled).toMatchObject({ isRevoked: true, cloudCustomData: '{"isRevoke":true,"revokeByAdmin":true}' });
    expect(carol.cloud.history('carol', 'GROUPteam').messageList.at(-1)?.cloudCustomData).toBe('{"isRevoke":true,"revokeByAdmin":true}');
  });

  it('refuses the administrator road to a plain member before the marker is set', async () => {
    const bob = await teamMessage('bob', 'admin text');
    const carol = await signedInService('carol', { cloud: bob.cloud });
    const [seen] = (await carol.service.getMessageList('GROUPteam')).list.slice(-1);
    const instance = seen!.sdkMessage as Record<string, unknown>;
    const modify = vi.spyOn(carol.service.tim!, 'modifyMessage' as never);
    await expect(carol.service.revokeChatMessage(seen!, { adminRevoked: true })).rejects.toThrow('当前操作无权限');
    expect(modify).not.toHaveBeenCalled();
    expect(instance['cloudCustomData']).toBe('');
    expect(bob.cloud.history('alice', 'GROUPteam').messageList.at(-1)?.cloudCustomData).toBe('');
  });

  it('puts the previous cloud data back when the SDK rejects the administrator recall', async () => {
    const carol = await teamMessage('carol', 'quoted', '{"messageReply":{"messageID":"q"}}');
    const alice = await signedInService('alice', { cloud: carol.cloud });
    const [seen] = (await alice.service.getMessageList('GROUPteam')).list.slice(-1);
    alice.hand.rejectNext('modifyMessage', { code: 10007, message: 'no permission' });
    await expect(alice.service.revokeChatMessage(seen!, { adminRevoked: true })).rejects.toThrow('当前操作无权限');
    expect((seen!.sdkMessage as Record<string, unknown>)['cloudCustomData']).toBe('{"messageReply":{"messageID":"q"}}');
  });

  it('needs the SDK instance', async () => {
    const { service, sent } = await teamMessage('alice', 'x');
    await expect(service.revokeChatMessage({ ...sent, sdkMessage: null, rawMessage: [] as never })).rejects.toThrow('当前消息缺少原始实例，暂时无法撤回');
  });
});

describe('recall notices from peers', () => {
  const marker = '{"isRevoke":true,"revokeByAdmin":true}';

  async function aliceWatching(cloud: Awaited<ReturnType<typeof signedInService>>['cloud']) {
    const alice = await signedInService('alice', { cloud });
    const updated: ChatMessage[] = [];
    alice.service.setOnMessageUpdatedCallback((messages) => updated.push(...messages));
    return { ...alice, updated };
  }

  it('a plain member who edits the administrator marker into an own message gets the neutral notice', async () => {
    const carol = await teamMessage('carol', 'all fine');
    const alice = await aliceWatching(carol.cloud);
    const instance = carol.sent.sdkMessage as Record<string, unknown>;
    instance['cloudCustomData'] = marker;
    await (carol.service.tim!['modifyMessage'] as (message: unknown) => Promise<unknown>)(instance);
    await vi.waitFor(() => expect(alice.updated).toHaveLength(1));
    expect(alice.updated[0]).toMatchObject({ isRevoked: true, text: '此消息已被撤回', previewText: '此消息已被撤回' });
    const [listed] = (await alice.service.getMessageList('GROUPteam')).list.slice(-1);
    expect(listed?.text).toBe('此消息已被撤回');
  });

  it("an administrator's recall that the cloud reports reads as one, live, in the conversation list and in history", async () => {
    const carol = await teamMessage('carol', 'rude words');
    const alice = await aliceWatching(carol.cloud);
    const bob = await signedInService('bob', { cloud: carol.cloud });
    const [seen] = (await bob.service.getMessageList('GROUPteam')).list.slice(-1);
    await (bob.service.tim!['revokeMessage'] as (message: unknown) => Promise<unknown>)(seen!.sdkMessage);
    await vi.waitFor(() => expect(alice.updated).toHaveLength(1));
    expect(alice.updated[0]).toMatchObject({ isRevoked: true, text: '管理员撤回了一条消息' });
    const later = await signedInService('carol', { cloud: carol.cloud });
    const conversations = (await later.service.getConversationList()).list;
    expect(conversations.find((conversation) => conversation.id === 'GROUPteam')?.preview).toBe('管理员撤回了一条消息');
    const [listed] = (await later.service.getMessageList('GROUPteam')).list.slice(-1);
    expect(listed?.text).toBe('管理员撤回了一条消息');
  });

  it("the administrator road's marker reads as the neutral notice on the other clients", async () => {
    const carol = await teamMessage('carol', 'rude words');
    const alice = await aliceWatching(carol.cloud);
    const bob = await signedInService('bob', { cloud: carol.cloud });
    const [seen] = (await bob.service.getMessageList('GROUPteam')).list.slice(-1);
    const recalled = await bob.service.revokeChatMessage(seen!, { adminRevoked: true });
    await vi.waitFor(() => expect(alice.updated).toHaveLength(1));
    expect([recalled?.text, alice.updated[0]?.text]).toEqual(['此消息已被撤回', '此消息已被撤回']);
  });
});

describe('edit', () => {
  it('refuses a text of blanks before anything else', async () => {
    const { service, sent } = await teamMessage('alice', 'first');
    await expect(service.modifyTextMessage({ ...sent, sdkMessage: null }, ' \r\n ')).rejects.toThrow('消息内容不能为空');
  });

  it('changes the text on every client', async () => {
    const { service, cloud, sent } = await teamMessage('alice', 'first');
    const edited = await service.modifyTextMessage(sent, 'second\r\nline');
    expect(edited.text).toBe('second\nline');
    expect(cloud.history('carol', 'GROUPteam').messageList.at(-1)?.payload).toEqual({ text: 'second\nline' });
  });

  it.each([
    ['rejects', (hand: { rejectNext(method: string, error: unknown): void; disableMethod(name: string): void }) => hand.rejectNext('modifyMessage', { code: 20022, message: 'message not found' }), 'message not found'],
    ['lacks the call', (hand: { rejectNext(method: string, error: unknown): void; disableMethod(name: string): void }) => hand.disableMethod('modifyMessage'), '当前IM SDK不支持编辑消息'],
  ])('restores the previous text when the SDK %s', async (_case, arrange, text) => {
    const { service, hand, sent } = await teamMessage('alice', 'before');
    arrange(hand);
    await expect(service.modifyTextMessage(sent, 'after')).rejects.toThrow(text);
    expect((sent.sdkMessage as { payload: { text: string } }).payload.text).toBe('before');
    expect(service.normalizeChatMessage(sent.sdkMessage)?.text).toBe('before');
  });
});

describe('delete', () => {
  it('deletes the records that have an instance in one call', async () => {
    const { service, cloud } = await signedInService('alice');
    const one = await service.sendTextMessage({ ...toTeam, text: 'one' });
    const two = await service.sendTextMessage({ ...toTeam, text: 'two' });
    const local = { ...one, messageID: 'local', sdkMessage: null, rawMessage: null as never };
    const calls = vi.spyOn(service.tim!, 'deleteMessage' as never);
    await service.deleteChatMessages([one, local, two]);
    expect(calls).toHaveBeenCalledOnce();
    expect(cloud.history('alice', 'GROUPteam').messageList).toHaveLength(0);
    expect(cloud.history('bob', 'GROUPteam').messageList).toHaveLength(2);
  });

  it('refuses records without instances even when the service cannot start', async () => {
    const { service, sent } = await teamMessage('alice', 'x');
    (service as unknown as { initialized: boolean }).initialized = false;
    (service as unknown as { deps: { readAppId: () => number } }).deps.readAppId = () => 0;
    await expect(service.deleteChatMessages([{ ...sent, sdkMessage: null, rawMessage: null as never }])).rejects.toThrow('当前消息缺少原始实例，暂时无法删除');
  });
});

describe('forwarding', () => {
  it('forwards one message to several targets one by one, counting a failed target and going on', async () => {
    const { service, cloud, sent } = await teamMessage('alice', 'news');
    cloud.ensureAccount({ userID: 'dave', nick: 'DAVE' });
    const targets = [
      { conversationID: 'C2Cbob', kind: 'c2c' as const },
      { conversationID: 'C2Cnobody', kind: 'c2c' as const },
      { conversationID: 'C2Cdave', kind: 'c2c' as const },
    ];
    const results: (ChatMessage | string)[] = [];
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    for (const target of targets) {
      try {
        results.push(await service.forwardChatMessage(sent, target));
      } catch (error) {
        results.push((error as Error).message);
      }
    }
    expect(results[1]).toBe('the receiver does not exist');
    expect(results.filter((result) => typeof result !== 'string')).toHaveLength(2);
    expect(cloud.history('bob', 'C2Calice').messageList.at(-1)?.payload).toEqual({ text: 'news' });
    expect(cloud.history('dave', 'C2Calice').messageList.at(-1)?.cloudCustomData).toBe('');
  });

  it.each([
    ['a message not sent yet', { status: 'unSend' }, '转发失败：发送失败消息不支持转发'],
    ['a failed message', { status: 'fail' }, '转发失败：发送失败消息不支持转发'],
    ['a group tip', { type: 'TIMGroupTipElem' }, '转发失败：系统提示消息不支持转发'],
    ['a message without id', { messageID: ' ' }, '转发失败：原消息缺少 messageID'],
  ])('refuses %s', async (_case, change, text) => {
    const { service, sent } = await teamMessage('alice', 'x');
    await expect(service.forwardChatMessage({ ...sent, ...change }, { conversationID: 'C2Cbob', kind: 'c2c' })).rejects.toThrow(text);
  });
});

describe('favorite re-sends', () => {
  const target = { conversationID: 'C2Cbob', kind: 'c2c' as const };

  it('sends the summary of a text favorite without text content', async () => {
    const { service } = await signedInService('alice');
    expect((await service.sendFavoriteMessage({ elemType: 1, textContent: '', summary: 'from summary' }, target)).text).toBe('from summary');
  });

  it.each([
    [{ elemType: 2 }, '暂不支持转发该收藏类型'],
    [{}, '暂不支持转发该收藏类型'],
    [{ elemType: 6 }, '当前收藏文件不可转发'],
    [{ elemType: 7, locationDesc: 'x', latitude: 1 }, '当前收藏缺少有效坐标'],
  ])('refuses %j', async (item, text) => {
    const { service } = await signedInService('alice');
    await expect(service.sendFavoriteMessage(item, target)).rejects.toThrow(text);
  });

  it.each(['file:///etc/passwd', 'javascript:alert(1)', 'ftp://host/a.txt'])('downloads no favorite from %s', async (address) => {
    const fetcher = vi.fn();
    const { service } = await signedInService('alice', {});
    (service as unknown as { deps: { favorites: unknown } }).deps.favorites = { fetch: fetcher };
    await expect(service.sendFavoriteMessage({ elemType: 6, mediaUrl: address }, target)).rejects.toThrow('下载资源失败：地址无效');
    expect(fetcher).not.toHaveBeenCalled();
  });

  it('refuses a favorite body of 100 MB, by its declared length or as it streams', async () => {
    const { service } = await signedInService('alice');
    const huge = new Response(new Uint8Array(8), { headers: { 'content-length': String(100 * 1024 * 1024) } });
    (service as unknown as { deps: { favorites: unknown } }).deps.favorites = { fetch: async () => huge };
    await expect(service.sendFavoriteMessage({ elemType: 6, mediaUrl: 'https://files/big.bin' }, target)).rejects.toThrow('文件大小超出限制（100MB）');
    const chunk = new Uint8Array(32 * 1024 * 1024);
    let sent = 0;
    const stream = new ReadableStream<Uint8Array>({
      pull(controller) {
        sent += 1;
        if (sent > 4) controller.close();
        else controller.enqueue(chunk);
      },
    });
    (service as unknown as { deps: { favorites: unknown } }).deps.favorites = { fetch: async () => new Response(stream) };
    await expect(service.sendFavoriteMessage({ elemType: 6, mediaUrl: 'https://files/big.bin' }, target)).rejects.toThrow('文件大小超出限制（100MB）');
  });

  it('re-sends a file favorite from the backend copy, named and typed from the answer', async () => {
    const { service, cloud } = await signedInService('alice');
    const fetcher = vi.fn(async () => new Response('PDF!', { headers: { 'content-type': 'application/pdf' } }));
    (service as unknown as { deps: { favorites: unknown } }).deps.favorites = { fetch: fetcher };
    const sent = await service.sendFavoriteMessage({ elemType: 6, mediaUrl: 'https://backend/a%201', originMediaUrl: 'https://chat/b', fileName: 'a/b:c' }, target);
    expect(fetcher).toHaveBeenCalledWith('https://backend/a%201', { method: 'GET' });
    expect(sent.fileName).toBe('a_b_c.pdf');
    expect(cloud.history('bob', 'C2Calice').messageList.at(-1)?.type).toBe('TIMFileElem');
  });

  it('a favorite still downloading when its account signs out is not sent as the account signed in next', async () => {
    const { service, cloud } = await signedInService('alice');
    let answer: () => void = () => undefined;
    const fetcher = vi.fn(() => new Promise<Response>((resolve) => (answer = () => resolve(new Response('PDF!', { headers: { 'content-type': 'application/pdf' } })))));
    (service as unknown as { deps: { favorites: unknown } }).deps.favorites = { fetch: fetcher };
    const sending = service.sendFavoriteMessage({ elemType: 6, mediaUrl: 'https://backend/report' }, { conversationID: 'C2Ccarol', kind: 'c2c' });
    const refused = expect(sending).rejects.toThrow('账号已退出，收藏未转发');
    await vi.waitFor(() => expect(fetcher).toHaveBeenCalledOnce());
    await service.logout();
    expect(await service.login('bob', cloud.issueUserSig('bob'))).toBe(true);
    answer();
    await refused;
    expect(cloud.history('carol', 'C2Cbob').messageList).toEqual([]);
  });

  it('fails a download answered 404 with its status', async () => {
    const { service } = await signedInService('alice');
    (service as unknown as { deps: { favorites: unknown } }).deps.favorites = { fetch: async () => new Response('', { status: 404 }) };
    await expect(service.sendFavoriteMessage({ elemType: 6, mediaUrl: 'https://x/y' }, target)).rejects.toThrow('下载资源失败：404');
  });
});

describe('what the diagnostics of changed messages write', () => {
  it('names ids and kinds of an edited and a recalled message, never their texts or cloud data', async () => {
    const watcher = await signedInService('alice');
    watcher.service.setOnMessageReceivedCallback(() => undefined);
    watcher.service.setOnMessageUpdatedCallback(() => undefined);
    const bob = await signedInService('bob', { cloud: watcher.cloud });
    const sent = await bob.service.sendTextMessage({ ...toTeam, text: 'violet harbour', cloudCustomData: '{"messageReply":{"messageAbstract":"amber quay"}}' });
    await bob.service.modifyTextMessage(sent, 'crimson lighthouse');
    await bob.service.revokeChatMessage(sent);
    const carol = await signedInService('carol', { cloud: watcher.cloud });
    const marked = await carol.service.sendTextMessage({ ...toTeam, text: 'silver orchard', cloudCustomData: '{"isRevoke":true,"note":"hidden meadow"}' });
    await vi.waitFor(() => {
      const kinds = watcher.warnings.map(([text]) => text);
      expect(kinds).toEqual(expect.arrayContaining(['[imService] message modified payload', '[imService] message revoked payload', '[imService] message received revoke-like payload']));
    });
    const written = JSON.stringify(watcher.warnings);
    for (const secret of ['violet', 'harbour', 'amber', 'crimson', 'lighthouse', 'silver', 'orchard', 'hidden meadow']) expect(written).not.toContain(secret);
    expect(written).toContain(sent.messageID);
    expect(written).toContain(marked.messageID);
    expect(written).toContain('TIMTextElem');
  });

  const tipMessage = { ID: 'tip-1', conversationID: 'GROUPteam', type: 'TIMGroupTipElem', from: '@TIM#SYSTEM', messageForShow: '群提示', payload: { operatorID: 'bob', text: 'violet harbour', data: '{"note":"amber quay"}' } };
  it.each([
    ['an unresolved group tip', (budget: DiagnosticBudget) => debugUnresolvedGroupTip(budget, tipMessage, tipMessage.payload, tipMessage.payload, 'violet harbour 加入了群聊')],
    ['a conversation snapshot', (budget: DiagnosticBudget) => debugConversationLastMessage(budget, { conversationID: 'GROUPteam', showName: 'crimson lighthouse', lastMessage: tipMessage })],
  ])('reduces %s to ids, kinds and lengths', (_case, report) => {
    const written: unknown[] = [];
    report(new DiagnosticBudget((text, detail) => written.push(text, detail)));
    const text = JSON.stringify(written);
    expect(text).toContain('tip-1');
    for (const secret of ['violet', 'amber', 'crimson']) expect(text).not.toContain(secret);
  });
});
