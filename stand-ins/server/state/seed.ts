import { ChatCloud } from '../../cloud/cloud.js';
import { emptySnapshot, type MessageDraft } from '../../cloud/records.js';
import { hashPassword } from '../auth/passwords.js';
import { FIRST_GROUP_NO } from './contact-registry.js';
import type { ServerState, UserRecord } from './records.js';

export interface DemoAccount {
  username: string;
  password: string;
  nickname: string;
  email: string;
  phonenumber: string;
}

/** Demo accounts of the local stand-in only; they are printed at start so that people can sign in. */
export const DEMO_ACCOUNTS: readonly DemoAccount[] = [
  { username: 'alice', password: 'Alice#2025', nickname: 'Alice', email: 'alice@velm.test', phonenumber: '13800000001' },
  { username: 'bob', password: 'Bob#2025', nickname: 'Bob', email: 'bob@velm.test', phonenumber: '13800000002' },
  { username: 'carol', password: 'Carol#2025', nickname: 'Carol', email: 'carol@velm.test', phonenumber: '13800000003' },
];

export const DEMO_GROUP_ID = 'velm-demo';
const FIRST_USER_ID = 10001;

export function newUser(userId: number, fields: Omit<DemoAccount, 'password'>, password: string): UserRecord {
  return {
    userId,
    username: fields.username,
    passwordHash: hashPassword(password),
    nickname: fields.nickname,
    email: fields.email,
    phonenumber: fields.phonenumber,
    imUserId: String(userId),
    avatar: '',
    // "2": not given. Registration asks for no gender.
    sex: '2',
    birthday: null,
    province: '',
    city: '',
    address: '',
    bio: '',
    profileCardCover: '',
  };
}

function seedText(ID: string, conversationType: 'C2C' | 'GROUP', to: string, text: string): MessageDraft {
  return { ID, conversationType, to, type: 'TIMTextElem', payload: { text }, cloudCustomData: '', needReadReceipt: false, atUserList: [], clientTime: 0, random: 0, clientSequence: 0 };
}

/**
 * The demo world: three users, alice and bob friends with a first exchange, and one group that
 * alice owns, bob administers and carol joins, with alice's welcome in it.
 */
export function seedState(appId: number): ServerState {
  const users = DEMO_ACCOUNTS.map((account, index) => newUser(FIRST_USER_ID + index, account, account.password));
  const cloud = new ChatCloud({ appId, snapshot: emptySnapshot() });
  for (const user of users) cloud.ensureAccount({ userID: user.imUserId, nick: user.nickname });
  const [alice, bob, carol] = users as [UserRecord, UserRecord, UserRecord];
  cloud.ensureGroup({
    groupID: DEMO_GROUP_ID,
    name: 'Velm 演示群',
    avatar: '',
    type: 'Public',
    ownerID: alice.imUserId,
    members: [
      { userID: alice.imUserId, role: 'Owner', nameCard: '' },
      { userID: bob.imUserId, role: 'Admin', nameCard: '' },
      { userID: carol.imUserId, role: 'Member', nameCard: '' },
    ],
  });
  // A group on the real cloud always has a message (at least its creation notice); without one
  // its row would carry no time of its own. Bob and carol have read it.
  cloud.send(alice.imUserId, seedText('seed-group-welcome', 'GROUP', DEMO_GROUP_ID, '欢迎来到 Velm 演示群'), null);
  for (const member of [bob, carol]) cloud.markConversationRead(member.imUserId, `GROUP${DEMO_GROUP_ID}`);
  cloud.contacts.addFriend(alice.imUserId, bob.imUserId, { source: 'AddSource_Type_vekta_k', wording: '', remark: '' });
  cloud.contacts.accept(bob.imUserId, alice.imUserId, '');
  cloud.send(alice.imUserId, seedText('seed-welcome', 'C2C', bob.imUserId, '你好，Bob！'), null);
  return {
    version: 1,
    nextUserId: FIRST_USER_ID + users.length,
    users,
    friendships: [[alice.userId, bob.userId]],
    contacts: {
      nextRequestId: 1,
      friendRequests: [],
      friendNotes: [],
      nextGroupNo: FIRST_GROUP_NO + 1,
      groups: [
        { groupNo: String(FIRST_GROUP_NO), imGroupId: DEMO_GROUP_ID, groupType: 'Public', groupName: 'Velm 演示群', introduction: '', faceUrl: '', faceOssId: '', ownerUserId: alice.userId, dissolved: false },
      ],
    },
    sessions: [],
    uploads: [],
    feedback: [],
    cancelRequests: [],
    cloud: cloud.snapshot(),
  };
}
