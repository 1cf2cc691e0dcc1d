import { join } from 'node:path';
import { mkdirSync, readFileSync, existsSync, writeFileSync } from 'node:fs';
import { ChatCloud } from '../cloud/cloud.js';
import type { Clock } from '../cloud/clock.js';
import type { FileStore } from '../cloud/files.js';
import { CaptchaBox } from './auth/captcha.js';
import { CodeOutbox } from './auth/codes.js';
import { ScanSessions } from './auth/scan-sessions.js';
import { TokenService } from './auth/tokens.js';
import type { ServerState, UserRecord } from './state/records.js';
import { seedState } from './state/seed.js';
import { StateFile, StateFileError } from './state/state-file.js';

export const DEMO_APP_ID = 1400000001;
/** A save follows the last of a run of changes by this long... */
export const SAVE_DELAY_MS = 100;
/**
 * ...and the first change it saves by this long at most. Each save writes the whole state (some
 * megabytes with a large seeded group) and waits for the disk: under steady traffic (a peer's
 * burst of texts) saving at every pause of a tenth of a second took as much of the machine as the
 * page the traffic went to.
 */
export const SAVE_AT_MOST_AFTER_MS = 2000;

/** Files in one folder of the data folder, named by their id. */
class FolderFileStore implements FileStore {
  constructor(private readonly dir: string) {
    mkdirSync(dir, { recursive: true });
  }

  write(fileID: string, bytes: Uint8Array): void {
    writeFileSync(join(this.dir, fileID), bytes);
  }

  read(fileID: string): Uint8Array | null {
    const path = join(this.dir, fileID);
    return /^[\w-]+$/.test(fileID) && existsSync(path) ? readFileSync(path) : null;
  }
}

export interface WorldOptions {
  dataDir: string;
  clock: Clock;
  announce: (line: string) => void;
  /** Base address of the server, for the addresses of served files and the cloud. */
  baseUrl: string;
  /** Start from the seed even when a saved state is there (it is overwritten). */
  resetState?: boolean;
}

/** Everything the server knows and keeps: the saved state, the cloud, and the short-lived boxes. */
export class StandInWorld {
  state: ServerState;
  cloud: ChatCloud;
  tokens: TokenService;
  readonly codes: CodeOutbox;
  readonly captcha: CaptchaBox;
  readonly scans: ScanSessions;
  readonly uploads: FileStore;
  private readonly file: StateFile;
  private pendingSave: NodeJS.Timeout | null = null;
  private firstUnsavedAt: number | null = null;
  private readonly resetListeners = new Set<() => void>();
  private readonly cloudFiles: FileStore;

  constructor(private readonly options: WorldOptions) {
    this.file = new StateFile(options.dataDir);
    this.uploads = new FolderFileStore(join(options.dataDir, 'uploads'));
    this.cloudFiles = new FolderFileStore(join(options.dataDir, 'cloud-files'));
    this.codes = new CodeOutbox(options.clock, options.announce);
    this.captcha = new CaptchaBox(options.clock);
    this.scans = new ScanSessions(options.clock);
    const saved = options.resetState ? null : this.file.load();
    this.state = saved ?? seedState(DEMO_APP_ID);
    try {
      this.cloud = this.makeCloud();
    } catch (error) {
      if (!saved) throw error;
      throw new StateFileError(this.file.path, `its chat cloud cannot be read (${error instanceof Error ? error.message : String(error)})`);
    }
    this.tokens = this.makeTokens();
    this.file.save(this.state);
  }

  get baseUrl(): string {
    return this.options.baseUrl;
  }

  get cloudUrl(): string {
    return `${this.options.baseUrl.replace(/^http/, 'ws')}/cloud`;
  }

  /** Back to the seeded demo; short-lived boxes are emptied too. */
  reset(): void {
    this.state = seedState(DEMO_APP_ID);
    this.cloud = this.makeCloud();
    this.tokens = this.makeTokens();
    this.codes.clear();
    this.captcha.clear();
    this.scans.clear();
    this.flush();
    for (const listener of this.resetListeners) listener();
  }

  onReset(listener: () => void): void {
    this.resetListeners.add(listener);
  }

  /** Saves once after the current run of changes, or while it goes on, now and then. */
  changed(): void {
    const now = Date.now();
    this.firstUnsavedAt ??= now;
    if (this.pendingSave) clearTimeout(this.pendingSave);
    this.pendingSave = setTimeout(() => this.flush(), Math.max(0, Math.min(SAVE_DELAY_MS, this.firstUnsavedAt + SAVE_AT_MOST_AFTER_MS - now)));
  }

  /** Saves now. A save that fails is logged and leaves the previous file in place. */
  flush(): void {
    if (this.pendingSave) clearTimeout(this.pendingSave);
    this.pendingSave = null;
    this.firstUnsavedAt = null;
    try {
      this.file.save({ ...this.state, cloud: this.cloud.snapshot() });
    } catch (error) {
      this.options.announce(`[stand-in] cannot save the state: ${error instanceof Error ? error.message : String(error)}`);
    }
  }

  now(): number {
    return this.options.clock.now();
  }

  userById(userId: number): UserRecord | undefined {
    return this.state.users.find((user) => user.userId === userId);
  }

  /** By user name, e-mail address or phone number. */
  userByLogin(name: string): UserRecord | undefined {
    const wanted = name.trim().toLowerCase();
    if (wanted === '') return undefined;
    return this.state.users.find(
      (user) => user.username.toLowerCase() === wanted || user.email.toLowerCase() === wanted || user.phonenumber === wanted,
    );
  }

  /** The data of a sign-in answer: tokens, and the chat user id with a fresh user signature. */
  signIn(user: UserRecord, clientId: string): Record<string, unknown> {
    const pair = this.tokens.issue(user.userId, clientId);
    return { ...pair, client_id: clientId, user_sig: this.cloud.issueUserSig(user.imUserId), im_user_id: user.imUserId };
  }

  private makeCloud(): ChatCloud {
    const cloud = new ChatCloud({
      appId: DEMO_APP_ID,
      clock: this.options.clock,
      files: this.cloudFiles,
      fileUrlBase: `${this.options.baseUrl}/cloud/files`,
      snapshot: this.state.cloud,
    });
    cloud.onChange(() => this.changed());
    return cloud;
  }

  private makeTokens(): TokenService {
    return new TokenService(this.state.sessions, this.options.clock, () => this.changed());
  }
}
