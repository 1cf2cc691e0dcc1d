// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import { signIn, startTestServer } from '../../../stand-ins/server/test-support';
import type { ChatMessage } from '../../chat-service';
import type { ImService } from '../../chat-service/imService';
import { HeldRequests } from '../../test-support/heldRequests';
import { serverCloudRun } from '../../test-support/serverCloudRun';
import { standInOverServerCloud } from '../../test-support/serverCloudService';
import type { SocketFactory } from '../../../stand-ins/sdk/websocket-link';
import { homeKit, type fakeIm } from '../../test-support/homeKit';
import type { ForwardTarget } from '../state/homeState';
import { useMessageAreas, type MessageAreaPorts, type MessageAreasIm } from '../sending/useMessageAreas';

// The user's own requests held back while a peer, driven from here, recalls and edits through
// the stand-in server's cloud: what the page learnt meanwhile must outlive the late answers.

// The window is only handed through; the Node environment reaches the server's files.
vi.stubGlobal('window', Object.assign(new EventTarget(), { document: Object.assign(new EventTarget(), { visibilityState: 'visible' }) }));

const GROUP = 'GROUPvelm-demo';
const run = serverCloudRun();

async function signedIn(username: string, password: string, sockets?: SocketFactory) {
  const { service } = await standInOverServerCloud(run.server!, sockets);
  run.services.push(service);
  const credentials = await signIn(run.server!, username, password);
  expect(await service.login(credentials['im_user_id'], credentials['user_sig'])).toBe(true);
  return { service, userID: String(credentials['im_user_id']) };
}

/** A gate an own request waits at after the cloud has answered it, until the test lets it through. */
function gate() {
  let open: () => void = () => undefined;
  const passed = new Promise<void>((resolve) => (open = resolve));
  return { passed, open };
}

const NO_PORTS = {
  pickers: {} as MessageAreaPorts['pickers'],
  voice: { createRecorder: () => null as never, requestMicrophone: async () => ({ granted: false, message: '' }), revokeObjectUrl: () => undefined },
  menu: { writeClipboard: async () => undefined, addFavorite: async () => ({ duplicated: false }) },
} satisfies MessageAreaPorts;

/** alice's main window over the server's cloud with `conversationId` open and its newest page loaded. */
async function aliceWindow(service: ImService, conversationId: string, held: Partial<MessageAreasIm> = {}, heldReads: Partial<ImService> = {}) {
  const reads = Object.assign(Object.create(service) as ImService, heldReads);
  const kit = homeKit({ im: { im: reads, callbacks: {}, listeners: {} } as unknown as ReturnType<typeof fakeIm> });
  run.kits.push(kit);
  service.setOnMessageReceivedCallback(kit.events.handleMessagesReceived);
  service.setOnMessageUpdatedCallback(kit.events.handleMessagesUpdated);
  const areas = useMessageAreas(kit, Object.assign(Object.create(service) as ImService, held), NO_PORTS);
  kit.lifecycle.installWatchers(areas.handleConversationChange);
  await kit.lists.loadFirstConversationPage();
  await kit.cache.openConversation(conversationId);
  await vi.waitFor(() => expect(kit.cache.getMessageCache(conversationId).sdkSynced).toBe(true));
  const rowOf = (text: string) => kit.cache.getMessageCache(conversationId).messages.find((row) => row.text === text);
  return { kit, areas, rowOf, rows: () => kit.cache.getMessageCache(conversationId).messages };
}

/** The peer's own copy of a message, found by its words in the peer's history. */
async function peerCopy(service: ImService, conversationId: string, messageId: string): Promise<ChatMessage> {
  const page = await service.getMessageList(conversationId, '');
  const copy = page.list.find((message) => message.messageID === messageId);
  if (!copy) throw new Error(`the peer has no copy of ${messageId}`);
  return copy;
}

const groupTarget: ForwardTarget = { id: GROUP, kind: 'group', title: 'Velm 演示群', avatar: '', subtitle: '' };

