import { fileOfPayload, localPayload, MEDIA_TYPES, type MediaFile, type MediaKind } from '../media.js';
import { isRecord, newMessage, type Author, type CreateOptions, type SdkMessage } from '../messages.js';

export interface PendingMedia {
  kind: MediaKind;
  file: MediaFile;
  onProgress?: (fraction: number) => void;
}

/** What creating a message needs of the instance: its author, and where it keeps the files still to upload. */
export interface CreatingCore {
  requireAuthor(): Author;
  readonly pendingMedia: WeakMap<object, PendingMedia>;
}

function createMedia(core: CreatingCore, kind: MediaKind, options: CreateOptions): SdkMessage {
  const file = fileOfPayload(options?.payload);
  if (!file) throw { code: 2000, message: 'payload.file must be a file or a file input' };
  const message = newMessage(core.requireAuthor(), options, MEDIA_TYPES[kind], localPayload(kind, file));
  core.pendingMedia.set(message, { kind, file, ...(options.onProgress ? { onProgress: options.onProgress } : {}) });
  return message;
}

/** Messages made on this side, not yet sent. */
export const creatingCalls = {
  createTextMessage(this: CreatingCore, options: CreateOptions): SdkMessage {
    const payload = isRecord(options?.payload) ? options.payload : {};
    return newMessage(this.requireAuthor(), options, 'TIMTextElem', { text: String(payload['text'] ?? '') });
  },

  createTextAtMessage(this: CreatingCore, options: CreateOptions): SdkMessage {
    const payload = isRecord(options?.payload) ? options.payload : {};
    const atUserList = Array.isArray(payload['atUserList']) ? payload['atUserList'].map(String) : [];
    const text = String(payload['text'] ?? '');
    return newMessage(this.requireAuthor(), options, 'TIMTextElem', { text, atUserList }, atUserList);
  },

  createLocationMessage(this: CreatingCore, options: CreateOptions): SdkMessage {
    const payload = isRecord(options?.payload) ? options.payload : {};
    return newMessage(this.requireAuthor(), options, 'TIMLocationElem', {
      description: String(payload['description'] ?? ''),
      latitude: Number(payload['latitude']),
      longitude: Number(payload['longitude']),
    });
  },

  createCustomMessage(this: CreatingCore, options: CreateOptions): SdkMessage {
    const payload = isRecord(options?.payload) ? options.payload : {};
    return newMessage(this.requireAuthor(), options, 'TIMCustomElem', {
      data: payload['data'] ?? '',
      description: String(payload['description'] ?? ''),
      extension: String(payload['extension'] ?? ''),
    });
  },

  createImageMessage(this: CreatingCore, options: CreateOptions): SdkMessage {
    return createMedia(this, 'image', options);
  },

  createVideoMessage(this: CreatingCore, options: CreateOptions): SdkMessage {
    return createMedia(this, 'video', options);
  },

  createAudioMessage(this: CreatingCore, options: CreateOptions): SdkMessage {
    return createMedia(this, 'audio', options);
  },

  createFileMessage(this: CreatingCore, options: CreateOptions): SdkMessage {
    return createMedia(this, 'file', options);
  },

  /** A new message with the type and content of the message in `payload`. */
  createForwardMessage(this: CreatingCore, options: CreateOptions): SdkMessage {
    const source = options?.payload;
    if (!isRecord(source) || typeof source['type'] !== 'string') throw { code: 2000, message: 'payload must be a message' };
    const payload = isRecord(source['payload']) ? structuredClone(source['payload']) : {};
    return newMessage(this.requireAuthor(), options, source['type'] as SdkMessage['type'], payload);
  },
};
