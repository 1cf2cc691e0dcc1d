// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { normalizeChatMessage } from './chat-message';
import { normalizeConversation, pushedConversationNormaliser } from '../conversations/conversations';
import { computeStableTextFingerprint } from './message-ids';
import { pickFirstNumber, pickFirstString, pickNullableNumber, pickRecordArray, toBoolean, tryParseJsonRecord } from '../pickers/pickers';
import { resolveConversationPreviewBody } from './previews';
import { isMessageMarkedRevoked } from './revoke';
import { normalizeSdkErrorMessage } from '../sdk/sdk-errors';
import { resolveGroupTipOperationType, resolveStructuredGroupTipText } from './group-tips';

const me = { loginUserId: 'me' };
const nobody = { loginUserId: '' };
const LONG_ID = '1234567890123456789012345678901234567890';

describe('pickers', () => {
  it.each([
    [{ userID: '   ', userId: 'u1' }, 'u1'],
    [{ userID: null, userId: 7 }, '7'],
    [{ userID: undefined, userId: true }, 'true'],
    [{}, ''],
    [{ userID: LONG_ID }, LONG_ID],
  ])('pickFirstString %j → %j', (record, expected) => {
    expect(pickFirstString(record, ['userID', 'userId'])).toBe(expected);
  });

  it.each([
    [{ a: '12.9' }, 12],
    [{ a: '-5', b: 3 }, 3],
    [{ a: 'abc', b: '4' }, 4],
    [{ a: null, b: true }, 1],
    [{}, 0],
  ])('pickFirstNumber %j → %i', (record, expected) => {
    expect(pickFirstNumber(record, ['a', 'b'])).toBe(expected);
  });

  it.each([
    [{ a: '0' }, 0],
    [{ a: '' }, 0],
    [{ a: null, b: '-2.5' }, -2.5],
    [{ a: 'x' }, null],
    [{}, null],
  ])('pickNullableNumber %j → %j', (record, expected) => {
    expect(pickNullableNumber(record, ['a', 'b'])).toBe(expected);
  });

  it('pickRecordArray stops at the first list even when it is empty', () => {
    expect(pickRecordArray({ a: [], b: [{ x: 1 }] }, ['a', 'b'])).toEqual([]);
  });

  it.each([
    ['TRUE', true],
    [' true ', true],
    [2, true],
    ['1', true],
    ['yes', false],
    [0, false],
    [null, false],
  ])('toBoolean %j → %j', (value, expected) => {
    expect(toBoolean(value)).toBe(expected);
  });

  it('tryParseJsonRecord takes a blank-led object and refuses lists', () => {
    expect(tryParseJsonRecord(' {"a":1}')).toEqual({ a: 1 });
    expect(tryParseJsonRecord('[1]')).toBeNull();
    expect(tryParseJsonRecord('{bad')).toBeNull();
  });
});

