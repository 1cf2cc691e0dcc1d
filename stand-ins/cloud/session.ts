import type { ChatCloud } from './cloud.js';
import type { CloudEvent, CloudPeer } from './events.js';
import { CloudError, ERROR_CODES } from './errors.js';
import { MAX_UPLOAD_BYTES } from './files.js';
import { asParams, optionalBool, optionalNumber, optionalText, requireText, textList, type Params } from './params.js';
import type { CloudMethod } from './methods.js';
import type { PacketAuth } from './wire.js';
import { callSocial } from './social-calls.js';
import { ELEMENT_TYPES, type ElementType, type MessageDraft, type RemindType, type UserProfile } from './records.js';

/** How many conversations a sync page brings when the SDK names no size. */
const SYNC_PAGE_DEFAULT = 100;
const REMIND_TYPES: readonly RemindType[] = ['AcceptAndNotify', 'AcceptNotNotify', 'Discard'];

interface PendingUpload {
  fileName: string;
  contentType: string;
  size: number;
  chunks: Uint8Array[];
  received: number;
}

function messageIdsOf(params: Params, key: string): string[] {
  const list = params[key];
  if (!Array.isArray(list)) return [];
  return list
    .map((item) => asParams(item)['ID'])
    .filter((id): id is string => typeof id === 'string' && id !== '');
}

/** Element types that only the cloud writes; the vendor SDK has no way to send them. */
const CLOUD_WRITTEN_TYPES: ReadonlySet<string> = new Set(['TIMGroupTipElem', 'TIMGroupSystemNoticeElem']);

function draftOf(params: Params): MessageDraft {
  const message = asParams(params['message']);
  const type = message['type'];
  const conversationType = message['conversationType'];
  if (typeof type !== 'string' || !ELEMENT_TYPES.includes(type as ElementType)) {
    throw new CloudError(ERROR_CODES.invalidParameter, 'unknown message type');
  }
  if (CLOUD_WRITTEN_TYPES.has(type)) {
    throw new CloudError(ERROR_CODES.invalidParameter, 'group tips and notices are written by the cloud only');
  }
  if (conversationType !== 'C2C' && conversationType !== 'GROUP') {
    throw new CloudError(ERROR_CODES.invalidParameter, 'unknown conversation type');
  }
  return {
    ID: requireText(message, 'ID'),
    conversationType,
    to: requireText(message, 'to'),
    type: type as ElementType,
    payload: asParams(message['payload']),
    cloudCustomData: optionalText(message, 'cloudCustomData') ?? '',
    needReadReceipt: optionalBool(message, 'needReadReceipt') ?? false,
    atUserList: textList(message, 'atUserList'),
    clientTime: optionalNumber(message, 'clientTime') ?? 0,
    random: optionalNumber(message, 'random') ?? 0,
    clientSequence: optionalNumber(message, 'clientSequence') ?? 0,
  };
}

/** One SDK connection: its sign-in, its calls into the cloud and the events it receives. */
export class CloudSession implements CloudPeer {
  private signedInAs: string | null = null;
  private readonly listeners = new Set<(event: CloudEvent) => void>();
  private readonly uploads = new Map<string, PendingUpload>();
  /**
   * Conversations this connection opened that the cloud does not list yet (a peer never written to):
   * like the SDK's local conversations, this connection lists them until it signs out.
   */
  private readonly openedUnlisted = new Set<string>();
  /** The list a running sync pages through, taken at its first page. */
  private syncSnapshot: { id: string; list: unknown[] } | null = null;

  constructor(private readonly cloud: ChatCloud) {}

  get userID(): string | null {
    return this.signedInAs;
  }

