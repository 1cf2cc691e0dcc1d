import type { ChatMessage } from '../messages/chat-message';
import { asRecord, isPresent, isRecord, toNumber, toTrimmedText, type SdkRecord } from '../pickers/pickers';
import { learnRecallOperators, recallOperatorsToLearn } from './recall-operators';
import { errorMessageOf, readyInstance, sdkMethod, type ServiceCore } from '../sdk/service-core';

export interface MessagePage {
  ok: boolean;
  list: ChatMessage[];
  nextCursor: string;
  finished: boolean;
}

export interface FileDownloadSource {
  url: string;
  fileName: string;
  fileSize: number;
}

const DEFAULT_FILE_NAME = '文件';

export function emptyMessagePage(): MessagePage {
  return { ok: false, list: [], nextCursor: '', finished: true };
}

function dataOf(answer: unknown): SdkRecord {
  const record = asRecord(answer);
  return isPresent(record['data']) ? asRecord(record['data']) : record;
}

function firstText(record: SdkRecord, keys: readonly string[]): string {
  for (const key of keys) {
    const text = toTrimmedText(record[key]);
    if (text !== '') return text;
  }
  return '';
}

export async function getMessageList(core: ServiceCore, conversationID: string, cursor = ''): Promise<MessagePage> {
  const id = toTrimmedText(conversationID);
  if (id === '') return emptyMessagePage();
  try {
    const list = sdkMethod(await readyInstance(core), 'getMessageList');
    if (!list) return emptyMessagePage();
    const from = toTrimmedText(cursor);
    const data = dataOf(await list({ conversationID: id, ...(from !== '' ? { nextReqMessageID: from } : {}) }));
    const messages = Array.isArray(data['messageList']) ? data['messageList'] : Array.isArray(data['list']) ? data['list'] : [];
    const nextCursor = firstText(data, ['nextReqMessageID', 'nextCursor', 'nextSeq']);
    await learnRecallOperators(core, recallOperatorsToLearn(core, messages as unknown[]));
    const flag = ['isCompleted', 'isFinished', 'finished'].map((key) => data[key]).find((value) => value !== undefined);
    return {
      ok: true,
      list: core.normalizeChatMessageList(messages, { includeTypingWeakSignal: false }),
      nextCursor,
      finished: typeof flag === 'boolean' ? flag : nextCursor === '',
    };
  } catch (error) {
    core.warn('[imService] getMessageList failed', { conversationID: id, error: errorMessageOf(error) });
    return emptyMessagePage();
  }
}

export async function findMessage(core: ServiceCore, messageID: string): Promise<ChatMessage | null> {
  const id = toTrimmedText(messageID);
  if (id === '') return null;
  try {
    const find = sdkMethod(await readyInstance(core), 'findMessage');
    if (!find) return null;
    return core.normalizeChatMessage(find(id));
  } catch (error) {
    core.warn('[imService] findMessage failed', { messageID: id, error: errorMessageOf(error) });
    return null;
  }
}

interface FileFields {
  url: string;
  name: string;
  size: number;
}

function readFileFields(record: SdkRecord): FileFields {
  const size = ['fileSize', 'size'].map((key) => toNumber(record[key])).find((value) => Number.isFinite(value) && value > 0);
  return {
    url: firstText(record, ['fileUrl', 'remoteFileUrl', 'path', 'url', 'downloadUrl', 'filePath']),
    name: firstText(record, ['fileName', 'filename', 'name']),
    size: size === undefined ? 0 : Math.floor(size),
  };
}

/** The file fields of a raw message's payload, or of the inner `file`/`fileElem` record. */
function readRawFile(rawMessage: unknown): FileFields {
  const payload = asRecord(asRecord(rawMessage)['payload']);
  const inner = [payload['file'], payload['fileElem']].find(isRecord) ?? {};
  const own = readFileFields(payload);
  const nested = readFileFields(inner);
  return { url: own.url || nested.url, name: own.name || nested.name, size: own.size || nested.size };
}

function sizeOf(value: number): number {
  return Number.isFinite(value) && value > 0 ? value : 0;
}

/** Where a file message downloads from: its own fields, its raw message, then a fresh SDK lookup. */
export async function resolveFileDownloadSource(core: ServiceCore, message: ChatMessage): Promise<FileDownloadSource> {
  const direct: FileFields = { url: toTrimmedText(message.fileUrl), name: toTrimmedText(message.fileName), size: sizeOf(message.fileSize) };
  // The stage's file fields only: whole message records do not belong in the page's console.
  const debug = (stage: string, values: unknown) => {
    console.groupCollapsed(`[imService] file-download-debug: ${stage} ${message.messageID}`);
    console.debug({ direct, values });
    console.groupEnd();
  };
  debug('start', null);
  if (direct.url !== '') {
    debug('resolved-from-direct', direct);
    return { url: direct.url, fileName: direct.name || DEFAULT_FILE_NAME, fileSize: direct.size };
  }
  const raw = readRawFile(message.rawMessage);
  if (raw.url !== '') {
    debug('resolved-from-raw', raw);
    return { url: raw.url, fileName: raw.name || direct.name || DEFAULT_FILE_NAME, fileSize: raw.size || direct.size };
  }
  const fresh = await findMessage(core, message.messageID);
  if (fresh) {
    const freshRaw = readRawFile(fresh.rawMessage);
    const url = toTrimmedText(fresh.fileUrl) || freshRaw.url;
    if (url !== '') {
      debug('resolved-from-findMessage', { fresh, freshRaw });
      return {
        url,
        fileName: toTrimmedText(fresh.fileName) || freshRaw.name || direct.name || DEFAULT_FILE_NAME,
        fileSize: sizeOf(fresh.fileSize) || freshRaw.size || direct.size,
      };
    }
    debug('findMessage-without-url', { fresh, freshRaw });
  }
  debug('unresolved', raw);
  return { url: '', fileName: direct.name || raw.name || DEFAULT_FILE_NAME, fileSize: direct.size || raw.size };
}
