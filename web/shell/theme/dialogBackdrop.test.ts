import { afterEach, describe, expect, it } from 'vitest';
import { DIALOG_OPEN_CLASS, watchDialogBackdrop } from './dialogBackdrop';

const settled = () => new Promise((resolve) => setTimeout(resolve, 0));
const rootMarked = () => document.documentElement.classList.contains(DIALOG_OPEN_CLASS);

function mask(className: string): HTMLElement {
  const element = document.createElement('div');
  element.className = className;
  return document.body.appendChild(element);
}

describe('watchDialogBackdrop', () => {
  let stop = () => undefined as void;
  afterEach(() => {
    stop();
    document.body.replaceChildren();
  });

  it('marks the root while any dialog mask is a child of the body, until the last one goes', async () => {
    stop = watchDialogBackdrop();
    expect(rootMarked()).toBe(false);
    const chat = mask('chat-dialog-mask');
    const contact = mask('vk-contact-mask');
    await settled();
    expect(rootMarked()).toBe(true);
    chat.remove();
    await settled();
    expect(rootMarked()).toBe(true);
    contact.remove();
    await settled();
    expect(rootMarked()).toBe(false);
  });

  it('does not count a mask nested inside the page, and stopping clears the mark', async () => {
    mask('chat-dialog-mask');
    stop = watchDialogBackdrop();
    expect(rootMarked()).toBe(true);
    document.body.replaceChildren();
    mask('page').appendChild(document.createElement('div')).className = 'vk-contact-mask';
    await settled();
    expect(rootMarked()).toBe(false);
    mask('chat-dialog-mask');
    await settled();
    stop();
    expect(rootMarked()).toBe(false);
  });
});
