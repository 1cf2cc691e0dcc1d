import { mount } from '@vue/test-utils';
import { describe, expect, it } from 'vitest';
import MomentCommentComposer from './MomentCommentComposer.vue';
import { normalizeMomentItem } from '../feed/momentRecords';

const moment = normalizeMomentItem({ id: 'm1', userId: 'bob', userName: 'Bob', comments: [{ id: 'c1', name: 'Carol' }, { id: 'c2', name: 'Dan' }] });
const [carol, dan] = moment.comments;

describe('the comment composer', () => {
  it.each([
    ['replying to another comment while it is open', { replyTarget: dan ?? null, openings: 2 }],
    ['opening once more on the same moment', { replyTarget: carol ?? null, openings: 2 }],
    ['turning a reply into a plain comment', { replyTarget: null, openings: 2 }],
  ])('takes the focus again when %s', async (_road, next) => {
    const outside = document.body.appendChild(document.createElement('button'));
    const wrapper = mount(MomentCommentComposer, { props: { moment, replyTarget: carol ?? null, text: '', sending: false, openings: 1 }, attachTo: document.body });
    const box = wrapper.find('textarea').element;
    expect(document.activeElement).toBe(box);
    outside.focus();
    await wrapper.setProps(next);
    await wrapper.vm.$nextTick();
    expect(document.activeElement).toBe(box);
    wrapper.unmount();
    outside.remove();
  });
});
