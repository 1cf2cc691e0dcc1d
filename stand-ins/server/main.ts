import { resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { startStandInServer } from './app.js';
import { DEMO_ACCOUNTS } from './state/seed.js';

const { values } = parseArgs({
  options: {
    port: { type: 'string', default: '8787' },
    data: { type: 'string', default: '.stand-in-data' },
  },
});

const port = Number(values.port);
if (!Number.isInteger(port) || port < 0 || port > 65535) {
  console.error(`invalid --port ${values.port}`);
  process.exit(2);
}

const server = await startStandInServer({ port, dataDir: resolve(values.data ?? '.stand-in-data') });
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
