import { afterEach, describe, expect, it } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import type { FriendApplication, GroupApplication } from '../../chat-service';
import ContactsDetailPane from './ContactsDetailPane.vue';
import { CONTACT_REFRESH_EVENT } from '../services/contactRefresh';
import { buttonNamed, buttonsNamed, deferred, fakeContactServices, mountWithServices, unmountAll } from '../services/contactTestServices';

afterEach(unmountAll);

function application(fields: Partial<FriendApplication>): FriendApplication {
  return { userID: 'u1', avatar: '', nick: '', wording: '', source: '', time: 1_700_000_000, type: '', direction: 'received', ...fields };
}

function groupApplication(fields: Partial<GroupApplication>): GroupApplication {
  return {
    groupID: 'g1',
    groupName: '',
    fromUser: 'u9',
    toUser: '',
    fromUserNickName: ' 小周 ',
    fromUserFaceUrl: '',
    requestMsg: '',
    type: '1',
    handleStatus: 0,
    addTime: 1,
    rawApplication: {},
    ...fields,
  };
}

function text(): string {
  return document.body.textContent ?? '';
}

describe('ContactsDetailPane, new friends', () => {
  it('lists requests newest first with their source lines, and the history below', async () => {
    const fakes = fakeContactServices();
    fakes.im.getFriendApplications.mockResolvedValue([
      application({ userID: 'old', nick: '老王', time: 100, direction: 'sent' }),
      application({ userID: 'new', nick: '小李', time: 200, wording: '我是小李' }),
    ] as never);
    fakes.friends.getPendingRequestSearchBy.mockImplementation(async (id: unknown) => (id === 'new' ? 'email' : 'phone'));
    fakes.friends.listRequestHistory.mockResolvedValue([{ id: '1', fromUserId: 'x', status: '2', rejectMessage: '不认识', fromNickname: '阿强' }] as never);
    mountWithServices(ContactsDetailPane, { groupApplicationUnreadCount: 120 }, fakes);
    await flushPromises();
    const cards = [...document.querySelectorAll('[data-card="application"]')].map((card) => card.textContent);
    expect(cards[0]).toContain('小李');
    expect(cards[0]).toContain('对方通过邮箱搜索添加');
    expect(cards[1]).toContain('等待验证');
    expect(cards[1]).not.toContain('对方通过');
    expect(fakes.friends.getPendingRequestSearchBy).toHaveBeenCalledTimes(1);
    expect(document.querySelector('[data-card="history"]')?.textContent).toContain('已拒绝');
    expect(document.querySelector('.contacts-badge')?.textContent).toBe('99+');
  });

  it('shows a history that failed to load as its error with 重试, never as 暂无处理记录, and reads it again on 重试', async () => {
    const fakes = fakeContactServices();
    fakes.friends.listRequestHistory.mockRejectedValueOnce(new Error('加载好友申请记录失败'));
    mountWithServices(ContactsDetailPane, {}, fakes);
    await flushPromises();
    expect(document.querySelector('.contacts-load-error')?.textContent).toContain('加载好友申请记录失败');
    expect(text()).not.toContain('暂无处理记录');

    fakes.friends.listRequestHistory.mockResolvedValueOnce([{ id: '1', fromUserId: 'x', status: '2', rejectMessage: '', fromNickname: '阿强' }] as never);
    buttonNamed('重试').click();
    await flushPromises();
    expect(document.querySelector('.contacts-load-error')).toBeNull();
    expect(document.querySelector('[data-card="history"]')?.textContent).toContain('阿强');
  });

  it('accepts one request at a time: every action button waits, then refresh, toast and reload follow', async () => {
    const fakes = fakeContactServices();
    fakes.im.getFriendApplications.mockResolvedValue([application({ userID: 'a' }), application({ userID: 'b' })] as never);
    const chat = deferred();
    fakes.im.acceptFriendApplication.mockReturnValue(chat.promise as never);
    mountWithServices(ContactsDetailPane, {}, fakes);
    await flushPromises();
    buttonsNamed('通过')[0]!.click();
    await flushPromises();
    expect([...buttonsNamed('通过'), ...buttonsNamed('拒绝')].every((button) => button.disabled)).toBe(true);
    buttonsNamed('通过')[1]!.click();
    chat.resolve();
    await flushPromises();
    expect(fakes.im.acceptFriendApplication).toHaveBeenCalledTimes(1);
    expect(fakes.friends.acceptFriendRequest).toHaveBeenCalledWith('a');
    expect(fakes.refresh.requestContactRefresh).toHaveBeenCalledWith({
      scopes: ['applications', 'friends', 'care', 'conversations', 'online-status', 'total-unread'],
      delayMs: 80,
      reason: 'accept-friend-application',
      userIDs: ['a'],
    });
    expect(fakes.toast.success).toHaveBeenCalledWith('已通过');
    expect(fakes.im.getFriendApplications).toHaveBeenCalledTimes(2);
    expect(buttonsNamed('通过').every((button) => !button.disabled)).toBe(true);
  });

  it('ends an action at its failing backend step with its message, announcing nothing', async () => {
    const fakes = fakeContactServices();
    fakes.im.getFriendApplications.mockResolvedValue([application({ userID: 'a' })] as never);
    fakes.friends.acceptFriendRequest.mockRejectedValue(new Error('通过好友申请失败'));
    mountWithServices(ContactsDetailPane, {}, fakes);
    await flushPromises();
    buttonNamed('通过').click();
    await flushPromises();
    expect(fakes.refresh.requestContactRefresh).not.toHaveBeenCalled();
    expect(fakes.toast.success).not.toHaveBeenCalled();
    expect(fakes.toast.error).toHaveBeenCalledWith('通过好友申请失败');
    expect(buttonNamed('通过').disabled).toBe(false);
  });

  it('a request another client of the user accepted meanwhile goes from the list when accepting it here fails', async () => {
    const fakes = fakeContactServices();
    fakes.im.getFriendApplications.mockResolvedValueOnce([application({ userID: 'a' })] as never).mockResolvedValue([] as never);
    fakes.im.acceptFriendApplication.mockRejectedValue(new Error('好友申请不存在'));
    mountWithServices(ContactsDetailPane, {}, fakes);
    await flushPromises();
    buttonNamed('通过').click();
    await flushPromises();
    expect(fakes.toast.error).toHaveBeenCalledWith('好友申请不存在');
    expect(buttonsNamed('通过')).toEqual([]);
    expect(document.body.textContent).toContain('暂无实时请求');
  });

  it('rejects with the typed reason and closes its dialog', async () => {
    const fakes = fakeContactServices();
    fakes.im.getFriendApplications.mockResolvedValue([application({ userID: 'a', nick: '小李' })] as never);
    mountWithServices(ContactsDetailPane, {}, fakes);
    await flushPromises();
    buttonNamed('拒绝').click();
    await flushPromises();
    expect(document.querySelector('[data-dialog="reject-friend"] h3')?.textContent).toBe('拒绝申请 · 小李');
    const field = document.querySelector<HTMLTextAreaElement>('[data-dialog="reject-friend"] textarea')!;
    field.value = '  不认识  ';
    field.dispatchEvent(new Event('input'));
    buttonNamed('确认拒绝').click();
    await flushPromises();
    expect(fakes.friends.rejectFriendRequest).toHaveBeenCalledWith('a', '不认识');
    expect(fakes.refresh.requestContactRefresh).toHaveBeenCalledWith({ scopes: ['applications'], delayMs: 80, reason: 'reject-friend-application' });
    expect(document.querySelector('[data-dialog="reject-friend"]')).toBeNull();
  });
});

