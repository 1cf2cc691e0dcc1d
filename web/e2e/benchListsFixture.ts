// Long contact and member lists over canned services, for the list benchmarks: each call mounts
// one view afresh and answers how long it took until its rows were painted.
import { createApp, h, type App, type Component } from 'vue';
import '../shell/theme/theme.css';
import type { CloudSearchPage, GroupMember, GroupProfile } from '../chat-service';
import GroupChatSidebar from '../contacts/groupSidebar/GroupChatSidebar.vue';
import GroupMemberActionDialog from '../contacts/groupMembers/GroupMemberActionDialog.vue';
import { CONTACT_SERVICES, type ContactServices } from '../contacts/services/contactServices';
import ConversationListPane from '../home/list/ConversationListPane.vue';
import type { FriendListItem } from '../home/state/conversationRows';
import { watchDialogBackdrop } from '../shell/theme/dialogBackdrop';

function friends(count: number): FriendListItem[] {
  return Array.from({ length: count }, (_, index) => ({
    id: `C2Cf${index}`,
    userId: `f${index}`,
    remark: index % 3 === 0 ? `备注 ${index}` : '',
    nick: `好友 ${index}`,
    name: index % 3 === 0 ? `备注 ${index}` : `好友 ${index}`,
    statusText: '',
    signature: '今天也要开心',
    online: index % 4 === 0,
    avatar: '',
  }));
}

function members(count: number): GroupMember[] {
  return Array.from({ length: count }, (_, index) => ({
    userID: `u${index}`,
    nick: `成员 ${index}`,
    nameCard: index % 5 === 0 ? `群名片 ${index}` : '',
    avatar: '',
    role: index === 0 ? 'Owner' : index < 4 ? 'Admin' : 'Member',
    muteTime: 0,
  }));
}

function servicesFor(roster: GroupMember[]): ContactServices {
  const profile = { groupID: 'g1', name: '大群', groupType: 'Public', notice: '', introduction: '', memberCount: roster.length, role: 'Owner', allowOpenProfile: true } as GroupProfile;
  const unavailable: CloudSearchPage<GroupMember> = { list: [], nextCursor: '', finished: true, totalCount: 0, cloudEnabled: false, unavailableReason: '' };
  const quiet = () => undefined;
  return {
    im: {
      getGroupProfile: async () => profile,
      getGroupMemberList: async (_id: string, count: number, cursor: string | number) => {
        const start = Number(cursor) || 0;
        const list = roster.slice(start, start + count);
        return { list, nextSeq: String(start + list.length), finished: start + list.length >= roster.length };
      },
      getUserProfiles: async () => [],
      searchCloudGroupMembers: async () => unavailable,
      addOnGroupListUpdatedListener: quiet,
      removeOnGroupListUpdatedListener: quiet,
      addOnGroupTipChangedListener: quiet,
      removeOnGroupTipChangedListener: quiet,
      getLoginUserId: () => 'u0',
    },
    toast: { success: quiet, error: quiet, warning: quiet, info: quiet },
  } as unknown as ContactServices;
}

const frame = () => new Promise<number>((done) => requestAnimationFrame(done));

/** Milliseconds from `act` until `ready` holds and two frames have been painted after it. */
async function paintedAfter(act: () => void, ready: () => boolean): Promise<number> {
  const started = performance.now();
  act();
  while (!ready()) await frame();
  await frame();
  await frame();
  return performance.now() - started;
}

let app: App | null = null;
watchDialogBackdrop();

/** The contacts list of the main window, under the member removal dialog. */
const windowBehind: Component = { render: () => h(ConversationListPane, { mode: 'contacts', friends: friends(200), groups: [] }) };

/** `behind` is drawn first, as the window under a dialog. */
function mount(component: Component, props: Record<string, unknown>, services: ContactServices | null, behind: Component[] = []): void {
  app?.unmount();
  document.body.querySelectorAll('.vk-contact-mask').forEach((node) => node.remove());
  app = createApp({ render: () => h('main', { class: 'vk-dialog-backdrop', style: 'height: 100vh; display: flex' }, [...behind.map((view) => h(view)), h(component, props)]) });
  if (services) app.provide(CONTACT_SERVICES, services);
  app.mount('#app');
}

function scrollingParent(element: Element): HTMLElement {
  let node = element.parentElement;
  while (node && node.scrollHeight <= node.clientHeight + 1) node = node.parentElement;
  return node ?? document.documentElement;
}

