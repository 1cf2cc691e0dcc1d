import { describe, expect, it } from 'vitest';
import { ensureWasmModuleMemory } from './wasmModuleMemory';

const MIB_64 = 67108864;

describe('ensureWasmModuleMemory', () => {
  it.each([
    ['no settings object', {}, MIB_64],
    ['a smaller memory', { Module: { INITIAL_MEMORY: 1024 } }, MIB_64],
    ['a larger memory', { Module: { TOTAL_MEMORY: 2 * MIB_64 } }, 2 * MIB_64],
  ])('asks for at least 64 MiB with growth allowed over %s', (_case, scope: Record<string, unknown>, memory) => {
    ensureWasmModuleMemory(scope);
    expect(scope.Module).toMatchObject({ INITIAL_MEMORY: memory, TOTAL_MEMORY: memory, ALLOW_MEMORY_GROWTH: true });
  });

  it('keeps the settings object and its other settings', () => {
    const module = { locateFile: 'keep', INITIAL_MEMORY: 1 };
    const scope: Record<string, unknown> = { Module: module };
    ensureWasmModuleMemory(scope);
    expect(scope.Module).toBe(module);
    expect(module.locateFile).toBe('keep');
  });
});
