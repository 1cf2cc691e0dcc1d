import { bytesReply, envelopeReply, type Reply } from './reply.js';
import { refuse } from './envelope.js';

export const FALLBACK_CONTENT_TYPE = 'application/octet-stream';
// type "/" subtype, each a header token; no parameters, spaces or control characters.
const PLAIN_TYPE = /^[a-z0-9][\w!#$&^.+-]*\/[a-z0-9][\w!#$&^.+-]*$/i;
// Shown in place; SVG is left out because, opened on its own, it runs script like a page.
const INLINE_TYPE = /^(image|audio|video)\//i;

/** The content type a client declared, when it is a plain "type/subtype"; else bytes of no kind. */
export function plainContentType(declared: string | null | undefined): string {
  const type = (declared ?? '').trim();
  return PLAIN_TYPE.test(type) ? type.toLowerCase() : FALLBACK_CONTENT_TYPE;
}

/**
 * An uploaded file as served back: never sniffed, and downloaded rather than shown unless it is a
 * picture, sound or video, so an uploaded page cannot run on the server's origin.
 */
export function servedFile(bytes: Uint8Array | null, declaredType: string): Reply {
  if (!bytes) return envelopeReply(refuse('文件不存在', 404), 404);
  const contentType = plainContentType(declaredType);
  const inline = INLINE_TYPE.test(contentType) && contentType !== 'image/svg+xml';
  return bytesReply(bytes, contentType, 200, {
    'X-Content-Type-Options': 'nosniff',
    ...(inline ? {} : { 'Content-Disposition': 'attachment' }),
  });
}
