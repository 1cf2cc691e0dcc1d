import { afterEach, describe, expect, it, vi } from 'vitest';
import { flushPromises } from '@vue/test-utils';
import GroupChatSidebar from './GroupChatSidebar.vue';
import { buttonNamed, buttonsNamed, fakeContactServices, mountWithServices, unmountAll } from '../services/contactTestServices';

afterEach(unmountAll);

const CONVERSATION = { id: 'GROUPg1', kind: 'group', members: 0 };

function profile(fields: Record<string, unknown>) {
  return { groupID: 'g1', name: '读书会', notice: '', introduction: '', memberCount: 2, role: 'Member', allowOpenProfile: false, ...fields };
}

function sidebarFakes(role: string) {
  const fakes = fakeContactServices();
  fakes.im.getGroupProfile.mockResolvedValue(profile({ role }) as never);
  fakes.im.getGroupMemberList.mockResolvedValue({
    list: [
      { userID: 'm1', nick: 'Mia', nameCard: '', avatar: '', role: 'Member', muteTime: 0 },
      { userID: 'o1', nick: 'Oscar', nameCard: '', avatar: '', role: 'Owner', muteTime: 0 },
    ],
    nextSeq: '0',
    finished: true,
  } as never);
  return fakes;
}

/** Opens the shown card's detail, starts editing it and types `text` into it. */
async function typeIntoCardEditor(text: string) {
  document.querySelector<HTMLButtonElement>('.group-sidebar-card')!.click();
  await flushPromises();
  buttonNamed('编辑').click();
  await flushPromises();
  const area = document.querySelector<HTMLTextAreaElement>('[data-dialog="group-profile-detail"] textarea')!;
  area.value = text;
  area.dispatchEvent(new Event('input'));
}

/** Mounts the sidebar on the first group, saves 读书会改到周五 as its notice and opens the second group before the save is answered. */
async function saveNoticeThenSwitchGroup(fakes: ReturnType<typeof sidebarFakes>): Promise<void> {
  const wrapper = mountWithServices(GroupChatSidebar, { conversation: CONVERSATION, open: true }, fakes);
  await afterNextFrame();
  await typeIntoCardEditor('读书会改到周五');
  buttonNamed('保存').click();
  await wrapper.setProps({ conversation: { id: 'GROUPg2', kind: 'group', members: 0 } });
  await flushPromises();
}

/** Past the next frame and the tasks it queued, with their promises settled. */
async function afterNextFrame(): Promise<void> {
  await new Promise<void>((done) => requestAnimationFrame(() => setTimeout(done, 0)));
  await flushPromises();
}
const editor = () => document.querySelector('[data-dialog="group-profile-detail"] textarea');
const memberNames = () => [...document.querySelectorAll('.group-sidebar-name')].map((name) => name.textContent);