describe('message records', () => {
  it.each([
    [{ groupID: 'g1', type: 'TIMTextElem', payload: { text: 'x' } }, 'GROUPg1', 'group'],
    [{ groupId: 'g2', type: 'TIMTextElem', payload: { text: 'x' } }, 'GROUPg2', 'group'],
    [{ userId: 'u1', type: 'TIMTextElem', payload: { text: 'x' } }, 'C2Cu1', 'c2c'],
    [{ to: 'u2', type: 'TIMTextElem', payload: { text: 'x' } }, 'C2Cu2', 'c2c'],
    [{ conversationId: ` C2C${LONG_ID} `, payload: { text: 'x' } }, `C2C${LONG_ID}`, 'c2c'],
  ])('places %j in %s', (raw, conversationID, kind) => {
    expect(normalizeChatMessage({ ID: 'm', ...raw }, me)).toMatchObject({ conversationID, kind });
  });

  it('drops a message with no conversation, group, user or receiver', () => {
    expect(normalizeChatMessage({ ID: 'm', type: 'TIMTextElem', payload: { text: 'x' } }, me)).toBeNull();
    expect(normalizeChatMessage(null, me)).toBeNull();
    expect(normalizeChatMessage([1], me)).toBeNull();
  });

  it('an empty from stops the sender search', () => {
    expect(normalizeChatMessage({ ID: 'm', conversationID: 'C2Cx', from: '', fromAccount: 'x' }, me)!.from).toBe('');
  });

  it.each([[0], [-5], [undefined]])('time %j gives the current time', (time) => {
    const before = Date.now();
    const message = normalizeChatMessage({ ID: 'm', conversationID: 'C2Cx', time }, me)!;
    expect(message.timestampMs).toBeGreaterThanOrEqual(before);
  });

  it.each([
    ['invoice\u202Efdp.exe', 'invoicefdp.exe'],
    ['\u2067report\u2069.pdf\u200B', 'report.pdf'],
    ['tab\tand\u0000nul.txt', 'tabandnul.txt'],
    ['\u202E', ''],
    ['שלום.txt', 'שלום.txt'],
  ])('a file named %j shows as %j, the name it is saved under', (fileName, shown) => {
    const message = normalizeChatMessage({ ID: 'm', conversationID: 'C2Cx', type: 'TIMFileElem', payload: { fileName, fileUrl: 'https://f/x' } }, me)!;
    expect(message.fileName).toBe(shown);
  });

  it.each([
    [12, 12],
    ['7', 7],
    [1e300, 0],
    [86_401, 0],
    [-3, 0],
    [Number.NaN, 0],
    ['long', 0],
  ])('a clip claiming %j seconds has the length %j', (second, length) => {
    const voice = normalizeChatMessage({ ID: 'v', conversationID: 'C2Cx', type: 'TIMSoundElem', payload: { url: 'https://f/v.mp3', second } }, me)!;
    const video = normalizeChatMessage({ ID: 'w', conversationID: 'C2Cx', type: 'TIMVideoFileElem', payload: { videoUrl: 'https://f/w.mp4', videoSecond: second } }, me)!;
    expect([voice.soundSecond, video.videoSecond]).toEqual([length, length]);
  });

  it('a text message keeps LF breaks and its address in text, while the preview drops the address', () => {
    const message = normalizeChatMessage(
      { ID: 'm', conversationID: 'C2Cx', type: 'TIMTextElem', payload: { text: 'line one\r\nsee https://example.com/a  ' } },
      me,
    )!;
    expect(message.text).toBe('line one\nsee https://example.com/a');
    expect(message.customData).toBe('line one\r\nsee https://example.com/a');
    expect(message.previewText).toBe('line one see');
  });

  it.each([
    [[{ type: 0, url: 'a0' }, { type: 1, url: 'a1' }, { type: 2, url: 'a2' }], 'a2', 'a0'],
    [[{ type: 1, url: 'b1' }, { type: 2, url: 'b2' }, { type: 3, url: 'b3' }], 'b3', 'b1'],
    [[{ type: 1, url: 'c1' }, { type: 4, url: 'c4' }, { type: 3, url: 'c3' }], 'c4', 'c1'],
  ])('image variants %j give imageUrl %s and preview %s', (imageInfoArray, imageUrl, imagePreviewUrl) => {
    expect(normalizeChatMessage({ ID: 'm', conversationID: 'C2Cx', type: 'TIMImageElem', payload: { imageInfoArray } }, me)).toMatchObject({
      imageUrl,
      imagePreviewUrl,
    });
  });

  it.each([
    [{ latitude: '0', longitude: 'east' }, 0, null],
    [{ lat: 1.5, lng: -2 }, 1.5, -2],
    [{}, null, null],
  ])('location %j', (payload, latitude, longitude) => {
    const message = normalizeChatMessage({ ID: 'm', conversationID: 'C2Cx', type: 'TIMLocationElem', payload }, me)!;
    expect([message.locationLatitude, message.locationLongitude]).toEqual([latitude, longitude]);
  });

  it('hides a group-created tip of no known operation, keeps a rename whose name holds those words', () => {
    const created = { ID: 't1', conversationID: 'GROUPg', type: 'TIMGroupTipElem', messageForShow: 'alice 创建群聊', payload: {} };
    expect(normalizeChatMessage(created, me)).toBeNull();
    const renamed = {
      ID: 't2',
      conversationID: 'GROUPg',
      type: 'TIMGroupTipElem',
      payload: { operationType: 6, operatorID: 'alice', groupChangeInfoList: [{ type: 3, value: '周末创建群聊小组' }] },
    };
    expect(normalizeChatMessage(renamed, me)!.text).toBe('alice修改群名称为 周末创建群聊小组');
  });

  // A removal tip naming 10001 as its operator; the cloud writes tips from their operator or the system account.
  const removal = { operationType: 3, operatorID: '10001', memberList: [{ userID: 'carol' }] };
  it.each([
    ['its operator', '10001', 'TIMGroupTipElem', true],
    ['the system account', '@TIM#SYSTEM', 'TIMGroupTipElem', true],
    ['nobody named (the SDK itself)', '', 'TIMGroupTipElem', true],
    ['a member who is not its operator', 'bob', '', false],
  ])('a group tip from %s', (_label, from, type, isTip) => {
    const record = { ID: 't', conversationID: 'GROUPteam', from, type: 'TIMGroupTipElem', messageForShow: '[群提示消息]', payload: removal };
    const message = normalizeChatMessage(record, me)!;
    expect([message.type, message.from]).toEqual([type, from]);
    expect(message.text.includes('踢出')).toBe(isTip);
    const conversation = normalizeConversation({ conversationID: 'GROUPteam', type: 'GROUP', lastMessage: record }, me)!;
    expect([conversation.lastMessageType, conversation.preview.includes('踢出')]).toEqual([type, isTip]);
  });

  it('a recalled sticker keeps its display, a recalled peer text says so', () => {
    const sticker = JSON.stringify({ type: 'vk_sticker', ver: 1, data: { source: 'store', packId: 12, assetId: '9' } });
    const recalledSticker = normalizeChatMessage(
      { ID: 's', conversationID: 'C2Cbob', from: 'bob', isRevoked: true, type: 'TIMCustomElem', payload: { data: sticker } },
      me,
    )!;
    expect([recalledSticker.previewText, recalledSticker.isRevoked, recalledSticker.stickerPackId]).toEqual(['[表情]', true, '12']);
    const text = normalizeChatMessage({ ID: 't', conversationID: 'C2Cbob', from: 'bob', isRevoked: true, type: 'TIMTextElem', payload: { text: 'x' } }, me)!;
    expect([text.previewText, text.text]).toEqual(['对方撤回了一条消息', '对方撤回了一条消息']);
  });

  it('reads a video from the local metadata entry when the payload has no address', () => {
    const localCustomData = JSON.stringify({ vkVideoMessageMeta: { videoUrl: 'blob:v', durationSeconds: 4, snapshotUrl: 'blob:s' } });
    const message = normalizeChatMessage({ ID: 'v', conversationID: 'C2Cx', type: 'TIMVideoFileElem', payload: {}, localCustomData }, me)!;
    expect([message.videoUrl, message.videoSecond, message.videoSnapshotUrl]).toEqual(['blob:v', 4, 'blob:s']);
  });
});

