// The shell's own dialogs (file choosers, message boxes) run outside the page: while one is up,
// the page's keys belong to it, not to the window behind.
let openDialogs = 0;

/** Counts the dialog as open until its answer has come. */
export function trackNativeDialog<T>(answer: Promise<T>): Promise<T> {
  openDialogs += 1;
  return answer.finally(() => {
    openDialogs -= 1;
  });
}

export function isNativeDialogOpen(): boolean {
  return openDialogs > 0;
}