describe('GroupChatSidebar', () => {
  it('lists the owner first and shows an empty notice; an ordinary member cannot edit or open profiles', async () => {
    const fakes = sidebarFakes('Member');
    mountWithServices(GroupChatSidebar, { conversation: CONVERSATION, open: true }, fakes);
    await vi.waitFor(() => expect(memberNames()).toEqual(['Oscar', 'Mia']));
    expect(document.querySelector('.group-sidebar-card-text')?.textContent).toBe('暂无群公告');
    expect([...document.querySelectorAll<HTMLButtonElement>('.group-sidebar-member button')].every((button) => button.disabled)).toBe(true);
    document.querySelector<HTMLButtonElement>('.group-sidebar-card')!.click();
    await flushPromises();
    expect(buttonsNamed('编辑')).toEqual([]);
  });

  it("asks for a group's members after the frame that shows it, with the previous group's members gone at once", async () => {
    // Frames, and the wait a page without frames falls back on, come only when the test lets
    // them: on a loaded machine one could otherwise slip in before a check.
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
    try {
      const letTheNextFrameRun = async () => {
        vi.advanceTimersToNextFrame();
        await vi.runOnlyPendingTimersAsync();
        await flushPromises();
      };
      const fakes = sidebarFakes('Member');
      const wrapper = mountWithServices(GroupChatSidebar, { conversation: CONVERSATION, open: true }, fakes);
      await flushPromises();
      expect(fakes.im.getGroupMemberList).not.toHaveBeenCalled();
      expect(document.querySelector('.group-sidebar-body')?.textContent).toContain('正在加载成员...');
      await vi.waitFor(() => expect(memberNames()).toEqual(['Oscar', 'Mia']));
      await wrapper.setProps({ conversation: { id: 'GROUPg2', kind: 'group', members: 0 } });
      await flushPromises();
      expect(memberNames()).toEqual([]);
      expect(fakes.im.getGroupMemberList.mock.calls.map((call) => (call as unknown[])[0])).toEqual(['g1']);
      await letTheNextFrameRun();
      expect(fakes.im.getGroupMemberList.mock.calls.map((call) => (call as unknown[])[0])).toEqual(['g1', 'g2']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('a further page that sorts in between gives each row in view its own member, badge and profile', async () => {
    const fakes = sidebarFakes('Owner');
    fakes.im.getGroupMemberList
      .mockResolvedValueOnce({ list: [{ userID: 'm1', nick: 'Mia', nameCard: '', avatar: '', role: 'Member', muteTime: 0 }, { userID: 'o1', nick: 'Oscar', nameCard: '', avatar: '', role: 'Owner', muteTime: 0 }], nextSeq: '2', finished: false } as never)
      .mockResolvedValueOnce({ list: [{ userID: 'a1', nick: 'Abe', nameCard: '', avatar: '', role: 'Admin', muteTime: 0 }, { userID: 'b1', nick: 'Ben', nameCard: '', avatar: '', role: 'Member', muteTime: 0 }], nextSeq: '0', finished: true } as never);
    const wrapper = mountWithServices(GroupChatSidebar, { conversation: CONVERSATION, open: true }, fakes);
    await vi.waitFor(() => expect(memberNames()).toEqual(['Oscar', 'Mia']));
    document.querySelector('.group-sidebar-body')!.dispatchEvent(new Event('scroll'));
    const rows = () => [...document.querySelectorAll('.group-sidebar-member')].map((row) => [row.querySelector('.group-sidebar-name')!.getAttribute('title'), row.querySelector('.group-sidebar-badge')?.textContent ?? '']);
    await vi.waitFor(() => expect(rows()).toEqual([['Oscar', '群主'], ['Abe', '管理员'], ['Ben', ''], ['Mia', '']]));
    document.querySelectorAll<HTMLButtonElement>('.group-sidebar-member button')[1]!.click();
    expect(wrapper.emitted('open-member-profile')?.map(([request]) => (request as { userId: string }).userId)).toEqual(['a1']);
  });

  /** Two members, Mia then Oscar, with the avatar of row `focused` focused; then a further page sorts Abe in between. */
  async function sortInWhileFocused(focused: number) {
    const fakes = sidebarFakes('Owner');
    fakes.im.getGroupMemberList
      .mockResolvedValueOnce({ list: [{ userID: 'm1', nick: 'Mia', nameCard: '', avatar: '', role: 'Member', muteTime: 0 }, { userID: 'o1', nick: 'Oscar', nameCard: '', avatar: '', role: 'Owner', muteTime: 0 }], nextSeq: '2', finished: false } as never)
      .mockResolvedValueOnce({ list: [{ userID: 'a1', nick: 'Abe', nameCard: '', avatar: '', role: 'Admin', muteTime: 0 }], nextSeq: '0', finished: true } as never);
    const wrapper = mountWithServices(GroupChatSidebar, { conversation: CONVERSATION, open: true }, fakes);
    await vi.waitFor(() => expect(memberNames()).toEqual(['Oscar', 'Mia']));
    const rowsBefore = [...document.querySelectorAll('.group-sidebar-member')];
    document.querySelectorAll<HTMLButtonElement>('.group-sidebar-member button')[focused]!.focus();
    document.querySelector('.group-sidebar-body')!.dispatchEvent(new Event('scroll'));
    await vi.waitFor(() => expect(memberNames()).toEqual(['Oscar', 'Abe', 'Mia']));
    (document.activeElement as HTMLButtonElement).click();
    const opened = wrapper.emitted('open-member-profile')?.map(([request]) => (request as { userId: string }).userId);
    return { rowsBefore, rowsAfter: [...document.querySelectorAll('.group-sidebar-member')], focusedRow: document.activeElement?.closest('.group-sidebar-member'), opened };
  }

  it('a focused avatar follows its member when a further page sorts rows in before it', async () => {
    const { rowsAfter, focusedRow, opened } = await sortInWhileFocused(1);
    // Mia moved to the third row: the focus went with her, and never to the member now in her old row.
    expect(focusedRow).toBe(rowsAfter[2]);
    expect(opened).toEqual(['m1']);
  });

  it('a further page that sorts in before the view fills the rows in view in place, and a member who keeps his row keeps the focus', async () => {
    const { rowsBefore, rowsAfter, focusedRow, opened } = await sortInWhileFocused(0);
    // Each new element would be measured and sized again by the font scaling: only the added row is new.
    expect(rowsAfter.slice(0, 2).every((row, index) => row === rowsBefore[index])).toBe(true);
    expect(focusedRow).toBe(rowsAfter[0]);
    expect(opened).toEqual(['o1']);
  });

  // A scroll of a few rows and a jump as far as a page's end: the rows in view get other members.
  it.each([{ scrolledRows: 6 }, { scrolledRows: 45 }])('a scroll of $scrolledRows rows fills the row elements in place: none is moved, added or dropped', async ({ scrolledRows }) => {
    const fakes = sidebarFakes('Owner');
    const roster = Array.from({ length: 100 }, (_, index) => ({ userID: `u${index}`, nick: `成员 ${index}`, nameCard: '', avatar: '', role: 'Member', muteTime: 0 }));
    fakes.im.getGroupMemberList.mockResolvedValue({ list: roster, nextSeq: '0', finished: true } as never);
    mountWithServices(GroupChatSidebar, { conversation: CONVERSATION, open: true }, fakes);
    await vi.waitFor(() => expect(memberNames()[0]).toBe('成员 0'));
    const rowsBefore = [...document.querySelectorAll('.group-sidebar-member')];
    const rowsBox = document.querySelector('.group-sidebar-rows')!;
    const moves: Node[] = [];
    new MutationObserver((records) => moves.push(...records.flatMap((record) => [...record.addedNodes, ...record.removedNodes]))).observe(rowsBox, { childList: true });
    const body = document.querySelector<HTMLElement>('.group-sidebar-body')!;
    vi.spyOn(body, 'scrollTop', 'get').mockReturnValue(scrolledRows * 44);
    body.dispatchEvent(new Event('scroll'));
    // The window keeps four rows ready above the view.
    await vi.waitFor(() => expect(memberNames()[0]).toBe(`成员 ${scrolledRows - 4}`));
    await flushPromises();
    const rowsAfter = [...document.querySelectorAll('.group-sidebar-member')];
    expect(rowsAfter.length).toBe(rowsBefore.length);
    expect(rowsAfter.every((row, index) => row === rowsBefore[index])).toBe(true);
    expect(moves).toEqual([]);
  });

  it('saves an introduction even when the registry is down, and logs the failed sync', async () => {
    const fakes = sidebarFakes('Admin');
    fakes.groups.syncProfile.mockRejectedValue(new Error('同步群资料失败'));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    mountWithServices(GroupChatSidebar, { conversation: CONVERSATION, open: true }, fakes);
    await afterNextFrame();
    buttonNamed('群简介').click();
    await flushPromises();
    await typeIntoCardEditor('  每周读一本书 ');
    buttonNamed('保存').click();
    await flushPromises();
    expect(fakes.im.updateGroupProfile).toHaveBeenCalledWith({ groupID: 'g1', introduction: '每周读一本书' });
    expect(fakes.groups.syncProfile).toHaveBeenCalledWith({ imGroupId: 'g1', groupName: '读书会', introduction: '每周读一本书' });
    expect(warn).toHaveBeenCalledWith('[GroupChatSidebar] sync group introduction failed', 'g1', expect.any(Error));
    expect(fakes.im.notifyGroupProfileUpdated).toHaveBeenCalledWith('g1');
    expect(fakes.toast.success).toHaveBeenCalledWith('已保存');
    warn.mockRestore();
  });

  it("an introduction saved while a peer renames the group and changes its notice syncs the new name and keeps the peer's notice", async () => {
    const fakes = sidebarFakes('Admin');
    mountWithServices(GroupChatSidebar, { conversation: CONVERSATION, open: true }, fakes);
    await afterNextFrame();
    buttonNamed('群简介').click();
    await flushPromises();
    let saved: () => void = () => undefined;
    fakes.im.updateGroupProfile.mockImplementationOnce(() => new Promise<undefined>((resolve) => (saved = () => resolve(undefined))));
    await typeIntoCardEditor('每周读一本书');
    buttonNamed('保存').click();
    await flushPromises();

    const renamed = profile({ role: 'Admin', name: '读书会·周五', notice: '改到周五晚上' });
    fakes.im.getGroupProfile.mockResolvedValueOnce(renamed as never).mockReturnValue(new Promise(() => undefined));
    const onTip = fakes.im.addOnGroupTipChangedListener.mock.calls[0]![0] as (groupID: string) => void;
    onTip('g1');
    await afterNextFrame();
    saved();
    await flushPromises();
    expect(fakes.groups.syncProfile.mock.calls).toEqual([[{ imGroupId: 'g1', groupName: '读书会·周五', introduction: '每周读一本书' }]]);
    expect(document.querySelector('.group-sidebar-card-text')?.textContent).toBe('每周读一本书');
    buttonNamed('群公告').click();
    await flushPromises();
    expect(document.querySelector('.group-sidebar-card-text')?.textContent).toBe('改到周五晚上');
  });

  it('names a notice that is too long', async () => {
    const fakes = sidebarFakes('Owner');
    fakes.im.updateGroupProfile.mockRejectedValue(new Error('Error: notification is too long'));
    mountWithServices(GroupChatSidebar, { conversation: CONVERSATION, open: true }, fakes);
    await afterNextFrame();
    document.querySelector<HTMLButtonElement>('.group-sidebar-card')!.click();
    await flushPromises();
    buttonNamed('编辑').click();
    await flushPromises();
    buttonNamed('保存').click();
    await flushPromises();
    expect(fakes.toast.error).toHaveBeenCalledWith('群公告太长，请缩短后再试');
    expect(document.querySelector('[data-dialog="group-profile-detail"] textarea')).not.toBeNull();
  });

  it("a notice saved after another group was opened stays out of that group's sidebar", async () => {
    const fakes = sidebarFakes('Owner');
    // The second group answers its first look-up only: what the sidebar shows after the save is its own doing.
    let g2Lookups = 0;
    fakes.im.getGroupProfile.mockImplementation(((id: string) => {
      if (id === 'g1') return Promise.resolve(profile({ role: 'Owner' }));
      g2Lookups += 1;
      return g2Lookups === 1 ? Promise.resolve(profile({ groupID: 'g2', name: '跑步群', notice: '周六早上七点', role: 'Member' })) : new Promise(() => undefined);
    }) as never);
    let saved: () => void = () => undefined;
    fakes.im.updateGroupProfile.mockImplementationOnce(() => new Promise<undefined>((resolve) => (saved = () => resolve(undefined))));
    await saveNoticeThenSwitchGroup(fakes);
    await afterNextFrame();
    saved();
    await afterNextFrame();
    expect(fakes.im.updateGroupProfile).toHaveBeenCalledWith({ groupID: 'g1', notification: '读书会改到周五' });
    expect(document.querySelector('.group-sidebar-card-text')?.textContent).toBe('周六早上七点');
    expect(fakes.toast.success).toHaveBeenCalledWith('已保存');
  });

  it("a save that outlives a switch of group leaves the next group's own save running: its buttons stay off and a second press sends nothing", async () => {
    const fakes = sidebarFakes('Owner');
    fakes.im.getGroupProfile.mockImplementation(((id: string) => Promise.resolve(profile({ groupID: id, role: 'Owner' }))) as never);
    const answers: (() => void)[] = [];
    fakes.im.updateGroupProfile.mockImplementation(() => new Promise<undefined>((resolve) => answers.push(() => resolve(undefined))));
    await saveNoticeThenSwitchGroup(fakes);
    await afterNextFrame();
    await typeIntoCardEditor('跑步改到周日');
    buttonNamed('保存').click();
    await flushPromises();
    answers[0]!();
    await flushPromises();
    const save = buttonNamed('保存中...');
    expect(save.disabled).toBe(true);
    save.click();
    await flushPromises();
    expect(fakes.im.updateGroupProfile.mock.calls).toEqual([[{ groupID: 'g1', notification: '读书会改到周五' }], [{ groupID: 'g2', notification: '跑步改到周日' }]]);
    answers[1]!();
    await flushPromises();
    expect(editor()).toBeNull();
  });

  it("shows none of the previous group's texts or rights while the next one loads, and saves the next group under its own name", async () => {
    const fakes = sidebarFakes('Owner');
    fakes.im.getGroupProfile.mockResolvedValue(profile({ role: 'Owner', notice: '读书会周五见' }) as never);
    const wrapper = mountWithServices(GroupChatSidebar, { conversation: CONVERSATION, open: true }, fakes);
    await afterNextFrame();
    expect(document.querySelector('.group-sidebar-card-text')?.textContent).toBe('读书会周五见');
    let answerNext: () => void = () => undefined;
    fakes.im.getGroupProfile.mockImplementation(((id: string) =>
      id === 'g2'
        ? new Promise((resolve) => (answerNext = () => resolve(profile({ groupID: 'g2', name: '跑步群', notice: '', role: 'Owner' }))))
        : Promise.resolve(profile({ role: 'Owner', notice: '读书会周五见' }))) as never);
    await wrapper.setProps({ conversation: { id: 'GROUPg2', kind: 'group', members: 0 } });
    await flushPromises();
    expect(document.querySelector('.group-sidebar-card-text')?.textContent).toBe('暂无群公告');
    document.querySelector<HTMLButtonElement>('.group-sidebar-card')!.click();
    await flushPromises();
    expect(buttonsNamed('编辑')).toEqual([]);
    buttonNamed('关闭', document.querySelector('[data-dialog="group-profile-detail"]')!).click();
    await afterNextFrame();

    answerNext();
    await flushPromises();
    buttonNamed('群简介').click();
    await flushPromises();
    await typeIntoCardEditor('每周六跑十公里');
    buttonNamed('保存').click();
    await flushPromises();
    expect(fakes.im.updateGroupProfile).toHaveBeenCalledWith({ groupID: 'g2', introduction: '每周六跑十公里' });
    expect(fakes.groups.syncProfile.mock.calls).toEqual([[{ imGroupId: 'g2', groupName: '跑步群', introduction: '每周六跑十公里' }]]);
  });

  it('reloads on a group list naming the group, not on one naming others', async () => {
    const fakes = sidebarFakes('Member');
    mountWithServices(GroupChatSidebar, { conversation: CONVERSATION, open: true }, fakes);
    await afterNextFrame();
    const listener = fakes.im.addOnGroupListUpdatedListener.mock.calls[0]![0] as (groups: { groupID: string }[]) => void;
    listener([{ groupID: 'other' }]);
    await afterNextFrame();
    expect(fakes.im.getGroupProfile).toHaveBeenCalledTimes(1);
    listener([]);
    await afterNextFrame();
    expect(fakes.im.getGroupProfile).toHaveBeenCalledTimes(2);
  });
});
