import { isRecord, type SdkRecord } from '../pickers/pickers';

/**
 * One flat record of a message's own keys and its first element's keys, whichever nesting the
 * SDK or its events used (`elements` record or list, `messageBody` list).
 */
export function mergeLastMessageSource(message: unknown): SdkRecord {
  if (!isRecord(message)) return {};
  const merged: SdkRecord = { ...message };
  const topPayload = isRecord(message['payload']) ? message['payload'] : null;
  const elements = message['elements'];
  if (isRecord(elements)) Object.assign(merged, elements);

  if (Array.isArray(elements)) {
    const first = elements.find(isRecord);
    if (first) {
      Object.assign(merged, first);
      const parts = [first['content'], first['payload'], topPayload].filter(isRecord);
      if (parts.length > 0) merged['payload'] = Object.assign({}, ...parts);
      return merged;
    }
  }

  const body = message['messageBody'];
  if (Array.isArray(body)) {
    const first = body.find(isRecord);
    if (first) {
      Object.assign(merged, first);
      if (isRecord(first['elements'])) Object.assign(merged, first['elements']);
      const parts = [first['payload'], topPayload].filter(isRecord);
      if (parts.length > 0) merged['payload'] = Object.assign({}, ...parts);
      return merged;
    }
  }

  if (topPayload) merged['payload'] = topPayload;
  return merged;
}

export function resolveMessagePayloadRecord(merged: SdkRecord): SdkRecord {
  const payload = merged['payload'];
  return isRecord(payload) ? payload : {};
}
