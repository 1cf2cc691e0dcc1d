import DOMPurify from 'dompurify';

/** Plain formatting only: headings, paragraphs, lists, links, line breaks, bold and italic. */
const ALLOWED_TAGS = ['h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'p', 'ul', 'ol', 'li', 'a', 'br', 'b', 'strong', 'i', 'em'];
const ALLOWED_ATTR = ['href', 'title'];
/** Links leave the application only for the web and for mail. */
const ALLOWED_URI_REGEXP = /^(?:https?:|mailto:)/i;

/** A change log from the update check, reduced to harmless formatting before it is inserted. */
export function sanitizeChangelogHtml(html: string): string {
  return String(DOMPurify.sanitize(html, { ALLOWED_TAGS, ALLOWED_ATTR, ALLOWED_URI_REGEXP, ALLOW_DATA_ATTR: false }));
}