describe('stable ids', () => {
  const base = { conversationID: 'C2Cx' };
  it.each([
    [{ ID: 'abc', sequence: 9 }, 'abc'],
    [{ ID: '', msgID: 'no', sequence: 42 }, 'C2Cx:seq:42'],
    [{ sequence: '42' }, 'C2Cx:seq:42'],
    [{ clientSequence: 3 }, 'C2Cx:client-seq:3'],
    [{ sequence: 12345678901234567890 }, 'C2Cx:seq:12345678901234567168'],
  ])('%j → %s', (raw, expected) => {
    expect(normalizeChatMessage({ ...base, ...raw }, me)!.messageID).toBe(expected);
  });

  it('a tip with random and time', () => {
    const raw = { conversationID: 'GROUPg', type: 'TIMGroupTipElem', random: 7, time: 1000, payload: { operationType: 1 } };
    expect(normalizeChatMessage(raw, me)!.messageID).toBe('GROUPg:TIMGroupTipElem:1:random:7:time:1000');
  });

  it('two signals of one invitation and action from one sender share an id', () => {
    const data = JSON.stringify({ inviteID: 'inv', actionType: 2, data: JSON.stringify({ businessID: 'av_call', data: { cmd: 'videoCall' } }) });
    const raw = () => ({ conversationID: 'C2Cbob', from: 'bob', type: 'TIMCustomElem', payload: { data } });
    expect(normalizeChatMessage(raw(), me)!.messageID).toBe('C2Cbob:custom-signal:inv:action:2:cmd:videoCall:sender:bob');
    expect(normalizeChatMessage(raw(), me)!.messageID).toBe(normalizeChatMessage(raw(), me)!.messageID);
  });

  it('custom data without identifying fields uses the fingerprint', () => {
    expect(computeStableTextFingerprint('abc')).toBe('h1a47e90b');
    const raw = { conversationID: 'C2Cbob', from: 'bob', type: 'TIMCustomElem', payload: { data: 'abc' } };
    expect(normalizeChatMessage(raw, me)!.messageID).toBe('C2Cbob:custom-raw:bob:h1a47e90b');
  });

  it.each([
    [{ msgFlagBits: 9 }, false],
    [{ msgFlagBits: 8 }, true],
    [{ isPlaceMessage: '2' }, true],
    [{ cloudCustomData: '{"isRevoke":"TRUE"}' }, true],
    [{ cloudCustomData: '{"isRevoke":1}' }, true],
    [{ cloudCustomData: '{"isRevoke":"yes"}' }, false],
    [{ cloudCustomData: 'isRevoke' }, false],
  ])('revoke marker %j → %j', (record, expected) => {
    expect(isMessageMarkedRevoked(record)).toBe(expected);
  });

  it('a bare revoke record with a sequence is a recall; without one it is not placeable as such', () => {
    const message = normalizeChatMessage({ conversationID: 'C2Cbob', revoker: 'u1', sequence: 5, payload: {} }, me)!;
    expect([message.isRevoked, message.previewText, message.messageID]).toEqual([true, '对方撤回了一条消息', 'C2Cbob:seq:5']);
  });
});

