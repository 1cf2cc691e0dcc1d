import type { CloudEvent } from '../cloud/events.js';
import type { CloudMethod } from '../cloud/methods.js';
import type { EventKey, EventTable } from './constants.js';
import type { HandControls } from './controls.js';
import { batchEvents, EVENT_BATCH_MS } from './event-batch.js';
import { toErrorRecord, type CloudLink, type LinkFactory } from './link.js';
import { idOf, isRecord, type Author, type SdkMessage } from './messages.js';
import { conversationCalls } from './instance/conversations.js';
import { creatingCalls, type PendingMedia } from './instance/creating.js';
import { receive } from './instance/events.js';
import { friendCalls } from './instance/friends.js';
import { groupCalls } from './instance/groups.js';
import { historyCalls, type UploadPlugin } from './instance/history.js';
import { profileCalls } from './instance/profiles.js';
import { NOT_LOGGED_IN, ok } from './instance/relaying.js';
import { linkLost, type Relink } from './instance/relink.js';
import { PendingRequests, type RequestOptions } from './instance/requests.js';
import { searchCalls } from './instance/search.js';
import { signingInCalls } from './instance/signing-in.js';
import { syncCalls } from './instance/sync.js';
import type { Offered } from './offered.js';
import { UPLOAD_PLUGIN_NAME } from './upload-plugin.js';

export interface SdkEvent {
  name: string;
  data: unknown;
  [extra: string]: unknown;
}

export type EventHandler = (event: SdkEvent) => void;

/** One SDK instance: its sign-in, its memory of messages and conversations, and its events. */
export interface ChatInstance
  extends Offered<typeof profileCalls>,
    Offered<typeof conversationCalls>,
    Offered<typeof creatingCalls>,
    Offered<typeof historyCalls>,
    Offered<typeof friendCalls>,
    Offered<typeof groupCalls>,
    Offered<typeof searchCalls>,
    Offered<typeof syncCalls>,
    Offered<typeof signingInCalls> {}

// The families of calls live beside the class, each taking what it needs of the instance as its `this`.
export class ChatInstance {
  link: CloudLink | null = null;
  private readonly handlers = new Map<string, EventHandler[]>();
  readonly memory = new Map<string, SdkMessage>();
  readonly pendingMedia = new WeakMap<object, PendingMedia>();
  uploadPlugin: UploadPlugin | null = null;
  author: Author | null = null;
  ready = false;
  totalUnread = 0;
  heldReady: (() => void) | null = null;
  /** Set once `destroy` ran; tests read it. */
  destroyed = false;
  private pushed: CloudEvent[] = [];
  private pushedTimer: ReturnType<typeof setTimeout> | null = null;
  /** The session's sign-in, kept to sign in again over a link that was lost and won back. */
  credentials: { userID: string; userSig: string } | null = null;
  relink: Relink | null = null;
  /** The conversation list as the SDK last handed it on: what it answers while it syncs or the link is down. */
  localConversations: unknown[] = [];
  conversationSyncCompleted = false;
  heldConversationSync: (() => void) | null = null;
  /** The last message sequence of each conversation handed on, to find what a lost link missed. */
  readonly lastSequences = new Map<string, number>();
  /** Calls waiting for their answers; while signed in they outlive a lost link. */
  readonly requests = new PendingRequests(() => this.controls.timers, () => this.credentials !== null);
  readonly sending = new Set<string>();

  constructor(
    readonly appId: number,
    private readonly events: EventTable,
    private readonly links: LinkFactory,
    readonly controls: HandControls,
  ) {}

  // ----- events -----

  on(eventName: string, handler: EventHandler): void {
    if (typeof handler !== 'function') return;
    this.handlers.set(eventName, [...(this.handlers.get(eventName) ?? []), handler]);
  }

  off(eventName: string, handler: EventHandler): void {
    this.handlers.set(eventName, (this.handlers.get(eventName) ?? []).filter((h) => h !== handler));
  }