describe('ContactsDetailPane, group applications and blacklist', () => {
  it('confirms a group application by the applicant name and answers it with the handling message', async () => {
    const fakes = fakeContactServices();
    const pending = groupApplication({});
    fakes.im.getGroupApplications.mockResolvedValue([pending, groupApplication({ fromUser: 'done', handleStatus: 1 })] as never);
    mountWithServices(ContactsDetailPane, { panel: 'group-applications', groups: [{ groupId: 'g1', name: '读书会' }] }, fakes);
    await flushPromises();
    expect(document.querySelectorAll('[data-card="group-application"]')).toHaveLength(1);
    expect(text()).toContain('申请加入：读书会');
    buttonNamed('同意').click();
    await flushPromises();
    expect(text()).toContain('确认同意「小周」加入群聊吗？');
    buttonNamed('确认同意').click();
    await flushPromises();
    expect(fakes.im.handleGroupApplication).toHaveBeenCalledWith(pending, 'agree', '已同意');
    expect(fakes.refresh.requestGroupRefresh).toHaveBeenCalledWith(80, 'accept-group-application');
    expect(fakes.toast.success).toHaveBeenCalledWith('已同意');
  });

  it('lists a blocked user without a chat profile by id, and reloads only for its own scopes', async () => {
    const fakes = fakeContactServices();
    fakes.im.getBlacklistUserIds.mockResolvedValue(['ghost'] as never);
    mountWithServices(ContactsDetailPane, { panel: 'blacklist' }, fakes);
    await flushPromises();
    expect(document.querySelector('[data-card="blacklist"]')?.textContent).toContain('这家伙很懒,什么都没留下');
    expect(fakes.im.getBlacklistUserIds).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new CustomEvent(CONTACT_REFRESH_EVENT, { detail: { scopes: ['friends'] } }));
    await flushPromises();
    expect(fakes.im.getBlacklistUserIds).toHaveBeenCalledTimes(1);
    window.dispatchEvent(new CustomEvent(CONTACT_REFRESH_EVENT, { detail: { scopes: [] } }));
    await flushPromises();
    expect(fakes.im.getBlacklistUserIds).toHaveBeenCalledTimes(2);

    buttonNamed('移除').click();
    await flushPromises();
    expect(fakes.im.removeFromBlacklist).toHaveBeenCalledWith(['ghost']);
    expect(fakes.friends.unblock).toHaveBeenCalledWith('ghost');
    expect(fakes.refresh.requestBlockAndFriendRefresh).toHaveBeenCalledWith(80, 'remove-blacklist');
  });

  it.each([
    { road: 'the business profile answers', answer: { id: '10002', username: 'bob_velm', nickname: 'Bob' }, shown: 'bob_velm' },
    { road: 'the business profile is not found', answer: null, shown: '10002' },
  ])('names a blocked user by the public Velm ID beside the name when $road', async ({ answer, shown }) => {
    const fakes = fakeContactServices();
    fakes.im.getBlacklistUserIds.mockResolvedValue(['10002'] as never);
    fakes.users.query.mockResolvedValue(answer as never);
    mountWithServices(ContactsDetailPane, { panel: 'blacklist' }, fakes);
    await flushPromises();
    expect(fakes.users.query).toHaveBeenCalledWith({ id: '10002' });
    expect(document.querySelector('[data-card="blacklist"] .contacts-muted')?.textContent).toBe(shown);
  });

  it('opens a profile from a row or its picture, once, anchored at the clicked element', async () => {
    const fakes = fakeContactServices();
    fakes.im.getBlacklistUserIds.mockResolvedValue(['u5'] as never);
    const wrapper = mountWithServices(ContactsDetailPane, { panel: 'blacklist' }, fakes);
    await flushPromises();
    const avatar = document.querySelector<HTMLElement>('[data-card="blacklist"] .vk-contact-avatar')!;
    avatar.click();
    expect(wrapper.emitted('open-user-profile')).toEqual([[{ userId: 'u5', anchorEl: avatar, preferredPlacement: 'left' }]]);
  });
});

