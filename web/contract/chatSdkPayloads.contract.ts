// @vitest-environment node
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { describe, expect, it, vi } from 'vitest';
import { inProcessSdk, recordingClient, seededCloud, type RecordingClient } from '../../stand-ins/sdk/test-fixtures';
import type { SdkModule } from '../../stand-ins/sdk/module';
import { PAGE_READS, type PayloadKind } from './chatPayloadReads';
import { unmetInVendor, unmetReads } from './chatPayloadShapes';

// The fields the chat service reads of what the chat SDK hands it, in events and in answers: the
// vendor's are read from the package's own code (its record classes and the literals it answers
// with), the stand-in's from a run of it.

/** The package the page loads (its standard build) with the friend plug-in the service applies. */
function vendorSource(): string {
  const main = createRequire(import.meta.url).resolve('@tencentcloud/lite-chat');
  return [main, join(dirname(main), 'plugins/friend.js')].map((file) => readFileSync(file, 'utf8')).join('\n');
}

/**
 * A conversation carries the profile of its own kind only: the vendor's holds the other one's
 * field too, left undefined, which no JSON copy keeps.
 */
const ONE_KIND_ONLY: Record<string, string> = { C2C: 'groupProfile', GROUP: 'userProfile' };

/** Kinds the run below does not bring about: the stand-in cloud sends group attributes only for a group call's room. */
const NOT_DRIVEN: ReadonlySet<string> = new Set(['groupAttributes']);

async function signedIn(sdk: SdkModule, cloud: ReturnType<typeof seededCloud>, userID: string): Promise<RecordingClient> {
  const client = recordingClient(sdk);
  await client.tim.login({ userID, userSig: cloud.issueUserSig(userID) });
  await vi.waitFor(() => expect(client.eventsNamed(sdk.EVENT.SDK_READY!)).toHaveLength(1));
  return client;
}

function dataOf(answer: unknown): Record<string, unknown> {
  return (answer as { data: Record<string, unknown> }).data;
}