describe('the forward dialog acts on its messages as they are when confirmed', { timeout: 30_000 }, () => {
  it.each([
    { mode: 'message' as const, sent: ['那句不该转的话'], recalled: [0], forwarded: [] as string[], told: ['info', '请先选择可转发的消息'] },
    { mode: 'messages' as const, sent: ['第一句', '被撤回的第二句', '第三句'], recalled: [1], forwarded: ['第一句', '第三句'], told: ['success', '已转发消息'] },
  ])('bob recalls during the $mode dialog: only what still stands reaches the group', async ({ mode, sent, recalled, forwarded, told }) => {
    run.server = await startTestServer();
    const alice = await signedIn('alice', 'Alice#2025');
    const bob = await signedIn('bob', 'Bob#2025');
    const fromBob: ChatMessage[] = [];
    for (const text of sent) fromBob.push(await bob.service.sendTextMessage({ conversationID: `C2C${alice.userID}`, kind: 'c2c', userID: alice.userID, text }));
    const window = await aliceWindow(alice.service, `C2C${bob.userID}`);
    const shown = sent.map((text) => window.rowOf(text)!);
    if (mode === 'message') window.areas.forwarding.openForwardMessageDialog(shown[0]!);
    else window.areas.forwarding.openForwardSelectedDialog(shown);
    expect(window.kit.state.forwardDialogOpen).toBe(true);

    for (const index of recalled) await bob.service.revokeChatMessage(fromBob[index]!);
    await vi.waitFor(() => expect(recalled.every((index) => window.rows().find((row) => row.messageID === fromBob[index]!.messageID)?.isRevoked)).toBe(true));
    await window.areas.forwarding.confirmForward([groupTarget]);

    const [kind, text] = told as ['info' | 'success', string];
    expect(window.kit.toast[kind]).toHaveBeenCalledWith(text);
    expect(window.kit.toast.success).toHaveBeenCalledTimes(kind === 'success' ? 1 : 0);
    const groupTexts = (await bob.service.getMessageList(GROUP, '')).list.map((message) => message.text);
    expect(groupTexts.filter((words) => sent.includes(words))).toEqual(forwarded);
  });
});

type Hold = 'request' | 'answer';
const peerActs = {
  edit: (bob: ImService, copy: ChatMessage) => bob.modifyTextMessage(copy, 'bob 的更正').then(() => undefined),
  recall: (bob: ImService, copy: ChatMessage) => bob.revokeChatMessage(copy, { adminRevoked: true }).then(() => undefined),
};

describe('an own edit that is slow on its way, against bob the administrator', { timeout: 30_000 }, () => {
  // A request held on its way out reaches the cloud after bob's change, which it was not made
  // to: the cloud refuses it. An answer held back comes after bob's change of the applied edit.
  it.each([
    { hold: 'request' as Hold, peer: 'edit' as const, shows: { isRevoked: false, text: 'bob 的更正' }, refused: true },
    { hold: 'request' as Hold, peer: 'recall' as const, shows: { isRevoked: true }, refused: true },
    { hold: 'answer' as Hold, peer: 'edit' as const, shows: { isRevoked: false, text: 'bob 的更正' }, refused: false },
    { hold: 'answer' as Hold, peer: 'recall' as const, shows: { isRevoked: true }, refused: false },
  ])('with her $hold held while bob makes his $peer, she is shown the cloud’s last change', async ({ hold, peer, shows, refused }) => {
    run.server = await startTestServer();
    const network = new HeldRequests();
    const alice = await signedIn('alice', 'Alice#2025', network.sockets);
    const bob = await signedIn('bob', 'Bob#2025');
    const answer = gate();
    const answered = gate();
    const window = await aliceWindow(alice.service, GROUP, hold === 'answer' ? {
      modifyTextMessage: async (message: ChatMessage, text: string) => {
        const result = await alice.service.modifyTextMessage(message, text);
        answered.open();
        await answer.passed;
        return result;
      },
    } : {});
    window.kit.state.allowAdminActions = true;
    await window.areas.sending.handleSendMessage({ text: 'alice 的原话' });
    const own = window.rowOf('alice 的原话')!;
    window.areas.actions.startEditMessage(own);
    const request = hold === 'request' ? network.holdNext('modifyMessage') : null;
    const saving = window.areas.sending.handleSendMessage({ text: 'alice 改过的话' });
    await (request ? request.left : answered.passed);

    await peerActs[peer](bob.service, await peerCopy(bob.service, GROUP, own.messageID));
    const shown = () => window.rows().find((row) => row.messageID === own.messageID);
    await vi.waitFor(() => expect(shown()).toMatchObject(shows));
    request?.release();
    answer.open();
    await saving;

    expect(shown()).toMatchObject(shows);
    expect(window.kit.toast.error).toHaveBeenCalledTimes(refused ? 1 : 0);
    if (refused) expect(window.kit.toast.error).toHaveBeenCalledWith('编辑消息失败');
    const cloudCopy = await peerCopy(bob.service, GROUP, own.messageID);
    expect(cloudCopy.isRevoked ? { isRevoked: true } : { isRevoked: false, text: cloudCopy.text }).toMatchObject(shows);
  });
});

