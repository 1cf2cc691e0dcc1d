import { createApp, h, onBeforeUnmount, watch } from 'vue';
import type { GroupMember, GroupMemberPage, GroupProfile, ImService } from '../../chat-service';
import { afterNextPaint } from '../../shell/widgets/afterNextPaint';
import { CONTACT_SERVICES, useContactServices, type ContactServices } from '../services/contactServices';
import { SIDEBAR_PAGE_SIZE } from './useGroupSidebarMembers';

/** How long an idle page may wait before the warm-up runs anyway. */
const IDLE_TIMEOUT_MS = 4000;
const WARM_UP_GROUP = 'velm-warm-up';
/** The frames the warmed side bar stays: its members come in after its first one. */
const WARM_UP_FRAMES = 3;

type SidebarIm = Pick<
  ImService,
  | 'getGroupProfile'
  | 'getGroupMemberList'
  | 'searchCloudGroupMembers'
  | 'addOnGroupListUpdatedListener'
  | 'removeOnGroupListUpdatedListener'
  | 'addOnGroupTipChangedListener'
  | 'removeOnGroupTipChangedListener'
>;

/** Members named as a large group's are: nicknames, name cards, an owner and administrators. */
function warmUpMembers(): GroupMember[] {
  return Array.from({ length: SIDEBAR_PAGE_SIZE }, (_, index) => ({
    userID: `${WARM_UP_GROUP}-${index}`,
    nick: `成员 ${index} Member`,
    nameCard: index % 5 === 0 ? `群名片 ${index}` : '',
    avatar: '',
    role: index === 0 ? 'Owner' : index < 4 ? 'Admin' : 'Member',
    muteTime: 0,
  }));
}

/** The side bar's calls answered from memory: the warm-up never reaches the chat service. */
function warmUpIm(): SidebarIm {
  const profile: GroupProfile = {
    groupID: WARM_UP_GROUP,
    name: '群聊',
    avatar: '',
    groupType: 'Public',
    notice: '群公告',
    introduction: '群简介',
    memberCount: SIDEBAR_PAGE_SIZE,
    role: 'Member',
    joinOption: '',
    inviteOption: '',
    callOpenForAllMembers: false,
    allowOpenProfile: false,
    muteAllMembers: false,
    selfMuteTime: 0,
    selfNameCard: '',
    customInfo: {},
    groupAttributes: {},
    ongoingCall: null,
  };
  const page: GroupMemberPage = { list: warmUpMembers(), nextSeq: '', finished: true };
  return {
    getGroupProfile: async () => profile,
    getGroupMemberList: async () => page,
    searchCloudGroupMembers: async () => ({ list: [], nextCursor: '', finished: true, totalCount: 0, cloudEnabled: true, unavailableReason: '' }),
    addOnGroupListUpdatedListener: () => undefined,
    removeOnGroupListUpdatedListener: () => undefined,
    addOnGroupTipChangedListener: () => undefined,
    removeOnGroupTipChangedListener: () => undefined,
  };
}

function whenIdle(): Promise<void> {
  return new Promise((done) => {
    if (typeof requestIdleCallback === 'function') requestIdleCallback(() => done(), { timeout: IDLE_TIMEOUT_MS });
    else setTimeout(done, 0);
  });
}

/**
 * Runs the group side bar once, out of sight, with a page of members from memory, so that the
 * first open of a real group finds its code compiled and its fonts matched. The side bar lives in
 * a closed shadow root: nothing that looks for the page's side bar finds this one.
 */
export async function warmUpGroupSidebar(services: ContactServices): Promise<void> {
  await whenIdle();
  const { default: GroupChatSidebar } = await import('./GroupChatSidebar.vue');
  const host = document.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  host.inert = true;
  host.style.cssText = 'position:fixed;left:-10000px;top:0;width:260px;height:640px;overflow:hidden;pointer-events:none;font-size:13px';
  const root = host.attachShadow({ mode: 'closed' });
  const mount = document.createElement('div');
  mount.style.height = '100%';
  root.append(mount);
  document.body.append(host);
  const app = createApp({ render: () => h(GroupChatSidebar, { conversation: { id: `GROUP${WARM_UP_GROUP}`, kind: 'group', members: SIDEBAR_PAGE_SIZE }, open: true }) });
  // The side bar calls no more of the chat service than these.
  app.provide(CONTACT_SERVICES, { ...services, im: warmUpIm() as ImService });
  try {
    app.mount(mount);
    for (let frame = 0; frame < WARM_UP_FRAMES; frame += 1) await afterNextPaint();
  } finally {
    app.unmount();
    host.remove();
  }
}

/** Warms the group side bar up once, after `busy` (the view's entering work) first goes false. */
export function useGroupSidebarWarmUp(busy: () => boolean): void {
  const services = useContactServices();
  let done = false;
  const stop = watch(
    busy,
    (isBusy) => {
      if (isBusy || done) return;
      done = true;
      queueMicrotask(() => stop());
      void warmUpGroupSidebar(services).catch(() => undefined);
    },
    { immediate: true },
  );
  onBeforeUnmount(() => stop());
}