  onEvent(listener: (event: CloudEvent) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  deliver(event: CloudEvent): void {
    const shown = event.name === 'conversationListUpdated' && this.signedInAs !== null && this.openedUnlisted.size > 0
      ? { ...event, data: this.conversationList(this.signedInAs) }
      : event;
    for (const listener of this.listeners) listener(shown);
  }

  detach(): void {
    this.signedInAs = null;
    this.openedUnlisted.clear();
    this.syncSnapshot = null;
  }

  close(): void {
    this.cloud.signOut(this);
    this.signedInAs = null;
    this.openedUnlisted.clear();
    this.syncSnapshot = null;
    this.listeners.clear();
  }

  /**
   * Runs one call; the answer is what the SDK wraps into its `data`. A call on a connection not
   * signed in runs as the user its own credentials name, once the cloud finds it issued them.
   */
  call(method: CloudMethod, rawParams: unknown, auth?: PacketAuth): unknown {
    const params = asParams(rawParams);
    if (method === 'login') return this.login(params);
    const me = this.signedInAs ?? this.packetUser(auth);
    if (me === null) throw new CloudError(ERROR_CODES.notLoggedIn, 'not logged in');
    const cloud = this.cloud;
    switch (method) {
      case 'logout':
        cloud.signOut(this);
        this.signedInAs = null;
        this.openedUnlisted.clear();
        this.syncSnapshot = null;
        return {};
      case 'getMyProfile':
        return { ...cloud.profile(me) };
      case 'getUserProfile':
        return textList(params, 'userIDList').flatMap((id) => {
          const profile = cloud.profile(id);
          return profile ? [{ ...profile }] : [];
        });
      case 'updateMyProfile':
        return cloud.updateProfile(me, this.profileChanges(params));
      case 'getConversationList':
        return { conversationList: this.conversationList(me), isSyncCompleted: true };
      case 'syncConversationPage':
        return this.syncConversationPage(me, params);
      case 'getConversationProfile':
        return this.openConversation(me, requireText(params, 'conversationID'));
      case 'pinConversation':
        cloud.pin(me, requireText(params, 'conversationID'), optionalBool(params, 'isPinned') ?? false);
        return { conversationID: params['conversationID'] };
      case 'setMessageRemindType':
        return this.setRemindType(me, params);
      case 'deleteConversation':
        this.openedUnlisted.delete(requireText(params, 'conversationID'));
        cloud.deleteConversation(me, requireText(params, 'conversationID'));
        return { conversationID: params['conversationID'] };
      case 'clearHistoryMessage':
        cloud.clearHistory(me, requireText(params, 'conversationID'));
        return {};
      case 'getTotalUnreadMessageCount':
        return cloud.totalUnread(me);
      case 'setMessageRead':
        cloud.markConversationRead(me, requireText(params, 'conversationID'));
        return {};
      case 'sendMessageReadReceipt':
        cloud.sendReadReceipts(me, messageIdsOf(params, 'messageList'));
        return {};
      case 'sendMessage': {
        const draft = draftOf(params);
        const message =
          optionalBool(params, 'onlineUserOnly') === true
            ? cloud.sendOnlineOnly(me, draft, this)
            : cloud.send(me, draft, this);
        return { message };
      }
      case 'getMessageList':
        return cloud.history(me, requireText(params, 'conversationID'), optionalText(params, 'nextReqMessageID'));
      case 'revokeMessage':
        return { message: cloud.revoke(me, requireText(params, 'ID'), this) };
      case 'modifyMessage': {
        const payload = params['payload'];
        const version = params['version'];
        const changes = {
          version: typeof version === 'number' && Number.isInteger(version) && version >= 0 ? version : 0,
          ...(typeof payload === 'object' && payload !== null ? { payload: asParams(payload) } : {}),
          ...(typeof params['cloudCustomData'] === 'string' ? { cloudCustomData: params['cloudCustomData'] } : {}),
        };
        return { message: cloud.modify(me, requireText(params, 'ID'), changes, this) };
      }
      case 'deleteMessage':
        return { messageList: cloud.deleteMessages(me, messageIdsOf(params, 'messageList')) };
      case 'uploadBegin':
        return this.beginUpload(params);
      case 'uploadChunk':
        return this.receiveChunk(params);
      case 'uploadEnd':
        return this.endUpload(params);
      default:
        return callSocial(cloud, me, method, params);
    }
  }

  private packetUser(auth: PacketAuth | undefined): string | null {
    if (!auth) return null;
    this.cloud.requireIssuedSig(auth.SDKAppID, auth.userID, auth.userSig);
    return auth.userID;
  }

  private login(params: Params): unknown {
    const userID = requireText(params, 'userID');
    const userSig = requireText(params, 'userSig');
    this.cloud.signIn(this, optionalNumber(params, 'SDKAppID') ?? 0, userID, userSig);
    this.signedInAs = userID;
    this.openedUnlisted.clear();
    this.syncSnapshot = null;
    return { repeatLogin: false };
  }

  /**
   * A page of the list as it stood when the sync began: the first page (no `cursor`) takes the
   * list once, later pages read on in it, so a sync costs the list's size however many pages it
   * takes. A change while it runs reaches the SDK as a pushed list, as any change does.
   */
  private syncConversationPage(me: string, params: Params): unknown {
    const count = Math.floor(optionalNumber(params, 'count') ?? SYNC_PAGE_DEFAULT);
    if (count < 1) throw new CloudError(ERROR_CODES.invalidParameter, 'count must be at least 1');
    const cursor = optionalText(params, 'cursor') ?? '';
    if (cursor === '') this.syncSnapshot = { id: this.cloud.nextId('sync'), list: this.conversationList(me) };
    const snapshot = this.syncSnapshot;
    const [snapshotId, startText] = cursor === '' ? [snapshot?.id, '0'] : cursor.split(':');
    const start = Number(startText);
    if (!snapshot || snapshotId !== snapshot.id || !Number.isInteger(start) || start < 0) {
      throw new CloudError(ERROR_CODES.invalidParameter, 'unknown sync cursor');
    }
    const end = Math.min(snapshot.list.length, start + count);
    const completed = end >= snapshot.list.length;
    if (completed) this.syncSnapshot = null;
    return { conversationList: snapshot.list.slice(start, end), nextCursor: completed ? '' : `${snapshot.id}:${end}`, completed };
  }

  private conversationList(me: string): unknown[] {
    return this.cloud.conversationList(me, this.openedUnlisted);
  }

  /** The profile of a conversation; one the cloud does not list yet joins this connection's list. */
  private openConversation(me: string, conversationID: string): unknown {
    const conversation = this.cloud.conversationProfile(me, conversationID);
    if (this.cloud.isConversationUnlisted(me, conversationID) && !this.openedUnlisted.has(conversationID)) {
      this.openedUnlisted.add(conversationID);
      this.deliver({ name: 'conversationListUpdated', data: this.conversationList(me) });
    }
    return { conversation };
  }

  private profileChanges(params: Params): Partial<Omit<UserProfile, 'userID'>> {
    const changes: Partial<Omit<UserProfile, 'userID'>> = {};
    for (const key of ['nick', 'avatar', 'selfSignature', 'gender', 'location', 'allowType'] as const) {
      const value = optionalText(params, key);
      if (value !== undefined) changes[key] = value;
    }
    const birthday = optionalNumber(params, 'birthday');
    if (birthday !== undefined) changes.birthday = birthday;
    return changes;
  }

  private setRemindType(me: string, params: Params): unknown {
    const remindType = params['messageRemindType'];
    if (typeof remindType !== 'string' || !REMIND_TYPES.includes(remindType as RemindType)) {
      throw new CloudError(ERROR_CODES.invalidParameter, 'invalid messageRemindType');
    }
    const groupID = optionalText(params, 'groupID');
    const targets = groupID ? [`GROUP${groupID}`] : textList(params, 'userIDList').map((id) => `C2C${id}`);
    if (targets.length === 0) throw new CloudError(ERROR_CODES.invalidParameter, 'groupID or userIDList is required');
    for (const conversationID of targets) this.cloud.setRemindType(me, conversationID, remindType as RemindType);
    return {};
  }

  private beginUpload(params: Params): unknown {
    const size = optionalNumber(params, 'size') ?? -1;
    if (size < 0 || size > MAX_UPLOAD_BYTES) throw new CloudError(ERROR_CODES.uploadFailed, 'invalid file size');
    const uploadID = this.cloud.nextId('upload');
    this.uploads.set(uploadID, {
      fileName: optionalText(params, 'fileName') || 'file',
      contentType: optionalText(params, 'contentType') || 'application/octet-stream',
      size,
      chunks: [],
      received: 0,
    });
    return { uploadID };
  }

  private receiveChunk(params: Params): unknown {
    const upload = this.requireUpload(params);
    const bytes = Buffer.from(requireText(params, 'base64'), 'base64');
    upload.received += bytes.byteLength;
    if (upload.received > upload.size) throw new CloudError(ERROR_CODES.uploadFailed, 'more bytes than announced');
    upload.chunks.push(new Uint8Array(bytes));
    return { received: upload.received };
  }

  private endUpload(params: Params): unknown {
    const upload = this.requireUpload(params);
    this.uploads.delete(requireText(params, 'uploadID'));
    if (upload.received !== upload.size) throw new CloudError(ERROR_CODES.uploadFailed, 'the upload is incomplete');
    const stored = this.cloud.storeFile(Buffer.concat(upload.chunks), upload.fileName, upload.contentType);
    return { url: stored.url, fileID: stored.fileID, fileName: stored.fileName, size: stored.size };
  }

  private requireUpload(params: Params): PendingUpload {
    const upload = this.uploads.get(requireText(params, 'uploadID'));
    if (!upload) throw new CloudError(ERROR_CODES.uploadFailed, 'unknown upload');
    return upload;
  }
}