/** The median and the largest gap between successive frame times. */
function frameGaps(stamps: readonly number[]): { median: number; max: number } {
  const gaps = stamps.slice(1).map((stamp, index) => stamp - stamps[index]!).sort((a, b) => a - b);
  return { median: gaps[Math.floor(gaps.length / 2)] ?? 0, max: gaps[gaps.length - 1] ?? 0 };
}

/** The display's frame interval: the median gap between 21 frames of a page at rest. */
async function restingFrameMs(): Promise<number> {
  const stamps: number[] = [];
  for (let index = 0; index <= 20; index += 1) stamps.push(await frame());
  return frameGaps(stamps).median;
}

/** Frame times while the list is scrolled from its top to its end in 120 steps: median and 95th percentile. */
async function scrollFrames(list: HTMLElement, steps = 120): Promise<{ median: number; p95: number }> {
  const times: number[] = [];
  let last = await frame();
  for (let step = 1; step <= steps; step += 1) {
    list.scrollTop = ((list.scrollHeight - list.clientHeight) * step) / steps;
    const now = await frame();
    times.push(now - last);
    last = now;
  }
  const sorted = times.sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)]!, p95: sorted[Math.floor(sorted.length * 0.95)]! };
}

const rows = (selector: string) => document.querySelectorAll(selector).length;

function typeInto(selector: string, text: string): void {
  const input = document.querySelector<HTMLInputElement>(selector)!;
  input.value = text;
  input.dispatchEvent(new Event('input'));
}

async function settleLocalSearch(selector: string): Promise<void> {
  // The first term asks the cloud, which answers that it has no search; later terms filter locally.
  typeInto(selector, '#');
  const until = performance.now() + 2000;
  while (performance.now() < until) await frame();
}

const api = {
  async contacts(count: number) {
    const mountMs = await paintedAfter(
      () => mount(ConversationListPane, { mode: 'contacts', friends: friends(count), groups: [] }, null),
      () => rows('.contacts-row') > 0,
    );
    return { mountMs, scroll: await scrollFrames(scrollingParent(document.querySelector('.contacts-row')!)) };
  },

  async sidebar(count: number) {
    const roster = members(count);
    const mountMs = await paintedAfter(
      () => mount(GroupChatSidebar, { conversation: { id: 'GROUPg1', kind: 'group', members: count }, open: true }, servicesFor(roster)),
      () => rows('.group-sidebar-member') > 0,
    );
    const body = document.querySelector<HTMLElement>('.group-sidebar-body')!;
    const frameMs = await restingFrameMs();
    const pagingStarted = performance.now();
    const allLoaded = () => document.querySelector('.group-sidebar-status')?.textContent === '已加载全部成员';
    // Each page shows in a later frame than the scroll that asked for it, and a user's scroll
    // events come at most once a frame: the frames waited set a floor under the paging time.
    const pageFrames: number[] = [];
    while (!allLoaded()) {
      const before = body.scrollHeight;
      body.scrollTop = body.scrollHeight;
      body.dispatchEvent(new Event('scroll'));
      while (body.scrollHeight === before && !allLoaded()) pageFrames.push(await frame());
    }
    const pageAllMs = performance.now() - pagingStarted;
    const pagingFrames = pageFrames.length;
    const scroll = await scrollFrames(body);
    document.querySelector<HTMLButtonElement>('button[aria-label="搜索成员"]')!.click();
    await frame();
    await settleLocalSearch('.group-sidebar-search');
    const searchMs = await paintedAfter(
      () => typeInto('.group-sidebar-search', '成员 1'),
      () => document.querySelector('.group-sidebar-member .group-sidebar-name')?.textContent?.includes('1') === true,
    );
    return { mountMs, pageAllMs, pagingFrames, frameMs, pageFrame: frameGaps(pageFrames), scroll, searchMs };
  },

  async removeDialog(count: number) {
    const roster = members(count);
    const mountMs = await paintedAfter(
      () => mount(GroupMemberActionDialog, { open: true, mode: 'remove', groupId: 'g1', friends: [] }, servicesFor(roster), [windowBehind]),
      () => rows('.vk-contact-pick-row') > 0,
    );
    const scroll = await scrollFrames(document.querySelector<HTMLElement>('.member-pick-list')!);
    await settleLocalSearch('[data-dialog="group-member-action"] input');
    const searchMs = await paintedAfter(
      () => typeInto('[data-dialog="group-member-action"] input', '成员 1'),
      () => document.querySelector('.vk-contact-pick-row .name')?.textContent?.includes('1') === true,
    );
    return { mountMs, scroll, searchMs };
  },
};

(window as unknown as { benchLists: typeof api }).benchLists = api;