describe('previews', () => {
  const preview = (lastMessage: Record<string, unknown>, kind: 'c2c' | 'group' = 'c2c', reader = me) => resolveConversationPreviewBody(lastMessage, kind, reader);
  it.each([
    [{ type: 'TIMTextElem', payload: { text: 'https://x.y' } }, '[暂无消息]'],
    [{ type: 'TIMTextElem', payload: { text: 'a  \n b' } }, 'a b'],
    [{ type: 'TIMSoundElem' }, '[语音]'],
    [{ type: 'TIMImageElem', status: 'unSend' }, '发送中… [图片]'],
    [{ type: 'TIMTextElem', status: 'sending', payload: { text: '' } }, '发送中… [暂无消息]'],
    [{ type: 'TIMTextElem', status: 'sending', isRevoked: true, from: 'me' }, '您撤回了一条消息'],
    [{ type: 'TIMLocationElem', payload: { description: '\n 广场 \r\n二楼' } }, '[位置] 广场'],
    [{ type: 'TIMRelayElem' }, '[聊天记录]'],
    [{ type: 'TIMWhatever', messageForShow: '新消息' }, '新消息'],
    [{}, '[消息]'],
  ])('%j → %s', (message, expected) => {
    expect(preview(message)).toBe(expected);
  });

  // The reader knows al as the team's administrator and carol as a plain member; nothing of dan.
  const teamReader = { loginUserId: 'me', groupRoleOf: (groupID: string, userID: string) => (groupID === 'team' ? ({ al: 'Admin', carol: 'Member' }[userID] ?? '') : '') };
  const marker = '{"isRevoke":true,"revokeByAdmin":true}';
  it.each([
    [{ isRevoked: true, from: 'bob', friendRemark: 'Bobby', nick: 'B' }, 'Bobby撤回了一条消息'],
    [{ isRevoked: true, from: 'bob', revoker: 'al' }, '管理员撤回了一条消息'],
    [{ isRevoked: true, from: 'bob', revokerInfo: { userID: 'al' }, cloudCustomData: marker }, '管理员撤回了一条消息'],
    [{ isRevoked: true, from: 'bob', revoker: 'own', conversationID: 'GROUPteam' }, '管理员撤回了一条消息'],
    // Only the cloud's recall names an operator: the marker alone, edited in by anyone, names nobody.
    [{ isModified: true, from: 'bob', cloudCustomData: marker }, '此消息已被撤回'],
    [{ isRevoked: true, from: 'bob', cloudCustomData: marker }, '此消息已被撤回'],
    [{ from: 'bob', nick: 'B', cloudCustomData: marker }, '此消息已被撤回'],
    [{ isRevoked: true, from: 'bob', revoker: 'carol' }, '此消息已被撤回'],
    [{ isRevoked: true, from: 'bob', revoker: 'dan', cloudCustomData: marker }, '此消息已被撤回'],
    [{ isModified: true, from: 'bob', revoker: 'al', cloudCustomData: marker }, '此消息已被撤回'],
    [{ isRevoked: true, from: 'bob', nick: 'B', revoker: 'bob', cloudCustomData: marker }, 'B撤回了一条消息'],
    [{ isRevoked: true, from: 'bob', nick: 'B', cloudCustomData: '{"isRevoke":true}' }, 'B撤回了一条消息'],
    [{ isRevoked: true, from: 'me' }, '您撤回了一条消息'],
  ])('group recall %j → %s', (message, expected) => {
    const reader = { ...teamReader, groupOwnerOf: (groupID: string) => (groupID === 'team' ? 'own' : '') };
    expect(preview({ type: 'TIMTextElem', groupID: 'team', ...message }, 'group', reader)).toBe(expected);
  });

  const custom = (data: string, extra: Record<string, unknown> = {}) => preview({ type: 'TIMCustomElem', payload: { data, ...extra } });
  it.each([
    [JSON.stringify({ type: 'vk_card', ver: 1, data: { userId: 'u1', nickname: 'Ann' } }), '[名片] Ann'],
    [JSON.stringify({ type: 'vk_card', ver: 1, data: { userID: 'u1' } }), '[名片] u1'],
    [JSON.stringify({ type: 'vk_card', ver: 2, data: { nickname: 'Ann' } }), '[名片] Ann'],
    [JSON.stringify({ type: 'vk_mini_program', ver: 1, data: { title: '天气', url: 'https://w' } }), '[小程序] · 天气'],
    [JSON.stringify({ type: 'vk_mini_program', ver: 1, data: { url: 'https://w' } }), '[小程序]'],
    ['group_create', '群聊创建成功！'],
    // The claimed operator is believed only from the group's owner; this record names no sender.
    [JSON.stringify({ businessID: 'group_create', opUser: 'alice', content: '创建群组' }), '创建群组'],
    [JSON.stringify({ foo: 1 }), '[自定义消息]'],
    [JSON.stringify({ businessID: '1', mediaType: 2, duration: 65 }), '视频通话 · 01:05'],
    [JSON.stringify({ businessID: '1', mediaType: 2 }), '视频通话'],
    [JSON.stringify({ businessID: '1', mediaType: 3 }), '通话记录'],
  ])('custom data %s → %s', (data, expected) => {
    expect(custom(data)).toBe(expected);
  });

  it('a description wins when the data is not JSON', () => {
    expect(custom('plain', { description: '[群聊创建成功]' })).toBe('[群聊创建成功]');
  });

  it('hides signalling in the cloud custom data only when it is parsed JSON with the keys at its top level', () => {
    const card = JSON.stringify({ type: 'vk_card', ver: 1, data: { userId: 'u1', nickname: 'Ann' } });
    const reply = JSON.stringify({ reply: { abstract: '我们 VideoCall 吧，然后 hangup' } });
    expect(preview({ type: 'TIMCustomElem', payload: { data: card }, cloudCustomData: reply })).toBe('[名片] Ann');
    expect(preview({ type: 'TIMCustomElem', payload: { data: card }, cloudCustomData: '{"cmd":"hangup"}' })).toBe('');
    expect(preview({ type: 'TIMCustomElem', payload: { data: card }, cloudCustomData: 'hangup' })).toBe('[名片] Ann');
    expect(preview({ type: 'TIMCustomElem', payload: { data: '{"x":"hangup"}' } })).toBe('');
  });

  it('a card whose nickname holds a signalling word still shows', () => {
    expect(custom(JSON.stringify({ type: 'vk_card', ver: 1, data: { userId: 'u1', nickname: 'Hangup' } }))).toBe('[名片] Hangup');
  });

  it.each([
    ['群提示', { operationType: 2, operatorID: 'bob' }, 'bob退出群聊'],
    ['alice 修改群头像为 https://img/x.png', {}, 'alice 修改了群头像'],
  ])('group tip shown as %s', (messageForShow, payload, expected) => {
    expect(preview({ type: 'TIMGroupTipElem', messageForShow, payload }, 'group')).toBe(expected);
  });
});

