import type { ChatCloud } from '../cloud/cloud.js';
import { CONNECTION_LOST, inProcessLinks, type CloudLink, type LinkFactory } from './link.js';

/**
 * In-process links that a test can drop, as a lost network does, and whose next sign-in the cloud
 * may be made to refuse: the links of the stand-in's reconnection roads in unit tests.
 */
export class DroppableLinks {
  /** What the next sign-in on a new link is refused with; null lets it through. */
  refuseNextSignIn: unknown = null;
  /** While down, every call on every link fails as a link that cannot be opened does. */
  down = false;
  /** When each link was made, by `Date.now()`. */
  readonly madeAt: number[] = [];
  private readonly base: LinkFactory;
  private readonly drops: (() => void)[] = [];

  constructor(cloud: ChatCloud) {
    this.base = inProcessLinks(cloud);
  }

  readonly links: LinkFactory = () => {
    const link = this.base();
    this.madeAt.push(Date.now());
    const closeListeners: (() => void)[] = [];
    this.drops.push(() => {
      link.close();
      for (const listener of closeListeners) listener();
    });
    const wrapped: CloudLink = {
      call: async (method, params) => {
        if (this.down) throw CONNECTION_LOST;
        if (method === 'login' && this.refuseNextSignIn !== null) {
          const refusal = this.refuseNextSignIn;
          this.refuseNextSignIn = null;
          throw refusal;
        }
        return link.call(method, params);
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
