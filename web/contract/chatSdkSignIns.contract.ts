import { describe, expect, it } from 'vitest';
import { SDK_LOGIN_TIMEOUT_MS } from '../chat-service/sdk/sign-in';
import { useContractPage } from './contractBrowser';

// Sign-ins on one page with the vendor chat SDK and no cloud, each ending at the service's
// time-out: every one must dial as the first does. The page is offline (the browser says so),
// where the vendor's new instance hears of no network as it starts.
const contract = useContractPage();

describe('three sign-ins on one page, with no cloud and the browser offline', () => {
  it(
    'the second and third dial with the back-off of the first, and none leaves an instance behind',
    async () => {
      await contract.page.evaluate(() => window.velmContract.loadModules('vendor'));
      await contract.page.context().setOffline(true);
      const dialled: number[] = [];
      const outcomes: unknown[] = [];
      for (let round = 0; round < 3; round += 1) {
        const before = contract.webSockets.length;
        outcomes.push(await contract.page.evaluate(() => window.velmContract.signInWithoutCloud('vendor')));
        dialled.push(contract.webSockets.length - before);
      }
      expect(outcomes).toEqual(Array.from({ length: 3 }, () => ({ ok: false, hasInstance: false, online: false })));
      // About six in the 15 s (1, 1.5, 2.25, 3.4 and then 5 s apart), fewer on a busy machine,
      // whose timers fire late; an instance that never redials dials once.
      expect(dialled.map((count) => count >= 3)).toEqual([true, true, true]);
    },
    3 * SDK_LOGIN_TIMEOUT_MS + 60_000,
  );
});
