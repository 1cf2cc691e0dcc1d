import { createApp, h, onBeforeUnmount, watch } from 'vue';
import { noElementContent, type ChatMessage, type GroupMember, type GroupMemberPage, type GroupProfile, type ImService } from '../../chat-service';
import { afterNextPaint } from '../../shell/widgets/afterNextPaint';
import { CONTACT_SERVICES, useContactServices, type ContactServices } from '../services/contactServices';
import { SIDEBAR_PAGE_SIZE } from './useGroupSidebarMembers';

/** How long an idle page may wait before the warm-up runs anyway. */
const IDLE_TIMEOUT_MS = 4000;
const WARM_UP_GROUP = 'velm-warm-up';
/** The member pages the warmed side bar is scrolled through: the first, and the later ones merged in. */
const WARM_UP_PAGES = 3;
/** The frames the warmed side bar stays at most: its members come in a page a frame or two. */
const WARM_UP_FRAMES = 12;
/** The rows of group messages drawn beside it, as a group's first screen shows them. */
const WARM_UP_MESSAGES = 8;
const ALL_LOADED_TEXT = '已加载全部成员';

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
function warmUpMembers(page: number): GroupMember[] {
  return Array.from({ length: SIDEBAR_PAGE_SIZE }, (_, offset) => page * SIDEBAR_PAGE_SIZE + offset).map((index) => ({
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
    memberCount: SIDEBAR_PAGE_SIZE * WARM_UP_PAGES,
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
  const pageAt = (cursor: string | number | undefined): GroupMemberPage => {
    const page = Math.min(WARM_UP_PAGES - 1, Number(cursor) || 0);
    const finished = page === WARM_UP_PAGES - 1;
    return { list: warmUpMembers(page), nextSeq: finished ? '' : String(page + 1), finished };
  };
  return {
    getGroupProfile: async () => profile,
    getGroupMemberList: async (_group, _count, cursor) => pageAt(cursor),
    searchCloudGroupMembers: async () => ({ list: [], nextCursor: '', finished: true, totalCount: 0, cloudEnabled: true, unavailableReason: '' }),
    addOnGroupListUpdatedListener: () => undefined,
    removeOnGroupListUpdatedListener: () => undefined,
    addOnGroupTipChangedListener: () => undefined,
    removeOnGroupTipChangedListener: () => undefined,
  };
}

/** Texts from members, one of them the user's own, and a tip, as a group's history holds them. */
function warmUpMessages(): ChatMessage[] {
  return Array.from({ length: WARM_UP_MESSAGES }, (_, index): ChatMessage => {
    const own = index === WARM_UP_MESSAGES - 1;
    const from = own ? 'velm-warm-up-self' : `${WARM_UP_GROUP}-${index}`;
    const tip = index === 0;
    return {
      messageID: `${WARM_UP_GROUP}-message-${index}`,
      conversationID: `GROUP${WARM_UP_GROUP}`,
      kind: 'group',
      isSelf: own,
      from,
      to: WARM_UP_GROUP,
      userID: from,
      groupID: WARM_UP_GROUP,
      type: tip ? 'TIMGroupTipElem' : 'TIMTextElem',
      flow: own ? 'out' : 'in',
      status: 'success',
      timestampMs: index * 60_000,
      sequence: index + 1,
      previewText: tip ? '成员 1 Member 加入群聊' : '',
      text: tip ? '' : `群消息 ${index} message`,
      customData: '',
      localCustomData: '',
      cloudCustomData: '',
      translatedText: '',
      avatar: '',
      nick: `成员 ${index} Member`,
      nameCard: index % 3 === 0 ? `群名片 ${index}` : '',
      ...noElementContent(),
      fileName: '',
      fileSize: 0,
      needReadReceipt: false,
      isPeerRead: false,
      isRevoked: false,
      sdkMessage: null,
      rawMessage: {},
    };
  });
}

/** The page's style sheets, copied into the closed root so that its rows match the rules the page's rows do. */
function copyPageStyles(root: ShadowRoot): void {
  for (const sheet of document.querySelectorAll('style, link[rel="stylesheet"]')) root.append(sheet.cloneNode(true));
}

/** Scrolls the side bar to its end a frame at a time, as paging through the members does, until all are in. */
async function pageThrough(root: ShadowRoot): Promise<void> {
  for (let frame = 0; frame < WARM_UP_FRAMES; frame += 1) {
    await afterNextPaint();
    if (root.querySelector('.group-sidebar-status')?.textContent?.trim() === ALL_LOADED_TEXT) return;
    const body = root.querySelector<HTMLElement>('.group-sidebar-body');
    if (!body || !body.querySelector('.group-sidebar-member')) continue;
    body.scrollTop = body.scrollHeight;
    body.dispatchEvent(new Event('scroll'));
  }
}

function whenIdle(): Promise<void> {
  return new Promise((done) => {
    if (typeof requestIdleCallback === 'function') requestIdleCallback(() => done(), { timeout: IDLE_TIMEOUT_MS });
    else setTimeout(done, 0);
  });
}

/**
 * Runs the group side bar once, out of sight, paged through a few pages of members from memory,
 * beside a group's message rows, so that the first open of a real group finds its code compiled
 * and its styles and fonts matched. It lives in a closed shadow root with a copy of the page's
 * styles: nothing that looks for the page's side bar or rows finds these.
 */
export async function warmUpGroupSidebar(services: ContactServices): Promise<void> {
  await whenIdle();
  const [{ default: GroupChatSidebar }, { default: MessageRow }] = await Promise.all([import('./GroupChatSidebar.vue'), import('../../chat/messages/MessageRow.vue')]);
  const host = document.createElement('div');
  host.setAttribute('aria-hidden', 'true');
  host.inert = true;
  host.style.cssText = 'position:fixed;left:-10000px;top:0;width:860px;height:640px;overflow:hidden;pointer-events:none;font-size:13px';
  const root = host.attachShadow({ mode: 'closed' });
  copyPageStyles(root);
  const mount = document.createElement('div');
  mount.style.cssText = 'display:flex;height:100%';
  root.append(mount);
  document.body.append(host);
  const conversation = { id: `GROUP${WARM_UP_GROUP}`, kind: 'group', members: SIDEBAR_PAGE_SIZE * WARM_UP_PAGES } as const;
  const messages = warmUpMessages();
  const app = createApp({
    render: () => [
      h(
        'div',
        { style: 'flex:1;min-width:0;display:flex;flex-direction:column' },
        messages.map((message) => h(MessageRow, { key: message.messageID, message, loadedMessages: [], conversationKind: 'group', conversationTitle: '群聊', selfName: '我' })),
      ),
      h(GroupChatSidebar, { conversation, open: true, messages }),
    ],
  });
  // The side bar calls no more of the chat service than these.
  app.provide(CONTACT_SERVICES, { ...services, im: warmUpIm() as ImService });
  try {
    app.mount(mount);
    await pageThrough(root);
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
