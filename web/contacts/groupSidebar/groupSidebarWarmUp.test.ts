import { describe, expect, it, vi } from 'vitest';
import { fakeContactServices } from '../services/contactTestServices';
import { warmUpGroupSidebar } from './groupSidebarWarmUp';
import type { ContactServices } from '../services/contactServices';

describe('the group side bar warm-up', () => {
  it('renders a page of members out of reach of the page and its chat service, then leaves nothing behind', async () => {
    const fakes = fakeContactServices();
    // What the closed root held at its fullest, and whether the page could see any of it then.
    const seen = { rows: 0, owner: '', pageSawSidebar: false, mode: '' };
    const attach = HTMLElement.prototype.attachShadow;
    const spy = vi.spyOn(HTMLElement.prototype, 'attachShadow').mockImplementation(function (this: HTMLElement, init: ShadowRootInit) {
      const root = attach.call(this, init);
      seen.mode = init.mode;
      new MutationObserver(() => {
        const rows = root.querySelectorAll('.group-sidebar-member').length;
        if (rows <= seen.rows) return;
        seen.rows = rows;
        seen.owner = root.querySelector('.group-sidebar-badge.owner')?.textContent ?? '';
        seen.pageSawSidebar ||= document.querySelector('.group-sidebar, .group-sidebar-member') !== null;
      }).observe(root, { childList: true, subtree: true });
      return root;
    });
    const bodyBefore = document.body.childElementCount;
    try {
      await warmUpGroupSidebar(fakes as unknown as ContactServices);
    } finally {
      spy.mockRestore();
    }
    expect(seen).toMatchObject({ owner: '群主', pageSawSidebar: false, mode: 'closed' });
    expect(seen.rows).toBeGreaterThan(0);
    expect(document.body.childElementCount).toBe(bodyBefore);
    for (const call of Object.values(fakes.im)) expect(call).not.toHaveBeenCalled();
  });
});
