import { vi } from 'vitest';
import { mount, type VueWrapper } from '@vue/test-utils';
import type { Component } from 'vue';
import { CONTACT_SERVICES, type ContactServices } from './contactServices';

/** Every service operation as a mock answering nothing; tests set the answers they need. */
export function fakeContactServices() {
  const im = {
    getFriendApplications: vi.fn(async () => []),
    getGroupApplications: vi.fn(async () => []),
    getBlacklistUserIds: vi.fn(async () => []),
    getUserProfiles: vi.fn(async () => []),
    acceptFriendApplication: vi.fn(async () => undefined),
    refuseFriendApplication: vi.fn(async () => undefined),
    handleGroupApplication: vi.fn(async () => undefined),
    removeFromBlacklist: vi.fn(async () => undefined),
    getGroupList: vi.fn(async () => []),
    searchGroupByID: vi.fn(async () => null),
    getGroupProfile: vi.fn(async () => null),
    getGroupsInfo: vi.fn(async () => []),
    joinGroup: vi.fn(async () => undefined),
    getGroupMemberList: vi.fn(async () => ({ list: [], nextSeq: '0', finished: true })),
    searchCloudGroupMembers: vi.fn(async () => ({ list: [], nextCursor: '', finished: true, totalCount: 0, cloudEnabled: true, unavailableReason: '' })),
    searchCloudUsers: vi.fn(async () => ({ list: [], nextCursor: '', finished: true, totalCount: 0, cloudEnabled: true, unavailableReason: '' })),
    updateGroupProfile: vi.fn(async () => undefined),
    notifyGroupProfileUpdated: vi.fn(),
    addOnGroupListUpdatedListener: vi.fn(),
    removeOnGroupListUpdatedListener: vi.fn(),
    addOnGroupTipChangedListener: vi.fn(),
    removeOnGroupTipChangedListener: vi.fn(),
    muteGroupMember: vi.fn(async () => undefined),
    setGroupMemberRole: vi.fn(async () => undefined),
    addGroupMembers: vi.fn(async () => undefined),
    deleteGroupMembers: vi.fn(async () => undefined),
    changeGroupOwner: vi.fn(async () => undefined),
    getLoginUserId: vi.fn(() => 'me'),
  };
  const friends = {
    getPendingRequestSearchBy: vi.fn(async (_id: unknown) => null as string | null),
    listRequestHistory: vi.fn(async () => []),
    acceptFriendRequest: vi.fn(async () => undefined),
    rejectFriendRequest: vi.fn(async () => undefined),
    unblock: vi.fn(async () => undefined),
  };
  const groups = {
    resolve: vi.fn(async () => null),
    syncProfile: vi.fn(async () => undefined),
  };
  const users = {
    getSearchPolicy: vi.fn(async () => ({ enabledFields: ['username', 'phone', 'email'], resolveMode: 'auto' })),
    query: vi.fn(async () => null),
  };
  const uploads = { uploadFile: vi.fn(async () => ({ url: 'https://cdn.test/up.jpg', fileName: 'up.jpg', ossId: '1234567890123456789' })) };
  const avatars = { fetch: vi.fn(async () => [] as { id: string; url: string; ossId?: string }[]) };
  const refresh = {
    requestContactRefresh: vi.fn(async () => undefined),
    requestBlockAndFriendRefresh: vi.fn(async () => undefined),
    requestGroupRefresh: vi.fn(async () => undefined),
  };
  const toast = { success: vi.fn(), error: vi.fn(), warning: vi.fn(), info: vi.fn() };
  const services = { im, friends, groups, users, uploads, avatars, refresh, toast };
  return { ...services, services: services as unknown as ContactServices };
}

export type FakeContactServices = ReturnType<typeof fakeContactServices>;

const mounted: VueWrapper[] = [];

export function mountWithServices<T extends Component>(component: T, props: Record<string, unknown>, fakes: FakeContactServices): VueWrapper {
  const wrapper = mount(component as Component, { props, attachTo: document.body, global: { provide: { [CONTACT_SERVICES as symbol]: fakes.services } } });
  mounted.push(wrapper);
  return wrapper;
}

export function unmountAll(): void {
  for (const wrapper of mounted.splice(0)) wrapper.unmount();
  document.body.innerHTML = '';
}

export function buttonNamed(text: string, root: ParentNode = document.body): HTMLButtonElement {
  const button = [...root.querySelectorAll<HTMLButtonElement>('button')].find((candidate) => candidate.textContent?.trim() === text);
  if (!button) throw new Error(`no button ${text}`);
  return button;
}

export function buttonsNamed(text: string, root: ParentNode = document.body): HTMLButtonElement[] {
  return [...root.querySelectorAll<HTMLButtonElement>('button')].filter((candidate) => candidate.textContent?.trim() === text);
}

export function deferred<T = void>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((done, fail) => {
    resolve = done;
    reject = fail;
  });
  return { promise, resolve, reject };
}
