import { describe, expect, it, vi } from 'vitest';
import { fakeContactServices } from '../services/contactTestServices';
import { warmUpGroupSidebar } from './groupSidebarWarmUp';
// Loaded with the file, as the page's own bundle has them, so that the test's time is the warm-up's.
import './GroupChatSidebar.vue';
import '../../chat/messages/MessageRow.vue';
import type { ContactServices } from '../services/contactServices';

describe('the group side bar warm-up', () => {
  it('pages members in and draws group message rows out of reach of the page and its chat service, then leaves nothing behind', async () => {
    const fakes = fakeContactServices();
    const pageStyle = document.createElement('style');
    pageStyle.textContent = '.group-sidebar-member { height: 40px; }';
    document.head.append(pageStyle);
    // What the closed root held at its fullest, and whether the page could see any of it then.
    const seen = { rows: 0, owner: '', pageSawSidebar: false, mode: '', pagedOn: false, allLoaded: false, messageRows: 0, senders: new Set<string>(), styled: false };
    const attach = HTMLElement.prototype.attachShadow;
    const spy = vi.spyOn(HTMLElement.prototype, 'attachShadow').mockImplementation(function (this: HTMLElement, init: ShadowRootInit) {
      const root = attach.call(this, init);
      seen.mode = init.mode;
      new MutationObserver(() => {
        const rows = root.querySelectorAll('.group-sidebar-member').length;
        if (rows <= seen.rows) return;
        seen.rows = rows;
        seen.owner = root.querySelector('.group-sidebar-badge.owner')?.textContent ?? '';
        seen.pageSawSidebar ||= document.querySelector('.group-sidebar, .group-sidebar-member, .message-row') !== null;
      }).observe(root, { childList: true, subtree: true });
      new MutationObserver(() => {
        const status = root.querySelector('.group-sidebar-status')?.textContent;
        seen.pagedOn ||= status === '正在加载更多成员...';
        seen.allLoaded ||= seen.pagedOn && status === '已加载全部成员';
        seen.messageRows = Math.max(seen.messageRows, root.querySelectorAll('.message-row').length);
        for (const name of root.querySelectorAll('.message-row .message-sender')) seen.senders.add(name.textContent?.trim() ?? '');
        seen.styled ||= [...root.querySelectorAll('style')].some((style) => style.textContent === pageStyle.textContent);
      }).observe(root, { childList: true, subtree: true, characterData: true });
      return root;
    });
    const bodyBefore = document.body.childElementCount;
    try {
      await warmUpGroupSidebar(fakes as unknown as ContactServices);
    } finally {
      spy.mockRestore();
      pageStyle.remove();
    }
    expect(seen).toMatchObject({ owner: '群主', pageSawSidebar: false, mode: 'closed', allLoaded: true, styled: true });
    expect(seen.rows).toBeGreaterThan(0);
    // Every row but the user's own and the tip is another member's, named as a group names them.
    expect(seen.messageRows).toBe(8);
    expect(seen.senders.size).toBe(6);
    expect(seen.senders).toContain('群名片 3');
    expect(document.body.childElementCount).toBe(bodyBefore);
    for (const call of Object.values(fakes.im)) expect(call).not.toHaveBeenCalled();
  });
});
