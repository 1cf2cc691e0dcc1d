import { describe, expect, it, vi } from 'vitest';
import { chatMessage, conversationItem, fakeIm, homeKit, homeKitsOnFakeTimers, okPage } from '../../test-support/homeKit';
import { replaceConversationItems } from './conversationRows';

homeKitsOnFakeTimers();

const ids = (list: readonly { messageID: string }[]) => list.map((message) => message.messageID);

const refusal = (conversationID: string, messageID = 'refused-1') =>
  chatMessage(messageID, { conversationID, isSelf: true, type: 'TIMCustomElem', previewText: '已拒绝', text: '已拒绝' });

async function openedKit() {
  const kit = homeKit({ im: fakeIm({ getMessageList: vi.fn(async () => okPage([chatMessage('m1')])) }) });
  kit.state.conversationRows = replaceConversationItems([], ['C2Cbob', 'C2Ccarol', 'C2Cdave'].map((id) => conversationItem(id)));
  await kit.cache.openConversation('C2Ccarol');
  await kit.cache.openConversation('C2Cbob');
  await vi.runAllTimersAsync();
  return kit;
}

describe("the call records the page's own engine sends", () => {
  it('show in the open chat as one row, unannounced, however often the cloud echoes them', async () => {
    const kit = await openedKit();
    kit.events.handleOwnCallRecord(refusal('C2Cbob'));
    expect(ids(kit.state.currentMessages)).toEqual(['m1', 'refused-1']);
    kit.events.handleMessagesReceived([refusal('C2Cbob')]);
    kit.events.handleOwnCallRecord(refusal('C2Cbob'));
    await vi.runAllTimersAsync();
    expect(ids(kit.state.currentMessages)).toEqual(['m1', 'refused-1']);
    expect(kit.neighbours.attention.notify).not.toHaveBeenCalledWith(expect.arrayContaining([expect.anything()]));
    expect(kit.neighbours.sound.play).not.toHaveBeenCalled();
  });

  it('join a chat opened before, and leave one never loaded to its first load', async () => {
    const kit = await openedKit();
    kit.events.handleOwnCallRecord(refusal('C2Ccarol', 'cancelled-1'));
    kit.events.handleOwnCallRecord(refusal('C2Cdave', 'cancelled-2'));
    expect(ids(kit.cache.getMessageCache('C2Ccarol').messages)).toEqual(['m1', 'cancelled-1']);
    expect(kit.cache.getMessageCache('C2Cdave').initialized).toBe(false);
    expect(ids(kit.state.currentMessages)).toEqual(['m1']);
  });
});
