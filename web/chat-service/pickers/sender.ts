import { asRecord, isPresent, pickFirstString, toTrimmedText } from './pickers';

/** Who is reading: the signed-in chat user id, empty when nobody is signed in. */
export interface ReaderContext {
  loginUserId: string;
  /** The owner of a group as far as this client has seen it; empty when not known. */
  groupOwnerOf?: (groupID: string) => string;
  /** A member's role in a group ("Owner", "Admin", "Member") as far as this client has seen it; empty when not known. */
  groupRoleOf?: (groupID: string, userID: string) => string;
}

const LAST_MESSAGE_SENDER_KEYS = ['fromAccount', 'sender', 'from', 'userID', 'userId'];

export function resolveLastMessageSenderId(message: unknown): string {
  return pickFirstString(message, LAST_MESSAGE_SENDER_KEYS);
}

/** Own message: by sender id while someone is signed in, else by the record's own direction flags. */
export function isSelfMessage(message: unknown, reader: ReaderContext, senderId?: string): boolean {
  const record = asRecord(message);
  const sender = (isPresent(senderId) ? String(senderId) : resolveLastMessageSenderId(record)).trim();
  const me = reader.loginUserId.trim();
  if (me !== '' && sender !== '') return sender === me;
  if (toTrimmedText(record['flow']).toLowerCase() === 'out') return true;
  return record['isSelf'] === true || record['isFromSelf'] === true || record['isMe'] === true;
}
