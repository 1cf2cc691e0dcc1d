import { flushPromises, mount, type VueWrapper } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Component } from 'vue';
import GroupCallInviteDialog from '../../calls/overlays/GroupCallInviteDialog.vue';
import type { MemberSource } from '../../calls/overlays/groupCallMembers';
import { imService, type GroupMember } from '../../chat-service';
import ForwardCardDialog from '../../chat/forward/ForwardCardDialog.vue';
import ChatSessionHeader from '../../chat/header/ChatSessionHeader.vue';
import LocationPickerDialog from '../../chat/location/LocationPickerDialog.vue';
import { groupProfile } from '../../chat/testing/groupProfileFixture';
import AddFriendGroupDialog from '../../contacts/finding/AddFriendGroupDialog.vue';
import { fakeContactServices, mountWithServices, unmountAll } from '../../contacts/services/contactTestServices';
import FriendRemarkDialog from '../../contacts/friendProfile/FriendRemarkDialog.vue';
import GroupManageDialog from '../../contacts/groupManage/GroupManageDialog.vue';
import GroupMemberActionDialog from '../../contacts/groupMembers/GroupMemberActionDialog.vue';
import GroupMuteDurationDialog from '../../contacts/groupMembers/GroupMuteDurationDialog.vue';
import GroupProfileDetailModal from '../../contacts/groupSidebar/GroupProfileDetailModal.vue';
import { GroupRegistryApi, type GroupRegistryRecord } from '../../contacts/services/groupRegistryApi';
import GroupTransferOwnerDialog from '../../contacts/groupMembers/GroupTransferOwnerDialog.vue';
import JoinGroupDialog from '../../contacts/finding/JoinGroupDialog.vue';
import GlobalSearchModal from '../../home/search/GlobalSearchModal.vue';
import ProfileEditPopup from '../../settings/profile/ProfileEditPopup.vue';
import { PROFILE_WINDOW_SERVICES, type ProfileWindowServices } from '../../settings/profile/profileWindowServices';
import { browserStorage } from '../../test-support/memoryStorage';
import { StorageKeys } from '../storage/storageKeys';

