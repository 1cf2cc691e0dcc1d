const MIN_WASM_MEMORY_BYTES = 64 * 1024 * 1024;

/** The vendor SDKs' WebAssembly runtimes read their memory settings from the page-global Module. */
export function ensureWasmModuleMemory(scope: Record<string, unknown> = globalThis as unknown as Record<string, unknown>): void {
  const current = scope.Module;
  const module: Record<string, unknown> = typeof current === 'object' && current !== null ? (current as Record<string, unknown>) : {};
  const present = module.INITIAL_MEMORY ?? module.TOTAL_MEMORY ?? 0;
  const memory = Math.max(MIN_WASM_MEMORY_BYTES, typeof present === 'number' && Number.isFinite(present) ? present : 0);
  module.INITIAL_MEMORY = memory;
  module.TOTAL_MEMORY = memory;
  module.ALLOW_MEMORY_GROWTH = true;
  scope.Module = module;
}
