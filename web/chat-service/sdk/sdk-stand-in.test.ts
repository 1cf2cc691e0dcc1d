// @vitest-environment node
import { readdirSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { describe, expect, it } from 'vitest';
import vendorSdk from '@tencentcloud/lite-chat';
import standInSdk from '../../../stand-ins/sdk/index';
import { INSTANCE_METHODS } from '../../../stand-ins/sdk/module';

// The build loads the vendor SDK in production and the stand-in in the demo and the end-to-end
// runs; these checks keep the stand-in's tables and methods those of the vendor package.

const vendor = vendorSdk as unknown as { EVENT: Record<string, unknown>; TYPES: Record<string, unknown> };

/** The methods of the vendor's instance class, read from its type definitions. */
function vendorInstanceMethods(): Set<string> {
  const packageDir = dirname(createRequire(import.meta.url).resolve('@tencentcloud/lite-chat'));
  const { types } = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8')) as { types: string };
  const definitions = readFileSync(join(packageDir, types), 'utf8');
  const start = definitions.indexOf('export declare class ChatSDK {');
  expect(start).toBeGreaterThan(-1);
  const body = definitions.slice(start, definitions.indexOf('\n  }\n', start));
  return new Set([...body.matchAll(/^ {4}(\w+)\(/gm)].map((match) => match[1]!));
}

/** Names the chat service reaches for on the SDK instance: quoted method names and `tim.` members. */
function namesInChatService(): Set<string> {
  const names = new Set<string>();
  const dir = join(import.meta.dirname, '..');
  for (const file of readdirSync(dir, { recursive: true, encoding: 'utf8' }).filter((name) => name.endsWith('.ts') && !name.includes('.test.'))) {
    const source = readFileSync(join(dir, file), 'utf8');
    for (const match of source.matchAll(/(?<!addEventListener\()'([a-z][A-Za-z]+)'/g)) names.add(match[1]!);
    for (const match of source.matchAll(/\btim[?!]?\.(\w+)/g)) names.add(match[1]!);
  }
  return names;
}

function pick(table: Record<string, unknown>, keys: string[]): Record<string, unknown> {
  return Object.fromEntries(keys.map((key) => [key, table[key]]));
}

describe('the SDK stand-in beside the vendor package', () => {
  it.each(['EVENT', 'TYPES'] as const)('carries the vendor values in every entry of %s', (table) => {
    const own = standInSdk[table] as Record<string, unknown>;
    expect(pick(vendor[table], Object.keys(own))).toEqual(own);
  });

  it('offers only methods that the vendor instance declares', () => {
    const vendorMethods = vendorInstanceMethods();
    expect(INSTANCE_METHODS.filter((name) => !vendorMethods.has(name))).toEqual([]);
  });

  it('offers every vendor method the chat service reaches for', () => {
    const vendorMethods = vendorInstanceMethods();
    const called = [...namesInChatService()].filter((name) => vendorMethods.has(name));
    expect(called).toEqual(expect.arrayContaining(['login', 'sendMessage', 'getConversationList', 'searchCloudUsers']));
    expect(called.filter((name) => !(INSTANCE_METHODS as readonly string[]).includes(name))).toEqual([]);
  });
});
