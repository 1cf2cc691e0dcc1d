import { resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { startStandInServer } from './app.js';
import { DEMO_ACCOUNTS } from './state/seed.js';
import { applySeedScale, parseSeedScale, type SeedScale } from './state/seed-scale.js';
import { StateFileError } from './state/state-file.js';

const { values } = parseArgs({
  options: {
    port: { type: 'string', default: '8787' },
    data: { type: 'string', default: '.stand-in-data' },
    'seed-scale': { type: 'string' },
    'reset-state': { type: 'boolean', default: false },
    // The demo keeps the control endpoint on, so that QR sign-ins can be confirmed.
    'no-control': { type: 'boolean', default: false },
  },
});

let scale: SeedScale | null = null;
try {
  scale = values['seed-scale'] === undefined ? null : parseSeedScale(values['seed-scale']);
} catch (error) {
  console.error(error instanceof Error ? error.message : String(error));
  process.exit(2);
}

const port = Number(values.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`invalid --port ${values.port}`);
  process.exit(2);
}

const server = await startStandInServer({
  port,
  dataDir: resolve(values.data ?? '.stand-in-data'),
  resetState: values['reset-state'] ?? false,
  control: !values['no-control'],
}).catch((error: unknown) => {
  if (!(error instanceof StateFileError)) throw error;
  console.error(error.message);
  process.exit(1);
});
if (scale) {
  applySeedScale(server.world, scale);
  console.log(`seeded ${scale.conversations} extra conversations and ${scale.messages} messages`);
}
console.log('demo accounts (local stand-in only):');
for (const account of DEMO_ACCOUNTS) {
  console.log(`  ${account.username} / ${account.password}  (e-mail ${account.email}, phone ${account.phonenumber})`);
}
console.log(`stand-in server listening on ${server.url}`);

for (const signal of ['SIGINT', 'SIGTERM'] as const) {
  process.once(signal, () => {
    void server.close().then(() => process.exit(0));
  });
}
