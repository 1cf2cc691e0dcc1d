// @vitest-environment node
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { describe, expect, it, vi } from 'vitest';
import { inProcessSdk, recordingClient, seededCloud } from '../../stand-ins/sdk/test-fixtures';

// What the chat SDK pushes of the conversation list when a message arrives: the vendor's is read
// from the package's own code, the stand-in's from a run of it.

const vendorCode = (): string => readFileSync(createRequire(import.meta.url).resolve('@tencentcloud/lite-chat'), 'utf8');

const idsOf = (list: unknown): string[] => (list as { conversationID: string }[]).map((conversation) => conversation.conversationID);

describe('the conversation list pushed on a new message', () => {
  it('is in the vendor SDK the whole list it keeps, pushed again for each new message', () => {
    const code = vendorCode();
    // The list event's data is the SDK's own list of every shown conversation it holds...
    expect(code).toMatch(/emitConversationListUpdate\([^)]*\)\{[\s\S]{0,300}?CONVERSATION_LIST_UPDATED:(\w+)[\s\S]{0,100}?(\w+)=this\.getLocalConversationList\(\);this\._emitEvent\(\{name:\1,data:\2[,}]/);
    expect(code).toMatch(/getLocalConversationList\(\)\{return\[\.\.\.this\._conversationStore\.getConversationMap\(\)\.values\(\)\]\.filter\(/);
    // ...and a new message's handling ends by pushing it.
    expect(code).toMatch(/_handleNewMessage\(\w+\)\{[\s\S]{0,800}?this\.emitConversationListUpdate\(\)/);
  });

  it('is in the stand-in the whole list too, with the changed conversation first', async () => {
    const cloud = seededCloud();
    const { sdk } = inProcessSdk(cloud);
    const [alice, bob] = [recordingClient(sdk), recordingClient(sdk)];
    for (const [client, userID] of [[alice, 'alice'], [bob, 'bob']] as const) {
      await client.tim.login({ userID, userSig: cloud.issueUserSig(userID) });
      await vi.waitFor(() => expect(client.eventsNamed(sdk.EVENT.SDK_READY!)).toHaveLength(1));
    }
    await vi.waitFor(() => expect(alice.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!).at(-1)).toMatchObject({ isSyncCompleted: true }));
    const before = idsOf(alice.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!).at(-1)!.data);
    const pushesBefore = alice.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!).length;

    await bob.tim.sendMessage(bob.tim.createTextMessage({ to: 'alice', conversationType: 'C2C', payload: { text: '新消息' } }));
    await vi.waitFor(() => expect(alice.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!).length).toBeGreaterThan(pushesBefore));
    const after = idsOf(alice.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!).at(-1)!.data);
    expect(after[0]).toBe('C2Cbob');
    expect([...after].sort()).toEqual([...new Set([...before, 'C2Cbob'])].sort());
    await Promise.all([alice.tim.destroy(), bob.tim.destroy()]);
  });
});