describe('a jump started while an older page loads', { timeout: 30_000 }, () => {
  it('waits for that page instead of giving up at once and throwing it away', async () => {
    run.server = await startTestServer();
    const alice = await signedIn('alice', 'Alice#2025');
    const bob = await signedIn('bob', 'Bob#2025');
    const sent: ChatMessage[] = [];
    for (let n = 1; n <= 30; n += 1) sent.push(await bob.service.sendTextMessage({ conversationID: `C2C${alice.userID}`, kind: 'c2c', userID: alice.userID, text: `第 ${n} 句` }));
    const olderPage = gate();
    let olderAsks = 0;
    const conversationId = `C2C${bob.userID}`;
    const window = await aliceWindow(alice.service, conversationId, {}, {
      getMessageList: async (id: string, cursor: string) => {
        if (cursor === '') return alice.service.getMessageList(id, cursor);
        olderAsks += 1;
        const page = await alice.service.getMessageList(id, cursor);
        await olderPage.passed;
        return page;
      },
    });
    expect(window.rows()).toHaveLength(20);

    const scrolling = window.kit.cache.loadOlderMessages();
    await vi.waitFor(() => expect(olderAsks).toBe(1));
    const jump = window.kit.cache.jumpToSearchHit({ conversationId, message: { messageID: sent[4]!.messageID } });
    await vi.waitFor(() => expect(window.kit.state.searchJumpLocating).toBe(true));
    expect(window.kit.toast.info).not.toHaveBeenCalled();
    olderPage.open();
    await scrolling;

    expect(await jump).toBe(true);
    expect(window.kit.state.focusedMessageId).toBe(sent[4]!.messageID);
    const shown = new Set(window.rows().map((row) => row.messageID));
    expect(sent.filter((message) => !shown.has(message.messageID))).toEqual([]);
    expect(olderAsks).toBe(1);
    expect(window.kit.toast.info).not.toHaveBeenCalled();
  });
});

describe('a mention 45 messages up in a group opened and read', { timeout: 30_000 }, () => {
  it('stays offered as a jump after the cloud clears its list, and goes once the jump is used', async () => {
    run.server = await startTestServer();
    const alice = await signedIn('alice', 'Alice#2025');
    const bob = await signedIn('bob', 'Bob#2025');
    const mention = await bob.service.sendTextMessage({ conversationID: GROUP, kind: 'group', text: '@alice 看这里', atUserList: [alice.userID] });
    for (let n = 1; n <= 45; n += 1) await bob.service.sendTextMessage({ conversationID: GROUP, kind: 'group', text: `之后第 ${n} 句` });
    const window = await aliceWindow(alice.service, GROUP);
    expect(window.areas.conversationAtTip.value).toMatchObject({ type: 'at-me', sequence: mention.sequence });

    // Opening the group read it: the cloud's record now holds no @ list, and the row is rebuilt from it.
    await vi.waitFor(async () => expect(await alice.service.getConversation(GROUP)).toMatchObject({ unread: 0, atInfoList: [] }));
    await window.kit.lists.refreshConversationList();
    expect(window.kit.state.conversationRows.find((row) => row.id === GROUP)).toMatchObject({ unread: 0, atMe: true });
    const tip = window.areas.conversationAtTip.value;
    expect(tip).toMatchObject({ type: 'at-me', sequence: mention.sequence });

    // The rows the page shows are drawn: the jump scrolls to the row once its page is loaded.
    const drawn = (selector: string) => {
      const id = /data-message-id="(.*)"/.exec(selector)?.[1];
      return window.kit.state.currentMessages.some((row) => row.messageID === id) ? { scrollIntoView: () => undefined } : null;
    };
    vi.stubGlobal('document', { querySelector: drawn });
    try {
      await window.kit.cache.handleJumpConversationAt(tip!);
    } finally {
      vi.stubGlobal('document', undefined);
    }
    expect(window.kit.state.focusedMessageId).toBe(mention.messageID);
    expect(window.areas.conversationAtTip.value).toBeNull();
    expect(window.kit.state.conversationRows.find((row) => row.id === GROUP)).toMatchObject({ atMe: false, atInfoList: [] });
  });
});
