import type { Page } from 'playwright-core';

export interface DialogBackdrop {
  /** Class names of the elements with a backdrop filter whose box meets the dialog's. */
  filtersOverDialog: string[];
  /** The filter of the view behind the dialog. */
  behind: string;
  /** Whether the toasts, which may tell of the dialog's work, are drawn blurred. */
  toastsBlurred: boolean;
}

/** How the view behind the dialog matching `selector` (the page's `vk-dialog-backdrop`) is blurred. */
export function dialogBackdrop(page: Page, selector: string): Promise<DialogBackdrop> {
  return page.evaluate((dialogSelector) => {
    const dialog = document.querySelector(dialogSelector)!.getBoundingClientRect();
    const filtersOverDialog = [...document.querySelectorAll('*')]
      .filter((element) => {
        const box = element.getBoundingClientRect();
        const meets = box.left < dialog.right && dialog.left < box.right && box.top < dialog.bottom && dialog.top < box.bottom;
        return meets && getComputedStyle(element).backdropFilter !== 'none';
      })
      .map((element) => String(element.className));
    let toastsBlurred = false;
    for (let node = document.querySelector('.vk-toast-layer'); node; node = node.parentElement) toastsBlurred ||= getComputedStyle(node).filter !== 'none';
    return { filtersOverDialog, behind: getComputedStyle(document.querySelector('.vk-dialog-backdrop')!).filter, toastsBlurred };
  }, selector);
}
