import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import type { Plugin } from 'vite';
import { encodeRuntimePayload } from '../shell/config/runtimePayloadCodec.ts';

const VIRTUAL_ID = 'virtual:velm-runtime-payload';
const RESOLVED_ID = `\0${VIRTUAL_ID}`;

/** The runtime configuration file the build compiles in: a deployment file, else the demo one. */
export function runtimeConfigFile(): string {
  return process.env.VELM_RUNTIME_CONFIG || resolve(import.meta.dirname, '../../config/runtime-config/demo.json');
}

/** Compiles the scrambled runtime configuration into the browser build. */
export function runtimePayloadPlugin(): Plugin {
  return {
    name: 'velm-runtime-payload',
    resolveId(id) {
      return id === VIRTUAL_ID ? RESOLVED_ID : null;
    },
    load(id) {
      if (id !== RESOLVED_ID) return null;
      const file = runtimeConfigFile();
      this.addWatchFile(file);
      const text = readFileSync(file, 'utf8');
      JSON.parse(text);
      return `export default ${JSON.stringify(encodeRuntimePayload(text))};`;
    },
  };
}