describe('group tip texts', () => {
  it.each([
    [4, 4],
    ['4', 4],
    ['GRP_TIP_MBR_SET_ADMIN', 4],
    ['MBR_CANCELED_ADMIN', 5],
    ['', -1],
    [undefined, -1],
  ])('operation type %j → %i', (operationType, expected) => {
    expect(resolveGroupTipOperationType({ operationType })).toBe(expected);
  });

  it.each([
    [{ operationType: 1, memberList: [{ userID: 'u1' }, { userID: 'u2' }] }, '用户u1、u2加入了群聊'],
    [{ operationType: 1, memberList: [], userIDList: ['a', 'b'] }, '用户a、b加入了群聊'],
    [{ operationType: 3, opUser: 'alice', userIDList: ['carol'] }, 'alice将carol踢出群组'],
    [{ operationType: 4, memberList: [{ nameCard: 'Bo' }] }, '有人将 Bo 设置为管理员'],
    [
      { operationType: 6, operatorID: 'al', groupChangeInfoList: [{ type: 3, value: 'N' }, { type: 4, value: 'hi' }] },
      'al修改群名称为 N / 群公告为 hi',
    ],
    [{ operationType: 6, operatorID: 'al', groupChangeInfoList: [{ type: 6, boolValue: true }] }, 'al 开启全员禁言'],
    [{ operationType: 6, operatorID: 'al', groupChangeInfoList: [{ type: 6 }] }, 'al 取消全员禁言'],
    [{ operationType: 6, operatorID: 'al', groupChangeInfoList: [{ type: 6, value: 'x' }] }, 'al修改全员禁言状态为 x'],
    [{ operationType: 6, operatorID: 'al', groupChangeInfoList: [{ type: 3, value: 'N' }, { type: 'FACE_URL' }] }, 'al 修改了群头像'],
    [{ operationType: 7, memberList: [{ userID: 'c', nick: 'Cee' }], msgMemberInfo: [{ muteTime: 60 }] }, 'Cee 被禁言'],
    [{ operationType: 99 }, '系统消息 99'],
    [{}, ''],
  ])('%j → %s', (tipSource, expected) => {
    expect(resolveStructuredGroupTipText({}, tipSource)).toBe(expected);
  });
});

