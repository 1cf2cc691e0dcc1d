import { firstPresent, isRecord, toTrimmedText, type SdkRecord } from '../pickers/pickers';

/** What the main window hands in; the accessors are asked afresh at every send. */
export interface ReadReceiptContext {
  isReadStatusEnabled(): boolean;
  isLoggedIn?(): boolean;
  loginUserId?(): string;
  currentConversationId?(): string | null | undefined;
  /** The open conversation's message records (each `ChatMessage.rawMessage`). */
  getMessages(): unknown[];
}

/** The SDK side of the receipts: null while the service cannot send any. */
export type ReceiptSender = () => ((messages: SdkRecord[]) => Promise<unknown>) | null;

/**
 * Debounced read receipts of the open conversation, each message at most once per sign-in. Ids
 * are taken into the sent set before the SDK call, so an overlapping batch does not repeat them.
 */
export class ReadReceiptScheduler {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private readonly sent = new Set<string>();

  constructor(private readonly sender: ReceiptSender) {}

  schedule(context: ReadReceiptContext, delayMs = 200): void {
    if (!context.isReadStatusEnabled()) return;
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.sendNow(context);
    }, Math.max(0, delayMs));
  }

  async sendNow(context: ReadReceiptContext): Promise<void> {
    if (!context.isReadStatusEnabled()) return;
    if (context.isLoggedIn && !context.isLoggedIn()) return;
    const send = this.sender();
    if (!send) return;
    const me = toTrimmedText(context.loginUserId?.());
    const open = toTrimmedText(context.currentConversationId?.());
    const messages = context.getMessages();
    if (!Array.isArray(messages) || messages.length === 0) return;

    const batch: SdkRecord[] = [];
    for (const message of messages) {
      if (!isRecord(message)) continue;
      const id = toTrimmedText(firstPresent(message['ID'], message['msgID']));
      if (id === '' || this.sent.has(id)) continue;
      const conversation = toTrimmedText(firstPresent(message['conversationID'], message['conversationId']));
      if (open !== '' && conversation !== '' && conversation !== open) continue;
      if (message['isSelf'] === true || (me !== '' && toTrimmedText(message['from']) === me)) continue;
      if (message['needReadReceipt'] !== true || message['isRead'] === true) continue;
      this.sent.add(id);
      message['needReadReceipt'] = false;
      batch.push(message);
    }
    if (batch.length === 0) return;
    try {
      await send(batch);
    } catch {
      // Forgotten again, so a fresh record of the same message (after a reload) is offered anew.
      for (const message of batch) this.sent.delete(toTrimmedText(firstPresent(message['ID'], message['msgID'])));
    }
  }

  clear(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.sent.clear();
  }
}
