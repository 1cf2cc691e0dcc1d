import { firstPresentOf, isPresent, isRecord, toNumber, toTrimmedText } from '../pickers/pickers';

/** The chat SDK's rejections as Chinese texts ready for a toast. */

function parseJsonObject(text: string): Record<string, unknown> | null {
  if (!text.startsWith('{') || !text.endsWith('}')) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return isRecord(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

/**
 * The SDK's own rejections are errors whose message wraps the code and message, followed by an
 * optional detail: `getMessageList failed. error: {"message": …, "code": 2024} `. The inner message
 * is not quoted, so it is read by its frame, not as JSON; it is empty when the SDK has no text for the code.
 */
const WRAPPED_WITH_CODE = /^[\w$.]+ failed\. error: \{"message": ([\s\S]*?), "code": (-?\d+)\}(?:\s[\s\S]*)?$/;
const WRAPPED_WITHOUT_CODE = /^[\w$.]+ failed\. error: \{"message": ([\s\S]*?)\}(?:\s[\s\S]*)?$/;

function wrappedMessage(text: string): string | null {
  const match = WRAPPED_WITH_CODE.exec(text) ?? WRAPPED_WITHOUT_CODE.exec(text);
  return match ? match[1]!.trim() : null;
}

const CODE_PATTERNS = [/"code"\s*:\s*(-?\d+)/i, /\bcode\s*[:=]\s*(-?\d+)/i, /\berrorcode\s*[:=]\s*(-?\d+)/i];

export function extractSdkErrorCode(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return null;
  const json = parseJsonObject(trimmed);
  if (json) {
    const code = toNumber(firstPresentOf(json, ['code', 'errorCode', 'Code']), Number.NaN);
    if (Number.isFinite(code)) return code;
  }
  for (const pattern of CODE_PATTERNS) {
    const match = pattern.exec(trimmed);
    if (match) return Number(match[1]);
  }
  return null;
}

export function extractSdkErrorMessage(text: string): string {
  const trimmed = text.trim();
  if (trimmed === '') return '';
  const wrapped = wrappedMessage(trimmed);
  if (wrapped !== null) return wrapped;
  const json = parseJsonObject(trimmed);
  if (json) {
    const message = toTrimmedText(firstPresentOf(json, ['message', 'msg', 'errorMessage']));
    if (message !== '') return message;
  }
  return trimmed;
}

export function localizeSdkErrorText(text: string, fallback: string): string {
  const trimmed = text.trim();
  if (trimmed === '') return fallback;
  // A wrapped rejection with an empty inner message still has its code to go by, then the fallback.
  const message = wrappedMessage(trimmed) ?? (extractSdkErrorMessage(trimmed) || trimmed);
  const code = extractSdkErrorCode(text);
  const lower = message.toLowerCase();
  const has = (...phrases: string[]) => phrases.some((phrase) => lower.includes(phrase));
  if (code === 10006) return '操作过于频繁，请稍后再试';
  if (code === 10010 || code === 10015) return '群聊不存在或已解散';
  if (code === 10013) return '你已经在群里了';
  if (code === 10014) return '群成员已满，无法加入';
  if (code === 10016) return '当前操作被系统拦截，请稍后再试';
  if (code === 8508) return '当前群不允许申请加入';
  if (code === 10007) {
    return fallback.trim().includes('加入群聊') || has('forbidden to apply', 'forbidden to join', 'apply add group') ? '当前群不允许申请加入' : '当前操作无权限';
  }
  if (has('forbidden to speak') || code === 10017) return '你已被禁言';
  if (has('group does not exist', 'group has been dismissed')) return '群聊不存在或已解散';
  if (has('already be a member', 'already in group')) return '你已经在群里了';
  if (has('group has been forbidden to apply')) return '当前群不允许申请加入';
  if (has('does not enable invite')) return '当前群不允许邀请成员';
  return message || fallback;
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message.trim();
  if (isRecord(error)) {
    const summary: Record<string, unknown> = {};
    const code = firstPresentOf(error, ['code', 'errorCode', 'resultCode']);
    const message = firstPresentOf(error, ['message', 'msg', 'errorMessage', 'resultInfo']);
    if (isPresent(code)) summary['code'] = code;
    if (isPresent(message)) summary['message'] = message;
    if (isPresent(error['data'])) summary['data'] = error['data'];
    return JSON.stringify(summary);
  }
  return Array.isArray(error) ? toTrimmedText(error) : String(error ?? '').trim();
}

/** Whatever an SDK call rejected with, as a display text; the fallback names the failed operation. */
export function normalizeSdkErrorMessage(error: unknown, fallback: string): string {
  return localizeSdkErrorText(errorText(error), fallback);
}
