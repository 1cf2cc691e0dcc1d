/**
 * The chat calls by which a call engine sends its call records: the vendor's engine uses the chat
 * SDK's signalling calls (the answer names the message sent), others a plain send.
 */
const SIGNALLING_SENDS = new Set<PropertyKey>(['invite', 'inviteInGroup', 'accept', 'reject', 'cancel']);
const PLAIN_SEND = 'sendMessage';

type AnyFunction = (...args: unknown[]) => unknown;

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;

/** A send for online users only keeps nothing in the history: it has no record to show. */
function isOnlineOnly(key: PropertyKey, args: readonly unknown[]): boolean {
  const options = key === PLAIN_SEND ? args[1] : args[0];
  return isRecord(options) && options['onlineUserOnly'] === true;
}

/** The message a successful send answers with, as the chat SDK puts it: `{ data: { message } }`. */
function sentMessageOf(answer: unknown): Record<string, unknown> | null {
  const data = isRecord(answer) ? answer['data'] : null;
  const message = isRecord(data) ? data['message'] : null;
  return isRecord(message) ? message : null;
}

/**
 * The chat instance as a call engine gets it: the same instance, whose sends of call records also
 * hand the sent message to `onSent`, since the cloud gives the sending client no copy of its own
 * messages. The answers reach the engine untouched, and a failing listener never fails its send.
 */
export function chatReportingSends<Chat extends object>(chat: Chat, onSent: (message: Record<string, unknown>) => void): Chat {
  const wrapped = new Map<PropertyKey, { original: AnyFunction; call: AnyFunction }>();

  function tell(message: Record<string, unknown> | null): void {
    if (!message) return;
    try {
      onSent(message);
    } catch {
      // The engine's send succeeded; showing its record is ours to lose.
    }
  }

  function wrap(key: PropertyKey, original: AnyFunction): AnyFunction {
    const held = wrapped.get(key);
    if (held?.original === original) return held.call;
    const reports = SIGNALLING_SENDS.has(key) || key === PLAIN_SEND;
    const call = reports
      ? (...args: unknown[]) => {
          const answer = original.apply(chat, args);
          if (!isOnlineOnly(key, args)) void Promise.resolve(answer).then((settled) => tell(sentMessageOf(settled)), () => undefined);
          return answer;
        }
      : (...args: unknown[]) => original.apply(chat, args);
    wrapped.set(key, { original, call });
    return call;
  }

  return new Proxy(chat, {
    get(target, key) {
      const value: unknown = Reflect.get(target, key, target);
      return typeof value === 'function' ? wrap(key, value as AnyFunction) : value;
    },
  });
}
