import { afterEach } from 'vitest';
import type { TestServer } from '../../stand-ins/server/test-support';
import type { ImService } from '../chat-service/imService';

export interface ServerCloudRun {
  /** The stand-in server the test started. */
  server: TestServer | null;
  /** The chat services signed in over the server's cloud. */
  services: ImService[];
  /** The kits mounted over those services. */
  kits: { dispose(): void }[];
}

/**
 * What a test runs over the stand-in server's cloud, let go after each test: the kits first, then
 * the services sign out while their server still answers, then the server stops.
 */
export function serverCloudRun(): ServerCloudRun {
  const run: ServerCloudRun = { server: null, services: [], kits: [] };
  afterEach(async () => {
    for (const kit of run.kits.splice(0)) kit.dispose();
    for (const service of run.services.splice(0)) await service.logout();
    await run.server?.dispose();
    run.server = null;
  });
  return run;
}
