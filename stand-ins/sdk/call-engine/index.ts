import { CallEngineStandIn } from './engine.js';
import type { EngineChat } from './engine-records.js';
import { TUICallEvent, TUICallType } from './events.js';
import { browserMediaPort, type CallMediaPort } from './media.js';

/** What a test may do to the engine module beyond its API. */
export class CallEngineHand {
  /** "held" keeps the module's ready event back until `releaseReady`. */
  readyMode: 'auto' | 'held' = 'auto';
  readonly failures = new Map<string, unknown>();
  readonly instances: CallEngineStandIn[] = [];
  private release: (() => void) | null = null;

  failNext(operation: string, error: unknown): void {
    this.failures.set(operation, error);
  }

  releaseReady(): void {
    const release = this.release;
    this.release = null;
    release?.();
  }

  hold(release: () => void): void {
    this.release = release;
  }
}

export interface CallEngineModule {
  TUICallEngine: {
    createInstance(options: { SDKAppID: number; tim?: unknown }): CallEngineStandIn;
    once(event: string, listener: () => void): void;
  };
  TUICallEvent: typeof TUICallEvent;
  TUICallType: typeof TUICallType;
}

/** An engine module over the given devices; one live instance at a time, as the vendor's. */
export function createCallEngineModule(media: CallMediaPort = browserMediaPort()): { module: CallEngineModule; hand: CallEngineHand } {
  const hand = new CallEngineHand();
  let ready = false;
  let waiting: (() => void)[] = [];
  let live: CallEngineStandIn | null = null;

  const becomeReady = () => {
    ready = true;
    const listeners = waiting;
    waiting = [];
    for (const listener of listeners) listener();
  };

  const module: CallEngineModule = {
    TUICallEngine: {
      createInstance(options) {
        if (live && !live.isDestroyed) return live;
        live = new CallEngineStandIn((options?.tim ?? null) as EngineChat | null, media, hand.failures);
        hand.instances.push(live);
        if (!ready) {
          if (hand.readyMode === 'held') hand.hold(becomeReady);
          else setTimeout(becomeReady, 0);
        }
        return live;
      },
      once(event, listener) {
        if (event !== 'ready' || typeof listener !== 'function') return;
        if (ready) listener();
        else waiting.push(listener);
      },
    },
    TUICallEvent,
    TUICallType,
  };
  return { module, hand };
}

const pageEngine = createCallEngineModule();

export const callEngineHand = pageEngine.hand;
export default pageEngine.module;
export { TUICallEvent, TUICallType } from './events.js';
export type { CallMediaPort, EngineDevice } from './media.js';
export type { CallEngineStandIn } from './engine.js';
