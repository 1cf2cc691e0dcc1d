// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { localizeFriendAddError, pickFriendRequestWording } from './friendRequestTexts';

describe('pickFriendRequestWording', () => {
  it('fills the own name, or "我" when it is empty, into every place', () => {
    expect(pickFriendRequestWording('  ', () => 0.99)).toBe('你好～我来报到啦 我是我的昵称');
    expect(pickFriendRequestWording(' Alice ', () => 0)).toBe('叮咚～你的小可爱Alice正在敲门');
  });
});

describe('localizeFriendAddError', () => {
  it.each([
    [30516, '', '对方不允许任何人添加为好友'],
    [30614, 'blacklist', '对方已将你加入黑名单'],
    [30614, 'In BLACK LIST', '对方已将你加入黑名单'],
    [30614, '', '好友申请不存在或已处理'],
    [1, 'Err_SNS_FriendAdd_Friend_Allow_Type_Forbid', '操作失败：对方不允许任何人加好友'],
    [-1, '  ', '添加好友失败'],
    [-1, ' 网络错误 ', '网络错误'],
  ])('code %i with %j reads %j', (code, message, text) => {
    expect(localizeFriendAddError(code, message)).toBe(text);
  });
});
