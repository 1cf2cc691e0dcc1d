/**
 * How much of one text a view draws. A peer's text may be far longer than anything typed, and
 * laying out a megabyte of mixed scripts, or searching it for links, holds the page for seconds
 * to minutes; beyond the bound the view shows "…" (copying the message still gives all of it).
 */
export const TEXT_BOUND_CHARS = 10_000;

/** The text as a view draws it: whole up to the bound, else its start (never half a surrogate pair) and "…". */
export function shownText(text: string): string {
  if (text.length <= TEXT_BOUND_CHARS) return text;
  const last = text.charCodeAt(TEXT_BOUND_CHARS - 1);
  const splitsPair = last >= 0xd800 && last <= 0xdbff;
  return `${text.slice(0, splitsPair ? TEXT_BOUND_CHARS - 1 : TEXT_BOUND_CHARS)}…`;
}
