/**
 * A performance mark the page writes the first time its sign-in form is in view, so that
 * start-up can be timed from outside the same way in every host of the page.
 */
export const SIGN_IN_FORM_SHOWN_MARK = 'velm:sign-in-form-shown';

export function markSignInFormShown(): void {
  if (performance.getEntriesByName(SIGN_IN_FORM_SHOWN_MARK).length === 0) performance.mark(SIGN_IN_FORM_SHOWN_MARK);
}