describe('call records', () => {
  const signal = (fields: Record<string, unknown>, callData: Record<string, unknown>) =>
    JSON.stringify({ inviteID: 'inv', ...fields, data: JSON.stringify({ businessID: 'av_call', ...callData }) });
  const call = (data: string, extra: Record<string, unknown> = {}, reader = me) =>
    normalizeChatMessage({ ID: 'c', conversationID: 'C2Cpeer', from: 'peer', type: 'TIMCustomElem', payload: { data }, ...extra }, reader);

  // A refusal comes from the callee: the one who refused is whoever sent it.
  it.each([
    ['peer', signal({ actionType: 1, inviter: 'me' }, { call_end: 75, data: { cmd: 'hangup' } }), '通话时长：01:15', 75],
    ['peer', signal({ actionType: 1, inviter: 'me' }, { data: { cmd: 'hangup' } }), '通话时长：00:00', 0],
    ['peer', signal({ actionType: 4, inviter: 'me' }, {}), '对方已拒绝', 0],
    ['me', signal({ actionType: 4, inviter: 'peer' }, {}), '已拒绝', 0],
    ['peer', signal({ actionType: 4, inviter: 'me' }, { line_busy: '' }), '对方忙线中', 0],
    ['me', signal({ actionType: 4, inviter: 'peer' }, { line_busy: '' }), '对方已取消', 0],
  ])('from %s: %s shows %s', (from, data, content, durationSeconds) => {
    expect(call(data, { from })!.callingInfo).toMatchObject({ content, durationSeconds });
  });

  // What a peer's signal says of the caller never puts a record on the user's side that the cloud's
  // sender does not vouch for.
  it.each([
    ['a hang-up naming the user as caller stays with the peer', signal({ actionType: 1, inviter: 'me' }, { call_end: 7261, data: { cmd: 'hangup', inviter: 'me' } }), 'peer', false, '通话时长：121:01'],
    ['a refusal naming a third user is the peer refusing', signal({ actionType: 4, inviter: 'carol' }, {}), 'me', true, '对方已拒绝'],
    ['a refusal naming the peer as caller is still the peer refusing', signal({ actionType: 4, inviter: 'peer' }, {}), 'me', true, '对方已拒绝'],
    ['a time-out naming the user as caller stays with the peer', signal({ actionType: 5, inviter: 'me' }, {}), 'peer', false, '对方已取消'],
  ])('%s', (_name, data, caller, isSelf, content) => {
    const message = call(data, { from: 'peer' })!;
    expect([message.from, message.isSelf, message.callingInfo!.callerId, message.callingInfo!.content]).toEqual([caller, isSelf, caller, content]);
  });

  it('the user’s own hang-up keeps the caller its client wrote', () => {
    const message = call(signal({ actionType: 1, inviter: 'peer' }, { call_end: 5, data: { cmd: 'hangup' } }), { from: 'me' })!;
    expect([message.from, message.isSelf, message.callingInfo!.content]).toEqual(['peer', false, '通话时长：00:05']);
  });

  // Invitations and cancellations come only from the caller: an inviter they name is not believed.
  it.each([
    ['me', signal({ actionType: 2, inviter: 'me' }, {}), 'me', true, '已取消'],
    ['peer', signal({ actionType: 2, inviter: 'me' }, {}), 'peer', false, '对方已取消'],
    ['peer', signal({ actionType: 1, inviter: 'me' }, { data: { cmd: 'videoCall', inviter: 'me' } }), 'peer', false, '发起通话'],
    ['me', signal({ actionType: 1, inviter: 'peer' }, { data: { cmd: 'audioCall' } }), 'me', true, '发起通话'],
  ])('a signal from %s: %s sits with %s', (from, data, caller, isSelf, content) => {
    const message = call(data, { from })!;
    expect([message.from, message.isSelf, message.callingInfo!.callerId, message.callingInfo!.isOutgoing, message.callingInfo!.content]).toEqual([caller, isSelf, caller, isSelf, content]);
  });

  it.each([
    [signal({ actionType: 3, inviter: 'me' }, {})],
    [signal({ actionType: 1, inviter: 'me' }, { call_end: 0, data: { cmd: 'videoCall' } })],
  ])('%s is not shown', (data) => {
    expect(call(data)).toBeNull();
  });

  it('both exclusion flags hide any signal; one alone does not', () => {
    const data = signal({ actionType: 2 }, {});
    expect(call(data, { isExcludedFromLastMessage: true, isExcludedFromUnreadCount: true })).toBeNull();
    expect(call(data, { isExcludedFromLastMessage: true })).not.toBeNull();
  });

  it('a reject sent by the callee is placed on the caller, without the sender picture', () => {
    const message = call(signal({ actionType: 4, inviter: 'me' }, {}), { avatar: 'p.png', nick: 'Peer' })!;
    expect([message.from, message.isSelf, message.avatar, message.nick]).toEqual(['me', true, '', '']);
  });

  it('one-to-one: an inviter that is neither party does not become the caller', () => {
    const message = call(signal({ actionType: 2, inviter: 'mallory' }, {}))!;
    expect([message.from, message.isSelf, message.callingInfo!.content]).toEqual(['peer', false, '对方已取消']);
  });

  it('groups: the inviter counts only when it is the sender', () => {
    const invite = (inviter: string) =>
      normalizeChatMessage(
        { ID: 'g', conversationID: 'GROUPteam', from: 'bob', nameCard: '老王', type: 'TIMCustomElem', payload: { data: signal({ actionType: 1, groupID: 'team', inviter }, { data: { cmd: 'audioCall' } }) } },
        me,
      )!;
    expect([invite('bob').from, invite('bob').callingInfo!.content]).toEqual(['bob', '老王发起了群通话']);
    expect([invite('me').from, invite('me').isSelf]).toEqual(['bob', false]);
  });

  it('a signal without inviter counts as its sender’s, and switchToAudio is audio', () => {
    const received = call(signal({ actionType: 2 }, { data: { cmd: 'switchToAudio' } }))!;
    expect([received.from, received.isSelf, received.callingInfo!.isOutgoing, received.callingInfo!.kind]).toEqual(['peer', false, false, 'audio']);
    const sent = call(signal({ actionType: 2 }, {}), { from: 'me' })!;
    expect([sent.from, sent.isSelf, sent.callingInfo!.content]).toEqual(['me', true, '已取消']);
  });
});

