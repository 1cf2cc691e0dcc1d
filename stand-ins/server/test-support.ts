import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import CryptoJS from 'crypto-js';
import { JSEncrypt } from 'jsencrypt';
import { ManualClock } from '../cloud/clock.js';
import { startStandInServer, type RunningServer, type ServerOptions } from './app.js';
import { CONTROL_HEADER, CONTROL_PREFIX } from './control.js';

export const TEST_CLIENT_ID = 'velm-test-client';
export const DEMO_PUBLIC_KEY_PEM = readFileSync(new URL('./keys/demo-public.pem', import.meta.url), 'utf8');

export interface TestServer extends RunningServer {
  dataDir: string;
  clock: ManualClock;
  logLines: string[];
  dispose(): Promise<void>;
}

/** A stand-in server on a free port (or the given one) with its state in a fresh folder. */
export async function startTestServer(
  dataDir = mkdtempSync(join(tmpdir(), 'velm-stand-in-')),
  port = 0,
  options: Partial<ServerOptions> = {},
): Promise<TestServer> {
  const clock = new ManualClock(Date.now());
  const logLines: string[] = [];
  const server = await startStandInServer({ port, dataDir, clock, log: (line) => logLines.push(line), ...options });
  return {
    ...server,
    dataDir,
    clock,
    logLines,
    async dispose() {
      await server.close();
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/** The client's body encryption, written as the front end does it with crypto-js and jsencrypt. */
export function encryptRequest(body: unknown, publicKeyPem = DEMO_PUBLIC_KEY_PEM): { encryptKey: string; payload: string } {
  const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
  const key = Array.from(crypto.getRandomValues(new Uint32Array(32)), (n) => alphabet[n % 62]).join('');
  const cipher = CryptoJS.AES.encrypt(JSON.stringify(body), CryptoJS.enc.Utf8.parse(key), {
    mode: CryptoJS.mode.ECB,
    padding: CryptoJS.pad.Pkcs7,
  });
  const rsa = new JSEncrypt();
  rsa.setPublicKey(publicKeyPem);
  const encryptKey = rsa.encrypt(CryptoJS.enc.Base64.stringify(CryptoJS.enc.Utf8.parse(key)));
  if (!encryptKey) throw new Error('RSA encryption failed for AES key');
  return { encryptKey, payload: JSON.stringify(cipher.toString()) };
}

export interface CallOptions {
  method?: string;
  body?: unknown;
  encrypt?: boolean;
  token?: string;
  clientId?: string;
  headers?: Record<string, string>;
}

export interface CallResult {
  status: number;
  headers: Headers;
  envelope: { code: number; msg: string; data?: any };
}

export async function call(server: RunningServer, path: string, options: CallOptions = {}): Promise<CallResult> {
  const headers: Record<string, string> = { clientid: options.clientId ?? TEST_CLIENT_ID, ...options.headers };
  if (options.token) headers['Authorization'] = `Bearer ${options.token}`;
  let body: string | undefined;
  if (options.body !== undefined) {
    headers['Content-Type'] = 'application/json;charset=utf-8';
    if (options.encrypt) {
      const { encryptKey, payload } = encryptRequest(options.body);
      headers['isEncrypt'] = 'true';
      headers['encrypt-key'] = encryptKey;
      body = payload;
    } else {
      body = JSON.stringify(options.body);
    }
  }
  const response = await fetch(`${server.url}${path}`, { method: options.method ?? (body ? 'POST' : 'GET'), headers, body });
  return { status: response.status, headers: response.headers, envelope: JSON.parse(await response.text()) };
}

export async function control(server: RunningServer, action: string, body: unknown = {}): Promise<any> {
  const response = await fetch(`${server.url}${CONTROL_PREFIX}/${action}`, {
    method: 'POST',
    headers: { [CONTROL_HEADER]: '1' },
    body: JSON.stringify(body),
  });
  return ((await response.json()) as { data?: unknown }).data;
}

/** A password sign-in of a demo user, answering the captcha as the control endpoint reads it. */
export async function signIn(server: RunningServer, username = 'alice', password = 'Alice#2025'): Promise<Record<string, any>> {
  const captcha = await call(server, '/auth/code');
  const { code } = await control(server, 'captcha/last');
  const answer = await call(server, '/auth/login', {
    encrypt: true,
    body: { username, password, rememberMe: false, code, uuid: captcha.envelope.data.uuid, clientId: TEST_CLIENT_ID, grantType: 'frontendPassword' },
  });
  if (answer.envelope.code !== 200) throw new Error(`sign-in failed: ${answer.envelope.msg}`);
  return answer.envelope.data;
}
