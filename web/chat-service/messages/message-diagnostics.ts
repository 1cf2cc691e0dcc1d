import type { ChatMessage } from './chat-message';
import { extractEventMessageList } from './chat-message';
import { DiagnosticBudget, extractFirstMessageBodyKeys, toDebugSafeValue } from '../sdk/diagnostics';
import { asRecord, isRecord, toTrimmedText, type SdkRecord } from '../pickers/pickers';

const carriesRevokeMarker = (message: ChatMessage) => message.cloudCustomData.includes('isRevoke') || message.cloudCustomData.includes('revokeByAdmin');

function summarize(message: ChatMessage): Record<string, unknown> {
  return {
    messageID: message.messageID,
    conversationID: message.conversationID,
    from: message.from,
    type: message.type,
    isRevoked: message.isRevoked,
    revokeMarker: carriesRevokeMarker(message),
    cloudCustomDataLength: message.cloudCustomData.length,
    textLength: message.text.length,
    previewTextLength: message.previewText.length,
    rawMessage: toDebugSafeValue(message.rawMessage, 2),
  };
}

export function debugReceivedRevokeLikePayload(budget: DiagnosticBudget, payload: unknown, messages: ChatMessage[]): void {
  const revokeLike = messages.filter((message) => message.isRevoked || carriesRevokeMarker(message));
  if (revokeLike.length === 0) return;
  budget.report('revokeReceived', '[imService] message received revoke-like payload', () => ({
    rawPayload: toDebugSafeValue(payload, 3),
    normalizedMessages: revokeLike.map(summarize),
  }));
}

function eventDump(payload: unknown, messages: ChatMessage[]): Record<string, unknown> {
  const list = extractEventMessageList(payload);
  return {
    rawPayload: toDebugSafeValue(payload, 3),
    extractedListLength: list.length,
    extractedList: toDebugSafeValue(list, 3),
    normalizedMessages: messages.map(summarize),
  };
}

export function debugMessageModifiedPayload(budget: DiagnosticBudget, payload: unknown, messages: ChatMessage[]): void {
  budget.report('messageModified', '[imService] message modified payload', () => eventDump(payload, messages));
}

export function debugMessageRevokedPayload(budget: DiagnosticBudget, payload: unknown, messages: ChatMessage[]): void {
  budget.report('messageRevoked', '[imService] message revoked payload', () => eventDump(payload, messages));
}

export function debugUnresolvedGroupTip(budget: DiagnosticBudget, message: SdkRecord, payload: SdkRecord, tipSource: SdkRecord, preview: string): void {
  budget.report('unresolvedGroupTip', '[imService] unresolved group tip preview', () => ({
    previewLength: preview.length,
    type: toTrimmedText(tipSource['type']) || toTrimmedText(message['type']),
    messageForShowLength: toTrimmedText(message['messageForShow']).length,
    conversationID: toTrimmedText(message['conversationID']),
    keys: Object.keys(tipSource),
    payloadKeys: Object.keys(payload),
    messageBody0Keys: extractFirstMessageBodyKeys(message),
    source: toDebugSafeValue(tipSource, 2),
    lastMessage: toDebugSafeValue(message, 2),
    payload: toDebugSafeValue(payload, 2),
  }));
}

export function debugConversationLastMessage(budget: DiagnosticBudget, conversation: unknown): void {
  const record = asRecord(conversation);
  const last = record['lastMessage'];
  if (!isRecord(last)) return;
  const forShow = toTrimmedText(last['messageForShow']);
  const bodyKeys = extractFirstMessageBodyKeys(last);
  const unusual =
    toTrimmedText(last['from']) === '@TIM#SYSTEM' ||
    toTrimmedText(last['type']) === 'TIMGroupTipElem' ||
    forShow === '群提示' ||
    forShow === '群提示消息' ||
    isRecord(last['elements']) ||
    bodyKeys.length > 0;
  if (!unusual) return;
  budget.report('conversationLastMessage', '[imService] conversation lastMessage snapshot', () => ({
    conversationID: toTrimmedText(record['conversationID']),
    showNameLength: toTrimmedText(record['showName']).length,
    type: toTrimmedText(last['type']),
    from: toTrimmedText(last['from']),
    messageForShowLength: forShow.length,
    lastMessageKeys: Object.keys(last),
    payloadKeys: Object.keys(asRecord(last['payload'])),
    elementsKeys: Object.keys(asRecord(last['elements'])),
    messageBody0Keys: bodyKeys,
    lastMessage: toDebugSafeValue(last, 2),
  }));
}