describe('conversations', () => {
  it.each([['@TIM#SYSTEM'], ['@tim#system'], ['C2C@TIM#SYSTEM'], ['c2c_@tim#system']])('system id %s gives null', (conversationID) => {
    expect(normalizeConversation({ conversationID }, me)).toBeNull();
  });

  it('a bare one-to-one id', () => {
    expect(normalizeConversation({ conversationID: 'C2Calice' }, me)).toMatchObject({ userId: 'alice', title: 'alice', avatar: 'A', preview: '', previewBody: '' });
  });

  // The list shows its own "no messages" text for an empty preview; a message of a type without a
  // text of its own still previews as a message.
  it.each([
    ['no last message', undefined, ''],
    ['the empty record of a conversation nobody wrote in', { type: '', payload: {}, lastTime: 0, fromAccount: '', messageForShow: '' }, ''],
    ['an untyped message with a summary', { messageForShow: '新消息' }, '新消息'],
    ['a typed message without any text', { type: 'TIMWhatever', fromAccount: 'bob' }, '[消息]'],
    ['a recalled message', { isRevoked: true, fromAccount: 'bob' }, '对方撤回了一条消息'],
  ])('last message: %s', (_name, lastMessage, expected) => {
    expect(normalizeConversation({ conversationID: 'C2Cbob', lastMessage }, me)!.previewBody).toBe(expected);
  });

  // A conversation's last message names neither its conversation nor its receiver.
  it.each([
    ['the user refused', 'me', 'peer', '已拒绝', false],
    ['the peer refused', 'peer', 'me', '对方已拒绝', true],
  ])('a call record as last message: %s', (_name, fromAccount, inviter, preview, isSelf) => {
    const data = JSON.stringify({ inviteID: 'inv', actionType: 4, inviter, data: JSON.stringify({ businessID: 'av_call', call_type: 1, data: { cmd: 'audioCall' } }) });
    const item = normalizeConversation({ conversationID: 'C2Cpeer', lastMessage: { type: 'TIMCustomElem', fromAccount, payload: { data }, isPeerRead: true } }, me)!;
    expect([item.previewBody, item.lastMessageIsSelf]).toEqual([preview, isSelf]);
  });

  it('a bare group', () => {
    const item = normalizeConversation({ conversationID: 'GROUPg1', type: 'GROUP' }, nobody)!;
    expect([item.title, item.avatar, 'members' in item, 'userId' in item]).toEqual(['群聊', '群', false, false]);
  });

  it.each([
    [{ time: 1_700_000_000 }, 1_700_000_000_000],
    [{ time: 1_700_000_000_123 }, 1_700_000_000_123],
  ])('sort time of %j', (lastMessage, expected) => {
    expect(normalizeConversation({ conversationID: 'C2Cx', lastMessage }, me)!.sortTimeMs).toBe(expected);
  });

  it.each([
    [{ messageRemindType: 'AcceptNotNotify' }, true],
    [{ messageRemindType: 'AcceptAndNotify' }, false],
    [{ messageRemindType: '', recvOpt: 2 }, true],
    [{ message_remind_type: 'Discard' }, true],
  ])('muted by %j', (record, expected) => {
    expect(normalizeConversation({ conversationID: 'C2Cx', ...record }, me)!.muted).toBe(expected);
  });

  it.each([
    [[{ atType: 2, sequence: 5 }, { atTypeArray: [1], sequence: 3 }], ['at-me', 'at-all']],
    [[{ atType: 2 }, { atTypeArray: [1] }], ['at-me', 'at-all']],
    [[{ atTypeArray: [1, 2] }], ['at-all-at-me']],
  ])('mentions %j', (groupAtInfoList, expected) => {
    const item = normalizeConversation({ conversationID: 'GROUPg', groupAtInfoList }, me)!;
    expect(item.atInfoList.map((entry) => entry.type)).toEqual(expected);
    expect([item.atMe, item.atAll, item.atInfoSynced]).toEqual([true, true, true]);
  });

  it('a typing signal as the last message is a weak signal', () => {
    const lastMessage = { type: 'TIMCustomElem', payload: { data: '{"businessID":"user_typing_status"}' } };
    expect(normalizeConversation({ conversationID: 'C2Cx', lastMessage }, me)!.lastMessageIsWeakSignal).toBe(true);
  });
});

