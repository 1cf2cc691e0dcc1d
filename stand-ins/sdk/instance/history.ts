import type { CloudMethod } from '../../cloud/methods.js';
import type { HandControls } from '../controls.js';
import { toErrorRecord } from '../link.js';
import { imageSizeOf, uploadedPayload, type UploadedFile } from '../media.js';
import { draftOf, idOf, isRecord, type SdkMessage } from '../messages.js';
import type { UploadRequest } from '../upload-plugin.js';
import type { PendingMedia } from './creating.js';
import { ok } from './relaying.js';

export interface UploadPlugin {
  upload(request: UploadRequest): Promise<UploadedFile>;
}

/** What sending, reading and changing messages needs of the instance. */
export interface HistoryCore {
  readonly controls: HandControls;
  readonly memory: Map<string, SdkMessage>;
  readonly pendingMedia: WeakMap<object, PendingMedia>;
  readonly uploadPlugin: UploadPlugin | null;
  readonly sending: Set<string>;
  guard(method: string): Promise<void>;
  call(method: CloudMethod, params: unknown): Promise<unknown>;
  remember(records: unknown[]): SdkMessage[];
}

const SYSTEM_CONVERSATION = '@TIM#SYSTEM';
const NO_UPLOAD_PLUGIN = { code: 2251, message: 'the upload plug-in "tim-upload-plugin" is not registered' };

async function uploadMedia(core: HistoryCore, message: SdkMessage): Promise<void> {
  const media = core.pendingMedia.get(message);
  if (!media) return;
  if (!core.uploadPlugin) throw NO_UPLOAD_PLUGIN;
  const uploaded = await core.uploadPlugin.upload({
    file: media.file,
    channel: { call: (method, params) => core.call(method, params) },
    ...(media.onProgress ? { onProgress: media.onProgress } : {}),
  });
  const picture = media.kind === 'image' ? await imageSizeOf(media.file) : undefined;
  message.payload = uploadedPayload(media.kind, message.payload, uploaded, picture);
  core.pendingMedia.delete(message);
}

function shapeSendAnswer(core: HistoryCore, message: SdkMessage): unknown {
  switch (core.controls.sendAnswer) {
    case 'normal':
      return ok({ message });
    case 'status-fail':
      return ok({ message: { ...message, status: 'fail' } });
    case 'data-text':
      return ok('success');
    case 'data-array':
      return ok([message]);
    case 'data-message-fields':
      return ok({ ...message });
    case 'data-empty':
      return ok({});
  }
}

/** Sending messages, the history, read marks, and revoking, changing and deleting messages. */
export const historyCalls = {
  async setMessageRead(this: HistoryCore, options: unknown): Promise<unknown> {
    await this.guard('setMessageRead');
    return ok(await this.call('setMessageRead', options));
  },

  async sendMessageReadReceipt(this: HistoryCore, messageList: unknown): Promise<unknown> {
    await this.guard('sendMessageReadReceipt');
    const list = Array.isArray(messageList) ? messageList : [];
    const refs = list.filter(isRecord).map((record) => ({ ID: idOf(record), conversationID: record['conversationID'] }));
    return ok(await this.call('sendMessageReadReceipt', { messageList: refs }));
  },

  async sendMessage(this: HistoryCore, message: unknown, options?: unknown): Promise<unknown> {
    await this.guard('sendMessage');
    if (!isRecord(message)) throw { code: 2000, message: 'message is required' };
    const target = message as unknown as SdkMessage;
    const onlineUserOnly = isRecord(options) && options['onlineUserOnly'] === true;
    target.status = 'sending';
    this.sending.add(target.ID);
    try {
      await uploadMedia(this, target);
      const answer = (await this.call('sendMessage', { message: draftOf(target), onlineUserOnly })) as { message: SdkMessage };
      Object.assign(target, answer.message);
      if (!onlineUserOnly) this.memory.set(target.ID, target);
    } catch (error) {
      target.status = 'fail';
      throw toErrorRecord(error);
    } finally {
      this.sending.delete(target.ID);
    }
    return shapeSendAnswer(this, target);
  },

  async getMessageList(this: HistoryCore, options: unknown): Promise<unknown> {
    await this.guard('getMessageList');
    // The SDK keeps no history of its system conversation, nor of an id of neither kind: it answers
    // an empty page that is not the last and names no cursor.
    const conversationID = isRecord(options) && typeof options['conversationID'] === 'string' ? options['conversationID'] : '';
    if (conversationID === SYSTEM_CONVERSATION) return ok({ messageList: [], isCompleted: false, nextMessageSeq: '' });
    if (conversationID !== '' && !conversationID.startsWith('C2C') && !conversationID.startsWith('GROUP')) {
      return ok({ messageList: [], isCompleted: false, nextReqMessageID: '' });
    }
    const page = (await this.call('getMessageList', options)) as { messageList: unknown[]; nextReqMessageID: string; isCompleted: boolean };
    return ok({ ...page, messageList: this.remember(page.messageList) });
  },

  findMessage(this: HistoryCore, messageID: string): SdkMessage | null {
    return this.memory.get(messageID) ?? null;
  },

  async revokeMessage(this: HistoryCore, message: unknown): Promise<unknown> {
    await this.guard('revokeMessage');
    const answer = (await this.call('revokeMessage', { ID: idOf(message) })) as { message: SdkMessage };
    const [revoked] = this.remember([answer.message]);
    if (isRecord(message) && message !== revoked) Object.assign(message, { isRevoked: true, revoker: answer.message.revoker });
    return ok({ message: revoked });
  },

  async modifyMessage(this: HistoryCore, message: unknown): Promise<unknown> {
    await this.guard('modifyMessage');
    const record = isRecord(message) ? message : {};
    const change = {
      ID: idOf(record),
      // The version of the copy this change was made to, 0 when the message carries none, as the vendor's SDK sends it.
      version: typeof record['version'] === 'number' ? record['version'] : 0,
      payload: record['payload'],
      cloudCustomData: record['cloudCustomData'],
    };
    // The vendor's SDK passes on only the code of the cloud's refusal of a change, not its words.
    const answer = (await this.call('modifyMessage', change).catch((refusal: unknown) => {
      throw isRecord(refusal) && 'code' in refusal ? { code: refusal['code'] } : refusal;
    })) as { message: SdkMessage };
    const [modified] = this.remember([answer.message]);
    return ok({ message: modified });
  },

  async deleteMessage(this: HistoryCore, messageList: unknown): Promise<unknown> {
    await this.guard('deleteMessage');
    const list = Array.isArray(messageList) ? messageList : [];
    const refs = list.map((record) => ({ ID: idOf(record) }));
    const answer = (await this.call('deleteMessage', { messageList: refs })) as { messageList: SdkMessage[] };
    for (const ref of refs) this.memory.delete(ref.ID);
    return ok({ messageList: answer.messageList });
  },
};
