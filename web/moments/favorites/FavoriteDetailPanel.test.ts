import { mount } from '@vue/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { toast } from '../../shell/widgets/toast';
import FavoriteDetailPanel from './FavoriteDetailPanel.vue';
import { normalizeFavoriteItem } from './favoriteRecords';

afterEach(() => vi.restoreAllMocks());

function panel() {
  const item = normalizeFavoriteItem({ id: '7', elemType: 1, textContent: '收藏的话', summary: '收藏的话' });
  return mount(FavoriteDetailPanel, { props: { item, senderName: 'Bob', senderAvatar: '', deleting: false, retrying: false }, attachTo: document.body });
}

describe('a text favourite', () => {
  it('copies through the hidden text area when the page has no asynchronous clipboard', async () => {
    expect(navigator.clipboard).toBeUndefined();
    const copied: string[] = [];
    document.execCommand = vi.fn((command: string) => {
      copied.push(`${command}:${document.querySelector('textarea')?.value ?? ''}`);
      return true;
    });
    const success = vi.spyOn(toast, 'success');
    const wrapper = panel();
    await wrapper.findAll('button').find((button) => button.text().includes('复制'))!.trigger('click');
    await vi.waitFor(() => expect(success).toHaveBeenCalledWith('已复制'));
    expect(copied).toEqual(['copy:收藏的话']);
    expect(document.querySelector('textarea')).toBeNull();
    wrapper.unmount();
  });
});