describe('pushed conversation lists', () => {
  const asRecordId = (record: unknown) => (record as { conversationID: string }).conversationID;
  const record = (id: string, text: string) => ({ conversationID: `C2C${id}`, unreadCount: 1, lastMessage: { type: 'TIMTextElem', fromAccount: id, lastTime: 1_700_000_000, payload: { text } } });
  const pushedTwice = (first: unknown[], second: unknown[], readerKeys = ['me', 'me']) => {
    const normalize = pushedConversationNormaliser();
    return [normalize(first, me, readerKeys[0]!), normalize(second, me, readerKeys[1]!)] as const;
  };

  it('answers the rows it gave for records alike to the last push, and reads the changed one again', () => {
    const [before, after] = pushedTwice([record('a', 'one'), record('b', 'two')], [record('b', 'three'), record('a', 'one')]);
    expect(after.map((item) => item.previewBody)).toEqual(['three', 'one']);
    expect(after[1]).toBe(before[0]);
    expect(after[0]).not.toBe(before[1]);
  });

  it('reads a record changed in place again, as the SDK keeps its conversation objects', () => {
    const kept = record('a', 'one');
    const normalize = pushedConversationNormaliser();
    normalize([kept], me, 'me');
    kept.lastMessage.payload.text = 'edited';
    kept.unreadCount = 4;
    expect(normalize([kept], me, 'me').map((item) => [item.previewBody, item.unread])).toEqual([['edited', 4]]);
  });

  it('reads a page of the list as a push, leaving what it knows of the conversations beyond the page', () => {
    const normalize = pushedConversationNormaliser();
    const read: unknown[] = [];
    const hear = (record: unknown) => void read.push(asRecordId(record));
    const pushed = normalize([record('a', 'one'), record('b', 'two')], me, 'me', true, hear);
    const page = normalize([record('a', 'one'), record('c', 'new')], me, 'me', false, hear);
    expect(page[0]).toBe(pushed[0]);
    expect(page[1]!.previewBody).toBe('new');
    const again = normalize([record('b', 'two'), record('a', 'one'), record('c', 'new')], me, 'me', true, hear);
    expect(again).toEqual([pushed[1], pushed[0], page[1]]);
    expect(again[0]).toBe(pushed[1]);
    expect(again[2]).toBe(page[1]);
    expect(read).toEqual(['C2Ca', 'C2Cb', 'C2Cc']);
  });

  it('reads every record again once the reader changed, and forgets conversations that left', () => {
    const [before, after] = pushedTwice([record('a', 'one')], [record('a', 'one')], ['me\n0', 'me\n1']);
    expect(after[0]).not.toBe(before[0]);
    expect(after[0]).toEqual(before[0]);
    const normalize = pushedConversationNormaliser();
    const first = normalize([record('a', 'one'), { conversationID: '@TIM#SYSTEM' }], me, 'me');
    expect(first.map((item) => item.id)).toEqual(['C2Ca']);
    normalize([], me, 'me');
    expect(normalize([record('a', 'one')], me, 'me')[0]).not.toBe(first[0]);
  });
});

describe('SDK error texts', () => {
  it.each([
    [new Error(JSON.stringify({ code: 10017, message: 'you have been forbidden to speak' })), 'x', '你已被禁言'],
    [{ code: 10010, message: 'x' }, 'f', '群聊不存在或已解散'],
    [{ errorCode: 10014 }, 'f', '群成员已满，无法加入'],
    ['failed with code=10016 here', 'f', '当前操作被系统拦截，请稍后再试'],
    ['ErrorCode: 8508', 'f', '当前群不允许申请加入'],
    [{ code: 10007, message: 'no' }, '加入群聊失败', '当前群不允许申请加入'],
    [{ code: 10007, message: 'no' }, '邀请成员失败', '当前操作无权限'],
    [{ code: 10006, message: 'group does not exist' }, 'f', '操作过于频繁，请稍后再试'],
    [null, '发送消息失败', '发送消息失败'],
    [new Error(''), '撤回消息失败', '撤回消息失败'],
    ['something odd', 'f', 'something odd'],
    // The SDK's own rejections wrap code and message in the error's message, the message unquoted.
    [new Error('sendMessage failed. error: {"message": Content security audit failed, "code": 80001} type:TIMTextElem from:a to:b'), 'f', 'Content security audit failed'],
    [new Error('joinGroup failed. error: {"message": , "code": 10013} '), '加入群聊失败', '你已经在群里了'],
    [new Error('joinGroup failed. error: {"message": no way, "code": 10007} '), '加入群聊失败', '当前群不允许申请加入'],
    [new Error('revokeMessage failed. error: {"message": , "code": 2024} '), '撤回消息失败', '撤回消息失败'],
    [new Error('getMessageList failed. error: {"message": [getMessageList] Missing required params: "conversationID"} '), 'f', '[getMessageList] Missing required params: "conversationID"'],
    [new Error('sendMessage failed. error: {"message": you are forbidden to speak in this group, "code": 10017} '), 'f', '你已被禁言'],
  ])('%j with %s → %s', (error, fallback, expected) => {
    expect(normalizeSdkErrorMessage(error, fallback)).toBe(expected);
  });
});
