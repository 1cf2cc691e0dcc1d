import { resolveCustomMessageDisplay } from './custom-display';
import { isForgedGroupTip, isGenericGroupTipText, resolveStructuredGroupTipText } from './group-tips';
import { mergeLastMessageSource, resolveMessagePayloadRecord } from './message-source';
import { firstPresent, isRecord, pickFirstString, toTrimmedText, type SdkRecord } from '../pickers/pickers';
import { isMessageMarkedRevoked, resolveGroupRecallBy } from './revoke';
import { isSelfMessage, type ReaderContext } from '../pickers/sender';
import { extractLocationTitle, isSendingMessageStatus, sanitizePreviewText } from '../pickers/text';

export type ConversationKind = 'c2c' | 'group';

/** A group tip whose final preview is still generic; the service reports it on the console. */
export type UnresolvedTipReporter = (message: SdkRecord, payload: SdkRecord, tipSource: SdkRecord, preview: string) => void;

export interface PreviewContext extends ReaderContext {
  reportUnresolvedTip?: UnresolvedTipReporter;
}

const TYPE_LABELS: Record<string, string> = {
  TIMSoundElem: '[语音]',
  TIMImageElem: '[图片]',
  TIMVideoFileElem: '[视频]',
  TIMFileElem: '[文件]',
  TIMFaceElem: '[表情]',
  TIMRelayElem: '[聊天记录]',
};

/** The merged source of a message and the keys of its payload and nested bodies, later copies winning. */
export function mergeGroupTipSource(message: SdkRecord, payload: SdkRecord): SdkRecord {
  const source: SdkRecord = { ...mergeLastMessageSource(message), ...payload };
  if (isRecord(message['elements'])) Object.assign(source, message['elements']);
  const body = message['messageBody'];
  const first = Array.isArray(body) ? body.find(isRecord) : undefined;
  if (first) {
    Object.assign(source, first);
    if (isRecord(first['elements'])) Object.assign(source, first['elements']);
    if (isRecord(first['payload'])) Object.assign(source, first['payload']);
  }
  return source;
}

export function normalizeGroupTipText(text: string, message: SdkRecord, tipSource: SdkRecord): string {
  const cleaned = sanitizePreviewText(text);
  if (cleaned === '') return '';
  if (isGenericGroupTipText(cleaned)) return resolveStructuredGroupTipText(message, tipSource);
  return cleaned.replace(/修改了?群头像为\s*$/, '修改了群头像').trim();
}

export function resolveGroupMessagePreview(message: SdkRecord, payload: SdkRecord, context: PreviewContext): string {
  const tipSource = mergeGroupTipSource(message, payload);
  const shown = sanitizePreviewText(toTrimmedText(message['messageForShow']));
  if (shown !== '') {
    const tip = normalizeGroupTipText(shown, message, tipSource);
    if (tip !== '') return tip;
  }
  const structured = resolveStructuredGroupTipText(message, tipSource);
  if (structured !== '') return structured;
  const fallback = sanitizePreviewText(toTrimmedText(firstPresent(tipSource['text'], tipSource['description'], tipSource['extension'])));
  const preview = normalizeGroupTipText(fallback, message, tipSource) || '群提示';
  if (isGenericGroupTipText(preview)) context.reportUnresolvedTip?.(message, payload, tipSource, preview);
  return preview;
}

export function resolveRevokedMessageText(message: unknown, kind: ConversationKind, reader: ReaderContext): string {
  const source = mergeLastMessageSource(message);
  const own = isSelfMessage(source, reader);
  if (kind === 'c2c') return own ? '您撤回了一条消息' : '对方撤回了一条消息';
  const recalledBy = resolveGroupRecallBy(source, reader);
  if (recalledBy === 'manager') return '管理员撤回了一条消息';
  if (recalledBy === 'unknown') return '此消息已被撤回';
  if (own) return '您撤回了一条消息';
  const name = pickFirstString(source, ['friendRemark', 'nameCard', 'nick', 'nickName', 'sender', 'from', 'userID', 'userId']);
  return `${name || '有人'}撤回了一条消息`;
}

/** What a message of a type without a label of its own shows: its own summary or its payload's text. */
function untypedShownText(source: SdkRecord, payload: SdkRecord): string {
  return sanitizePreviewText(toTrimmedText(firstPresent(source['messageForShow'], payload['text'], payload['description'], payload['extension'])));
}

function previewByType(source: SdkRecord, payload: SdkRecord, type: string, context: PreviewContext): string {
  switch (type) {
    case 'TIMTextElem':
      return sanitizePreviewText(toTrimmedText(payload['text'])) || '[暂无消息]';
    case 'TIMLocationElem': {
      const title = extractLocationTitle(toTrimmedText(firstPresent(payload['description'], payload['desc'])));
      return title !== '' ? `[位置] ${title}` : '[位置]';
    }
    case 'TIMCustomElem':
      return resolveCustomMessageDisplay(payload, source, source, context).previewText;
    case 'TIMGroupTipElem':
    case 'TIMGroupSystemNoticeElem':
      if (isForgedGroupTip(source, payload)) return untypedShownText(source, payload) || '[消息]';
      return resolveGroupMessagePreview(source, payload, context);
    default: {
      const label = TYPE_LABELS[type];
      if (label !== undefined) return label;
      return untypedShownText(source, payload) || '[消息]';
    }
  }
}

/** The one-line summary of a message for lists and conversation previews. */
export function resolveConversationPreviewBody(message: unknown, kind: ConversationKind, context: PreviewContext): string {
  const source = mergeLastMessageSource(message);
  if (isMessageMarkedRevoked(source)) return resolveRevokedMessageText(message, kind, context);
  const payload = resolveMessagePayloadRecord(source);
  const preview = previewByType(source, payload, toTrimmedText(source['type']), context);
  if (!isSendingMessageStatus(source['status'])) return preview;
  const trimmed = preview.trim();
  return trimmed !== '' ? `发送中… ${trimmed}` : '发送中…';
}

/**
 * The preview of a conversation's last message. A conversation nobody has written in yet carries
 * an empty last-message record (no type, nothing to show): its preview is empty, so that the list
 * says there are no messages instead of showing a message of unknown kind.
 */
export function resolveLastMessagePreviewBody(lastMessage: unknown, kind: ConversationKind, context: PreviewContext): string {
  const source = mergeLastMessageSource(lastMessage);
  const empty = toTrimmedText(source['type']) === '' && !isMessageMarkedRevoked(source) && untypedShownText(source, resolveMessagePayloadRecord(source)) === '';
  return empty ? '' : resolveConversationPreviewBody(lastMessage, kind, context);
}
