import { describe, expect, it } from 'vitest';
import { seededCloud, TEST_APP_ID } from '../sdk/test-fixtures.js';
import type { CloudEvent, CloudPeer } from './events.js';
import type { MessageDraft } from './records.js';

function recordingPeer(userID: string): CloudPeer & { named(name: string): CloudEvent[] } {
  const events: CloudEvent[] = [];
  return { userID, deliver: (event) => events.push(event), detach: () => {}, named: (name) => events.filter((event) => event.name === name) };
}

function textTo(to: string, text: string, index: number): MessageDraft {
  return {
    ID: `draft-${index}`,
    conversationType: 'C2C',
    to,
    type: 'TIMTextElem',
    payload: { text },
    cloudCustomData: '',
    needReadReceipt: false,
    atUserList: [],
    clientTime: index,
    random: index,
    clientSequence: index,
  };
}

describe('cloud read marks', () => {
  it('announce the conversations to the reader only when the mark read something', () => {
    const cloud = seededCloud();
    const bob = recordingPeer('bob');
    cloud.signIn(bob, TEST_APP_ID, 'bob', cloud.issueUserSig('bob'));
    cloud.send('alice', textTo('bob', 'read me', 1), null);
    const updates = () => bob.named('conversationListUpdated').length;
    const beforeRead = updates();

    cloud.markConversationRead('bob', 'C2Calice');
    expect(updates()).toBe(beforeRead + 1);
    expect(bob.named('totalUnreadUpdated').at(-1)?.data).toBe(0);

    cloud.markConversationRead('bob', 'C2Calice');
    cloud.markConversationRead('bob', 'GROUPteam');
    expect(updates()).toBe(beforeRead + 1);
  });
});
