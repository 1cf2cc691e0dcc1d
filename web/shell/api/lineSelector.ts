import { AppConfig } from '../config/appConfig';
import { StorageKv, type StorageKvStore } from '../storage/storageKv';
import { StorageKeys } from '../storage/storageKeys';

export interface LineProbeResult {
  baseUrl: string;
  available: boolean;
}

export interface LineSelectorDeps {
  storage: Pick<StorageKvStore, 'get' | 'set'>;
  baseUrls: () => readonly string[];
  probePath: () => string;
  fetch: typeof fetch;
}

export class LineSelectorService {
  private currentBaseUrl = '';
  private hasAvailableLine = false;

  constructor(private readonly deps: LineSelectorDeps) {}

  get baseUrl(): string {
    return this.currentBaseUrl !== '' ? this.currentBaseUrl : this.initialBaseUrl;
  }

  get available(): boolean {
    return this.hasAvailableLine;
  }

  get initialBaseUrl(): string {
    return this.candidates()[0] ?? '';
  }

  candidates(): string[] {
    const seen = new Set<string>();
    for (const line of this.deps.baseUrls()) {
      const text = line.trim();
      if (text !== '') seen.add(text);
    }
    return [...seen];
  }

  async initForStartup(): Promise<void> {
    const remembered = (this.deps.storage.get(StorageKeys.bestBaseUrl) ?? '').trim();
    if (remembered !== '' && this.candidates().includes(remembered)) this.currentBaseUrl = remembered;
    await this.selectAvailable();
  }

  async selectAvailable(): Promise<void> {
    const winner = await this.selectFirstAvailable(this.candidates());
    if (!winner) {
      this.hasAvailableLine = false;
      return;
    }
    this.currentBaseUrl = winner.baseUrl;
    this.hasAvailableLine = true;
    this.deps.storage.set(StorageKeys.bestBaseUrl, winner.baseUrl);
  }

  selectFirstAvailable(lines: readonly string[]): Promise<LineProbeResult | null> {
    if (lines.length === 0) return Promise.resolve(null);
    const controls = lines.map(() => new AbortController());
    return new Promise((resolve) => {
      let settled = false;
      let remaining = lines.length;
      lines.forEach((line, index) => {
        void this.probe(line, controls[index]!.signal).then((result) => {
          remaining -= 1;
          if (settled) return;
          if (result.available) {
            settled = true;
            controls.forEach((control, other) => other !== index && control.abort());
            resolve(result);
          } else if (remaining === 0) {
            settled = true;
            resolve(null);
          }
        });
      });
    });
  }

  async probe(baseUrl: string, signal?: AbortSignal): Promise<LineProbeResult> {
    try {
      const response = await this.deps.fetch(`${baseUrl}${this.deps.probePath()}`, {
        method: 'GET',
        headers: { Accept: 'application/json' },
        signal,
      });
      void response.body?.cancel().catch(() => undefined);
      return { baseUrl, available: response.status >= 200 && response.status <= 299 };
    } catch {
      return { baseUrl, available: false };
    }
  }
}

export const LineSelector = new LineSelectorService({
  storage: StorageKv,
  baseUrls: () => AppConfig.baseUrls,
  probePath: () => AppConfig.baseUrlProbePath,
  fetch: (input, init) => globalThis.fetch(input, init),
});