/** Records of each kind as the stand-in hands them on, named by where they came from. */
async function standInRecords(): Promise<[PayloadKind, string, Record<string, unknown>][]> {
  const cloud = seededCloud();
  const { sdk } = inProcessSdk(cloud);
  const [alice, bob] = [await signedIn(sdk, cloud, 'alice'), await signedIn(sdk, cloud, 'bob')];
  const found: [PayloadKind, string, Record<string, unknown>][] = [];
  const take = (kind: PayloadKind, where: string, record: unknown) => found.push([kind, where, record as Record<string, unknown>]);

  await alice.tim.addFriend({ to: 'bob', source: 'AddSource_Type_Web', wording: '你好', type: sdk.TYPES.SNS_ADD_TYPE_BOTH });
  const applications = dataOf(await bob.tim.getFriendApplicationList());
  take('applicationSnapshot', 'getFriendApplicationList', applications);
  take('friendApplication', 'getFriendApplicationList', (applications['friendApplicationList'] as unknown[])[0]);
  await vi.waitFor(() => expect(bob.eventsNamed(sdk.EVENT.FRIEND_APPLICATION_LIST_UPDATED!)).not.toEqual([]));
  const pushedApplications = bob.eventsNamed(sdk.EVENT.FRIEND_APPLICATION_LIST_UPDATED!).at(-1)!.data as Record<string, unknown>;
  take('applicationSnapshot', 'FRIEND_APPLICATION_LIST_UPDATED', pushedApplications);
  take('friendApplication', 'FRIEND_APPLICATION_LIST_UPDATED', (pushedApplications['friendApplicationList'] as unknown[])[0]);
  await bob.tim.acceptFriendApplication({ userID: 'alice', type: sdk.TYPES.SNS_APPLICATION_AGREE_AND_ADD });
  take('friend', 'getFriendList', (dataOf(await alice.tim.getFriendList()) as unknown as unknown[])[0]);
  await vi.waitFor(() => expect(alice.eventsNamed(sdk.EVENT.FRIEND_LIST_UPDATED!)).not.toEqual([]));
  take('friend', 'FRIEND_LIST_UPDATED', (alice.eventsNamed(sdk.EVENT.FRIEND_LIST_UPDATED!).at(-1)!.data as unknown[])[0]);

  const text = bob.tim.createTextMessage({ to: 'alice', conversationType: 'C2C', payload: { text: '在吗' }, needReadReceipt: true });
  take('message', 'sendMessage', dataOf(await bob.tim.sendMessage(text))['message']);
  await vi.waitFor(() => expect(alice.eventsNamed(sdk.EVENT.MESSAGE_RECEIVED!)).not.toEqual([]));
  take('message', 'MESSAGE_RECEIVED', (alice.eventsNamed(sdk.EVENT.MESSAGE_RECEIVED!)[0]!.data as unknown[])[0]);
  const page = dataOf(await alice.tim.getMessageList({ conversationID: 'C2Cbob' }));
  take('messagePage', 'getMessageList', page);
  take('message', 'getMessageList', (page['messageList'] as unknown[])[0]);
  const conversations = dataOf(await alice.tim.getConversationList());
  take('conversationPage', 'getConversationList', conversations);
  const withBob = (conversations['conversationList'] as Record<string, unknown>[]).find((conversation) => conversation['conversationID'] === 'C2Cbob');
  take('conversation', 'getConversationList', withBob);
  take('conversation', 'getConversationList', (conversations['conversationList'] as Record<string, unknown>[]).find((conversation) => conversation['conversationID'] === 'GROUPteam'));
  take('lastMessage', 'getConversationList', withBob?.['lastMessage']);
  await vi.waitFor(() => expect(alice.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!)).not.toEqual([]));
  take('conversation', 'CONVERSATION_LIST_UPDATED', (alice.eventsNamed(sdk.EVENT.CONVERSATION_LIST_UPDATED!).at(-1)!.data as unknown[])[0]);

  await alice.tim.sendMessageReadReceipt([(alice.eventsNamed(sdk.EVENT.MESSAGE_RECEIVED!)[0]!.data as unknown[])[0]]);
  await vi.waitFor(() => expect(bob.eventsNamed(sdk.EVENT.MESSAGE_READ_RECEIPT_RECEIVED!)).not.toEqual([]));
  take('peerReceipt', 'MESSAGE_READ_RECEIPT_RECEIVED', (bob.eventsNamed(sdk.EVENT.MESSAGE_READ_RECEIPT_RECEIVED!)[0]!.data as unknown[])[0]);
  const toTeam = bob.tim.createTextMessage({ to: 'team', conversationType: 'GROUP', payload: { text: '收到请回' }, needReadReceipt: true });
  await bob.tim.sendMessage(toTeam);
  await alice.tim.sendMessageReadReceipt([{ ID: toTeam.ID, conversationID: 'GROUPteam' }]);
  await vi.waitFor(() => expect(bob.eventsNamed(sdk.EVENT.MESSAGE_READ_RECEIPT_RECEIVED!)).toHaveLength(2));
  take('groupReceipt', 'MESSAGE_READ_RECEIPT_RECEIVED', (bob.eventsNamed(sdk.EVENT.MESSAGE_READ_RECEIPT_RECEIVED!)[1]!.data as unknown[])[0]);

  await alice.tim.subscribeUserStatus({ userIDList: ['carol'] });
  const carol = await signedIn(sdk, cloud, 'carol');
  await vi.waitFor(() => expect(alice.eventsNamed(sdk.EVENT.USER_STATUS_UPDATED!)).not.toEqual([]));
  take('userStatus', 'USER_STATUS_UPDATED', (alice.eventsNamed(sdk.EVENT.USER_STATUS_UPDATED!).at(-1)!.data as unknown[])[0]);

  take('group', 'getGroupList', (dataOf(await alice.tim.getGroupList())['groupList'] as unknown[])[0]);
  take('group', 'getGroupProfile', dataOf(await alice.tim.getGroupProfile({ groupID: 'team' }))['group']);
  const members = dataOf(await alice.tim.getGroupMemberList({ groupID: 'team', count: 10, offset: 0 }));
  take('memberPage', 'getGroupMemberList', members);
  take('groupMember', 'getGroupMemberList', (members['memberList'] as unknown[])[0]);
  take('profile', 'getMyProfile', dataOf(await alice.tim.getMyProfile()));
  take('profile', 'getUserProfile', (dataOf(await alice.tim.getUserProfile({ userIDList: ['bob'] })) as unknown as unknown[])[0]);
  await Promise.all([alice.tim.destroy(), bob.tim.destroy(), carol.tim.destroy()]);
  return found;
}

describe('the payload fields the chat service reads', () => {
  it('are all built by the vendor package, in its records and in the data of its answers', () => {
    expect(unmetInVendor(vendorSource(), PAGE_READS)).toEqual([]);
  });

  it('are all given by the stand-in, in every event and answer that carries them', async () => {
    const records = await standInRecords();
    expect(new Set(records.map(([kind]) => kind))).toEqual(new Set(Object.keys(PAGE_READS).filter((kind) => !NOT_DRIVEN.has(kind))));
    const unmet = records.flatMap(([kind, where, record]) => {
      const otherKind = ONE_KIND_ONLY[String(record?.['type'])];
      const reads = PAGE_READS[kind].reads.filter((tried: readonly string[]) => otherKind === undefined || !tried.includes(otherKind));
      return unmetReads(`${kind} of ${where}`, new Set(Object.keys(record ?? {})), reads);
    });
    expect(unmet).toEqual([]);
  });
});