const mounted: VueWrapper[] = [];
afterEach(() => {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  unmountAll();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

function keep(wrapper: VueWrapper): VueWrapper {
  mounted.push(wrapper);
  return wrapper;
}

const member = (userID: string, role = 'Member'): GroupMember => ({ userID, nick: userID, nameCard: '', avatar: 'https://a/x.png', role, muteTime: 0 });
const ROSTER = [member('me', 'Owner'), member('m1'), member('m2')];

/** Contact services whose group `g1` the user owns, with `ROSTER` as its members. */
function groupFakes() {
  const fakes = fakeContactServices();
  fakes.im.getGroupProfile.mockResolvedValue(groupProfile('g1', { name: '读书会', role: 'Owner' }) as never);
  fakes.im.getGroupMemberList.mockResolvedValue({ list: ROSTER, nextSeq: '0', finished: true } as never);
  return fakes;
}

function button(text: string, root: ParentNode = document.body): HTMLButtonElement {
  const found = [...root.querySelectorAll<HTMLButtonElement>('button')].find((candidate) => candidate.textContent?.trim() === text);
  if (!found) throw new Error(`no button ${text}`);
  return found;
}

async function click(element: HTMLElement): Promise<void> {
  element.click();
  await flushPromises();
}

interface DialogCase {
  dialog: string;
  /** Mounts the dialog, closed. */
  mount: () => VueWrapper;
  /** What the user does before reaching the opener. */
  prepare?: (wrapper: VueWrapper) => Promise<void>;
  /** The element the user is on when the dialog opens; a button outside the dialog unless given. */
  opener?: () => HTMLElement;
  open: (wrapper: VueWrapper) => Promise<void>;
  close: (wrapper: VueWrapper) => Promise<void>;
  /** The field that must have the focus once the dialog is open. */
  field: () => Element | null;
  /** Where the dialog puts the caret in its field, when it places it. */
  caret?: [number, number];
}

/** A dialog that opens and closes with its `open` prop. */
function propDialog(dialog: string, mountClosed: () => VueWrapper, field: string, extra: Partial<DialogCase> = {}): DialogCase {
  return {
    dialog,
    mount: mountClosed,
    open: async (wrapper) => {
      await wrapper.setProps({ open: true });
      await flushPromises();
    },
    close: async (wrapper) => {
      await wrapper.setProps({ open: false });
      await flushPromises();
    },
    field: () => document.querySelector(field),
    ...extra,
  };
}

function withContacts(component: Component, props: Record<string, unknown>): () => VueWrapper {
  return () => mountWithServices(component, { open: false, ...props }, groupFakes());
}

function plain(component: Component, props: Record<string, unknown>, stubs: Record<string, boolean> = {}): () => VueWrapper {
  return () => keep(mount(component, { props: { open: false, ...props } as never, attachTo: document.body, global: { stubs } }));
}

const callMembers: MemberSource = {
  getLoginUserId: () => 'me',
  getGroupMemberList: async () => ({ list: ROSTER, nextSeq: '0', finished: true }),
  getUserProfiles: async () => [],
};

const joinable: GroupRegistryRecord = { imGroupId: 'g7', groupName: '读书会', groupNo: '10086', faceUrl: '', introduction: '' } as GroupRegistryRecord;

function profileWindowServices(): ProfileWindowServices {
  const storage = browserStorage();
  storage.set(StorageKeys.userInfoCache, JSON.stringify({ nickname: '小林' }));
  return {
    platform: 'web',
    desktop: false,
    storage,
    chat: { readOwnProfile: async () => null, readAvatar: async () => '', update: async () => undefined },
    listenProfileUpdates: async () => () => undefined,
  } as unknown as ProfileWindowServices;
}

/** The chat header of group `g1`, owned by the user, with its more menu open. */
function groupHeader(): VueWrapper {
  vi.spyOn(imService, 'getGroupProfile').mockResolvedValue(groupProfile('g1', { name: '读书会', role: 'Owner' }));
  vi.spyOn(GroupRegistryApi, 'resolveByImGroupId').mockResolvedValue({ groupNo: '10086' } as never);
  const conversation = { id: 'GROUPg1', kind: 'group', title: '读书会', avatar: '', online: false, pinned: false, muted: false } as const;
  return keep(mount(ChatSessionHeader, { props: { conversation }, attachTo: document.body }));
}

function headerEditor(dialog: string, title: string, field: string, caret: [number, number]): DialogCase {
  return {
    dialog,
    mount: groupHeader,
    prepare: async () => {
      await flushPromises();
      await click(document.querySelector<HTMLButtonElement>('button[aria-label="更多"]')!);
      // The card's editors come with the group's profile, read once the header has painted.
      await vi.waitFor(() => expect(document.querySelector(`button[title="${title}"]`)).not.toBeNull());
    },
    opener: () => document.querySelector<HTMLElement>(`button[title="${title}"]`)!,
    open: () => click(document.querySelector<HTMLButtonElement>(`button[title="${title}"]`)!),
    close: async () => {
      document.querySelector<HTMLInputElement>(field)!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      await flushPromises();
    },
    field: () => document.querySelector(field),
    caret,
  };
}

const CASES: DialogCase[] = [
  propDialog('the group notice editor', plain(GroupProfileDetailModal, { title: '群公告', content: '周五读书', canEdit: true }), '[data-dialog="group-profile-detail"] textarea', {
    open: async (wrapper) => {
      await wrapper.setProps({ open: true });
      await click(button('编辑'));
      await wrapper.setProps({ editing: true });
    },
    caret: [4, 4],
  }),
  // Read only, the notice itself takes the focus: Escape and Tab work before any 编辑.
  propDialog('the group notice, read only', plain(GroupProfileDetailModal, { title: '群公告', content: '周五读书', canEdit: true }), '[data-dialog="group-profile-detail"]'),
  headerEditor('the group name editor', '编辑群名称', '.chat-session-card-line input', [0, 3]),
  headerEditor('the own nickname editor', '编辑群昵称', '.chat-session-namecard input', [0, 0]),
  {
    dialog: 'join group, once the group has loaded',
    mount: () => mountWithServices(JoinGroupDialog, { open: true, embedded: true, group: null }, groupFakes()),
    open: async (wrapper) => {
      await wrapper.setProps({ group: joinable });
      await flushPromises();
    },
    close: async (wrapper) => {
      await wrapper.setProps({ group: null });
      await flushPromises();
    },
    field: () => document.querySelector('[data-view="join-group"] textarea'),
    caret: ['你好，我想加入群聊'.length, '你好，我想加入群聊'.length],
  },
  propDialog('owner transfer, once the members have loaded', withContacts(GroupTransferOwnerDialog, { groupId: 'g1', friends: [] }), '[data-dialog="group-transfer-owner"] input'),
  propDialog('member removal', withContacts(GroupMemberActionDialog, { mode: 'remove', groupId: 'g1', friends: [] }), '[data-dialog="group-member-action"] input'),
  propDialog('member invitation', withContacts(GroupMemberActionDialog, { mode: 'invite', groupId: 'g1', friends: [] }), '[data-dialog="group-member-action"] input'),
  propDialog('member mute duration', plain(GroupMuteDurationDialog, { targetName: 'm1' }), '[data-dialog="group-mute-duration"] .mute-options button'),
  {
    dialog: 'group management, its member mute picker',
    mount: () => mountWithServices(GroupManageDialog, { open: true, groupId: 'g1', friends: [] }, groupFakes()),
    prepare: async () => {
      await flushPromises();
    },
    opener: () => button('添加', document.querySelector('.manage-dialog')!),
    open: () => click(button('添加', document.querySelector('.manage-dialog')!)),
    close: () => click(button('取消', document.querySelector('[data-overlay="mute-picker"]')!)),
    field: () => document.querySelector('[data-overlay="mute-picker"] input'),
  },
  propDialog('friend remark', plain(FriendRemarkDialog, { name: 'Bob', value: '老同学' }), '[data-dialog="friend-remark"] input', { caret: [3, 3] }),
  propDialog('forwarding', plain(ForwardCardDialog, { title: '转发' }), '.forward-dialog-search'),
  propDialog('the location picker', plain(LocationPickerDialog, {}), '.location-picker-search input'),
  propDialog(
    'global search, the kept keyword selected',
    plain(GlobalSearchModal, { keyword: '读书', mode: 'global', currentConversation: null, conversations: [], friends: [], groups: [] }),
    '.global-search-card input',
    { caret: [0, 2] },
  ),
  propDialog('the group call member picker', plain(GroupCallInviteDialog, { groupId: 'g1', title: '选择群语音通话成员', confirmText: '发起群语音', maxSelectable: 8, source: callMembers }), '[data-testid="group-call-picker"] input'),
  {
    dialog: 'the profile edit view, once the profile has loaded',
    mount: () => {
      const wrapper = keep(mount({ template: '<ProfileEditPopup v-if="shown" web-modal />', components: { ProfileEditPopup }, data: () => ({ shown: false }) }, { attachTo: document.body, global: { provide: { [PROFILE_WINDOW_SERVICES as symbol]: profileWindowServices() } } }));
      return wrapper;
    },
    open: async (wrapper) => {
      await wrapper.setData({ shown: true });
      await flushPromises();
    },
    close: async (wrapper) => {
      await wrapper.setData({ shown: false });
      await flushPromises();
    },
    field: () => document.querySelector('.profile-form input'),
    caret: [2, 2],
  },
];

describe('dialogs that take typing and the keyboard focus', () => {
  it.each(CASES.map((entry) => [entry.dialog, entry] as const))('%s: the first field takes the focus on opening, the opener gets it back on closing', async (_name, entry) => {
    const wrapper = entry.mount();
    await entry.prepare?.(wrapper);
    const opener = entry.opener?.() ?? document.body.appendChild(document.createElement('button'));
    opener.focus();
    await entry.open(wrapper);
    const field = entry.field();
    expect(field).not.toBeNull();
    expect(document.activeElement).toBe(field);
    if (entry.caret) {
      const text = field as HTMLInputElement;
      expect([text.selectionStart, text.selectionEnd]).toEqual(entry.caret);
    }

    await entry.close(wrapper);
    expect(document.activeElement).toBe(opener);
  });
});

describe('a dialog inside another one', () => {
  it('leaves the focus where the outer dialog puts it when both close: the join form found in 添加好友/群', async () => {
    const fakes = fakeContactServices();
    fakes.groups.resolve.mockResolvedValue({ ...joinable, groupNo: '100001' } as never);
    fakes.im.getGroupProfile.mockResolvedValue(groupProfile('g7', { name: '读书会', joinOption: 'FreeAccess' }) as never);
    const opener = document.body.appendChild(document.createElement('button'));
    opener.focus();
    const outer = mountWithServices(AddFriendGroupDialog, { open: false, selfName: 'Alice', selfVektaId: 'alice' }, fakes);
    await outer.setProps({ open: true });
    await click(button('找群'));
    const search = document.querySelector<HTMLInputElement>('[data-dialog="add-friend-group"] input')!;
    expect(document.activeElement).toBe(search);
    search.value = '100001';
    search.dispatchEvent(new Event('input'));
    search.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true }));
    await flushPromises();
    expect(document.activeElement).toBe(document.querySelector('[data-view="join-group"] textarea'));

    await outer.setProps({ open: false });
    await flushPromises();
    expect(document.activeElement).toBe(opener);
  });
});
