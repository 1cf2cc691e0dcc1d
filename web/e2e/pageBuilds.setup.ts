import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { TestProject } from 'vitest/node';

declare module 'vitest' {
  export interface ProvidedContext {
    /** Where the run's shared page builds go (see sharedBuilds.ts). */
    velmPageBuilds: string;
  }
}

/** One folder for the whole run's page builds, removed when the run ends. */
export default function setup(project: TestProject): () => void {
  const folder = mkdtempSync(join(tmpdir(), 'velm-e2e-builds-'));
  project.provide('velmPageBuilds', folder);
  return () => rmSync(folder, { recursive: true, force: true });
}
