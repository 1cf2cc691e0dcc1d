import type { Page } from 'playwright-core';

export interface DialogBackdrop {
  /** Class names of the elements with a backdrop filter whose box meets the dialog's. */
  filtersOverDialog: string[];
  /** The filter of the page's root element, which blurs the window behind the dialog. */
  behind: string;
}

/** How the window behind the dialog matching `selector` is blurred. */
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
    return { filtersOverDialog, behind: getComputedStyle(document.getElementById('app')!).filter };
  }, selector);
}
