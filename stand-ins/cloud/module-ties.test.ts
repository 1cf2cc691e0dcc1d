import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, it } from 'vitest';

it('departments of the cloud take records and events from their own modules, not from the cloud', () => {
  const folder = import.meta.dirname;
  const backTies = readdirSync(folder)
    .filter((name) => name.endsWith('.ts') && name !== 'cloud.ts' && name !== 'index.ts')
    .flatMap((name) =>
      [...readFileSync(join(folder, name), 'utf8').matchAll(/import (?:type )?\{([^}]*)\} from '\.\/cloud\.js'/g)].flatMap((match) =>
        match[1]!.split(',').map((item) => item.replace(/^\s*type\s+/, '').trim()).filter((item) => item !== '' && item !== 'ChatCloud').map((item) => `${name}: ${item}`),
      ),
    );
  expect(backTies).toEqual([]);
});