describe('ContactsDetailPane, a load that answers after a newer one', () => {
  it.each([
    {
      panel: 'new-friends',
      card: 'application',
      button: '通过',
      answerLater: (fakes: ReturnType<typeof fakeContactServices>, answer: Promise<unknown>) => {
        fakes.im.getFriendApplications.mockResolvedValueOnce([application({ userID: 'a', nick: '小李' })] as never);
        fakes.im.getFriendApplications.mockReturnValueOnce(answer as never);
        fakes.im.getFriendApplications.mockResolvedValue([] as never);
      },
      stale: [application({ userID: 'a', nick: '小李' })],
    },
    {
      panel: 'blacklist',
      card: 'blacklist',
      button: '移除',
      answerLater: (fakes: ReturnType<typeof fakeContactServices>, answer: Promise<unknown>) => {
        fakes.im.getBlacklistUserIds.mockResolvedValueOnce(['u5'] as never);
        fakes.im.getBlacklistUserIds.mockReturnValueOnce(answer as never);
        fakes.im.getBlacklistUserIds.mockResolvedValue([] as never);
      },
      stale: ['u5'],
    },
  ])('$panel: a refresh begun before "$button" and answering after it does not bring the card back', async ({ panel, card, button, answerLater, stale }) => {
    const fakes = fakeContactServices();
    const late = deferred<unknown>();
    answerLater(fakes, late.promise);
    mountWithServices(ContactsDetailPane, { panel }, fakes);
    await flushPromises();
    expect(document.querySelectorAll(`[data-card="${card}"]`)).toHaveLength(1);
    buttonNamed('刷新').click();
    buttonNamed(button).click();
    await flushPromises();
    expect(document.querySelectorAll(`[data-card="${card}"]`)).toHaveLength(0);
    late.resolve(stale);
    await flushPromises();
    expect(document.querySelectorAll(`[data-card="${card}"]`)).toHaveLength(0);
  });
});
