// @vitest-environment node
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { expect, it } from 'vitest';
import { THEME_ALIASES, THEME_PROPERTY_NAMES } from './themePalettes';

const WEB_ROOT = join(import.meta.dirname, '../..');
const SKIPPED = new Set(['node_modules', 'dist']);

function sourceFiles(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    if (SKIPPED.has(entry.name)) return [];
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(vue|css)$/.test(entry.name) ? [path] : [];
  });
}

it('every theme variable a view paints with is one that every palette defines', () => {
  const defined = new Set<string>([...THEME_PROPERTY_NAMES, ...THEME_ALIASES.map(([alias]) => alias)]);
  const undefinedUses = sourceFiles(WEB_ROOT).flatMap((file) =>
    [...readFileSync(file, 'utf8').matchAll(/var\((--theme-[a-z0-9-]+)/g)]
      .map((match) => match[1]!)
      .filter((name) => !defined.has(name))
      .map((name) => `${relative(WEB_ROOT, file)}: ${name}`),
  );
  expect(undefinedUses).toEqual([]);
});
