import type { ChatCloud } from '../cloud/cloud.js';
import type { CloudMethod } from '../cloud/methods.js';
import { CONNECTION_LOST, inProcessLinks, type CloudLink, type LinkFactory } from './link.js';

/** Where a held call stops: before it reaches the cloud, or after, with its answer held back. */
export type HeldPart = 'request' | 'answer';

/**
 * In-process links that a test can drop, as a lost network does, whose next sign-in the cloud
 * may be made to refuse, and on which a call may be held until its link drops: the links of the
 * stand-in's reconnection roads in unit tests.
 */
export class DroppableLinks {
  /** What the next sign-in on a new link is refused with; null lets it through. */
  refuseNextSignIn: unknown = null;
  /** While down, no link opens and every call fails as on a link that cannot be opened. */
  down = false;
  /** When each link was made, by the clock given. */
  readonly madeAt: number[] = [];
  /** The calls held so far, as "method:part", in order. */
  readonly held: string[] = [];
  /** The methods that reached the cloud over each link, in order. */
  readonly reached: CloudMethod[][] = [];
  private readonly base: LinkFactory;
  private readonly drops: (() => void)[] = [];
  private readonly holds: { method: CloudMethod; part: HeldPart }[] = [];

  constructor(
    cloud: ChatCloud,
    private readonly now: () => number = () => Date.now(),
  ) {
    this.base = inProcessLinks(cloud);
  }

  /** Holds the next `times` calls of the method, one a link, until their link drops. */
  hold(method: CloudMethod, part: HeldPart, times = 1): void {
    for (let time = 0; time < times; time += 1) this.holds.push({ method, part });
  }

  readonly links: LinkFactory = () => {
    const link = this.base();
    this.madeAt.push(this.now());
    const reached: CloudMethod[] = [];
    this.reached.push(reached);
    const closeListeners: (() => void)[] = [];
    const lostCalls: (() => void)[] = [];
    let heldHere = false;
    this.drops.push(() => {
      link.close();
      for (const fail of lostCalls.splice(0)) fail();
      for (const listener of closeListeners) listener();
    });
    const lost = () => new Promise<never>((_resolve, reject) => lostCalls.push(() => reject(CONNECTION_LOST)));
    const takeHold = (method: CloudMethod): HeldPart | null => {
      const index = heldHere ? -1 : this.holds.findIndex((hold) => hold.method === method);
      if (index < 0) return null;
      heldHere = true;
      const { part } = this.holds.splice(index, 1)[0]!;
      this.held.push(`${method}:${part}`);
      return part;
    };
    const wrapped: CloudLink = {
      open: () => (this.down ? Promise.reject(CONNECTION_LOST) : link.open()),
      call: async (method, params, auth) => {
        if (this.down) throw CONNECTION_LOST;
        if (method === 'login' && this.refuseNextSignIn !== null) {
          const refusal = this.refuseNextSignIn;
          this.refuseNextSignIn = null;
          throw refusal;
        }
        const part = takeHold(method);
        if (part === 'request') return lost();
        reached.push(method);
        const answer = link.call(method, params, auth);
        if (part === 'answer') return answer.then(lost, lost);
        return answer;
      },
      onEvent: (listener) => link.onEvent(listener),
      onClose: (listener) => void closeListeners.push(listener),
      close: () => link.close(),
    };
    return wrapped;
  };

  /** Drops every link made so far. */
  dropAll(): void {
    for (const drop of this.drops.splice(0)) drop();
  }
}
