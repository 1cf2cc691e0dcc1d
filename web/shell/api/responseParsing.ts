// Ids of 16 digits and more lose precision as JS numbers; quote them on the raw text before parsing.
// The minus sign goes inside the quotes so that negative ids stay valid JSON. Besides record ids and
// upload ids, a bare `data` of that length is the id that a create answer hands back.
const BIG_ID_PATTERN = /("(?:id|assetId|packId|ossId|coverOssId|mediaOssId|momentsId|commentId|replyCommentId|data)"\s*:\s*)(-?\d{16,})(?=\s*[,}\]])/g;

export function quoteBigIds(text: string): string {
  return text.replace(BIG_ID_PATTERN, '$1"$2"');
}

export function parseResponseText(body: unknown): unknown {
  if (typeof body !== 'string') return body;
  const trimmed = body.trim();
  const looksLikeJson = (trimmed.startsWith('{') && trimmed.endsWith('}')) || (trimmed.startsWith('[') && trimmed.endsWith(']'));
  if (!looksLikeJson) return body;
  try {
    return JSON.parse(quoteBigIds(trimmed));
  } catch {
    return body;
  }
}