  /** Raises an event by its key; events the table lacks or the hand muted are dropped, and a destroyed instance raises none. */
  emit(key: EventKey, data: unknown, extra: Record<string, unknown> = {}): void {
    const name = this.events[key];
    if (name === undefined || this.destroyed || this.controls.isMuted(key)) return;
    for (const handler of this.handlers.get(name) ?? []) {
      try {
        handler({ ...extra, name, data });
      } catch (error) {
        queueMicrotask(() => {
          throw error;
        });
      }
    }
  }

  /** Takes records into memory, merging them into the messages it already holds. */
  remember(records: unknown[]): SdkMessage[] {
    return records.filter(isRecord).map((record) => {
      const id = idOf(record);
      const known = this.memory.get(id);
      if (known) return Object.assign(known, record);
      const message = record as unknown as SdkMessage;
      if (id !== '') this.memory.set(id, message);
      return message;
    });
  }

  get signedInUser(): string {
    return this.author?.userID ?? '';
  }

  async destroy(): Promise<void> {
    this.destroyed = true;
    this.dropPushed();
    this.signedOut();
    this.link?.close();
    this.link = null;
  }

  /** The stand-in writes no log of its own, whatever the level. */
  setLogLevel(_level: number): void {}

  registerPlugin(plugins: unknown): void {
    if (!isRecord(plugins)) return;
    const plugin = plugins[UPLOAD_PLUGIN_NAME];
    const candidate = typeof plugin === 'function' ? new (plugin as new () => unknown)() : plugin;
    if (isRecord(candidate) && typeof candidate['upload'] === 'function') this.uploadPlugin = candidate as unknown as UploadPlugin;
  }

  // ----- internals -----

  /** A guarded call whose cloud answer is handed on as it stands. */
  async relay(method: CloudMethod, options: unknown): Promise<unknown> {
    await this.guard(method);
    try {
      return ok(await this.call(method, options));
    } catch (error) {
      throw toErrorRecord(error);
    }
  }

  requireAuthor(): Author {
    if (!this.author) throw NOT_LOGGED_IN;
    return this.author;
  }

  /** Like the vendor SDK, every call but the sign-in is refused while nobody is signed in. */
  async guard(method: string): Promise<void> {
    if (this.controls.takeHang(method)) await new Promise<never>(() => {});
    const planned = this.controls.takeRejection(method);
    if (planned) throw planned.error;
    if (method !== 'login' && !this.author) throw NOT_LOGGED_IN;
  }

  /** A call to the cloud; while the link is being won back it waits to go out over the next one. */
  call(method: CloudMethod, params: unknown, options: Partial<RequestOptions> = {}): Promise<unknown> {
    const link = this.relink ? null : this.linkNow();
    const auth = this.credentials ? { SDKAppID: this.appId, ...this.credentials } : undefined;
    const timeoutMs = method === 'login' ? this.controls.signInTimeoutMs : this.controls.requestTimeoutMs;
    return this.requests.request(link, method, params, { timeoutMs, resend: true, ...(auth ? { auth } : {}), ...options });
  }

  private linkNow(): CloudLink {
    this.link ??= this.openLink();
    return this.link;
  }

  openLink(): CloudLink {
    const link = this.links();
    link.onEvent((event) => this.gather(event));
    link.onClose(() => linkLost(this, link));
    return link;
  }

  private gather(event: CloudEvent): void {
    this.pushed.push(event);
    this.pushedTimer ??= setTimeout(() => this.handOnPushed(), EVENT_BATCH_MS);
  }

  handOnPushed(): void {
    const events = this.pushed.splice(0);
    this.dropPushed();
    for (const event of batchEvents(events)) receive(this, event);
  }

  private dropPushed(): void {
    if (this.pushedTimer !== null) clearTimeout(this.pushedTimer);
    this.pushedTimer = null;
    this.pushed = [];
  }
}

Object.assign(ChatInstance.prototype, profileCalls, conversationCalls, creatingCalls, historyCalls, friendCalls, groupCalls, searchCalls, syncCalls, signingInCalls);
