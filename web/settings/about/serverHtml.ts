import DOMPurify from 'dompurify';

const ALLOWED_TAGS = [
  'p', 'br', 'hr', 'div', 'span', 'section', 'article', 'header', 'footer',
  'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'blockquote', 'pre', 'code',
  'ul', 'ol', 'li', 'dl', 'dt', 'dd',
  'table', 'thead', 'tbody', 'tfoot', 'tr', 'th', 'td', 'caption',
  'strong', 'b', 'em', 'i', 'u', 's', 'del', 'ins', 'mark', 'small', 'sub', 'sup',
  'a', 'img',
];
const ALLOWED_ATTR = ['href', 'title', 'src', 'alt', 'width', 'height', 'colspan', 'rowspan'];
/** http and https for links and pictures; mailto and tel for links. */
const ALLOWED_URI_REGEXP = /^(?:https?:|mailto:|tel:)/i;

/** Server HTML (change logs, the about window's pages) reduced to harmless formatting, links and images. */
export function sanitizeServerHtml(html: string): string {
  const clean = DOMPurify.sanitize(html, { ALLOWED_TAGS, ALLOWED_ATTR, ALLOWED_URI_REGEXP, ALLOW_DATA_ATTR: false });
  return String(clean);
}

/**
 * A click inside inserted server HTML: a link opens outside the application and the page stays.
 * Answers the address to open, or null when the click was not on a link.
 */
export function linkOfClick(event: MouseEvent): string | null {
  const target = event.target as Element | null;
  const anchor = target && typeof target.closest === 'function' ? target.closest('a') : null;
  if (!anchor) return null;
  event.preventDefault();
  return anchor.getAttribute('href') ?? '';
}
