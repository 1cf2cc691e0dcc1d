import axios, { AxiosError, type AxiosInstance, type AxiosResponse, type InternalAxiosRequestConfig } from 'axios';
import { AppConfig, currentClientId } from '../config/appConfig';
import { StorageKv, type StorageKvStore } from '../storage/storageKv';
import { StorageKeys } from '../storage/storageKeys';
import { ApiPaths } from './apiPaths';
import { encryptAesKeyWithRsa, encryptJsonBody, generateAesKey } from './bodyCipher';
import { LineSelector } from './lineSelector';
import { toJsonText } from './jsonText';
import { parseResponseText } from './responseParsing';
import { clearAuthKeys } from './sessionKeys';

export const API_TIMEOUT_MS = 20000;
export const UNAUTHORIZED_SIGNAL_INTERVAL_MS = 1200;
/** What a request fails with when its token could not be refreshed for a reason other than a refusal. */
export const REFRESH_UNAVAILABLE_TEXT = '网络异常，请稍后重试';
const JSON_CONTENT_TYPE = 'application/json;charset=utf-8';

declare module 'axios' {
  interface AxiosRequestConfig {
    /** The caller's body before encryption, so that a retry encrypts it afresh. */
    velmPlainBody?: unknown;
    velmRetry?: boolean;
    /** The refresh token stored when the request was sent: which sign-in it was sent for. */
    velmSentRefreshToken?: string;
    /** No token refresh and no unauthorised signal (the user's own sign-out). */
    velmSkipAuthRefresh?: boolean;
  }
}

export interface ApiRequestOptions {
  params?: Record<string, unknown>;
  headers?: Record<string, string>;
  skipAuthRefresh?: boolean;
}

export interface ApiClientDeps {
  storage: Pick<StorageKvStore, 'get' | 'set' | 'remove'>;
  baseUrl: () => string;
  clientId: () => string;
  publicKeyBase64: () => string;
  now: () => number;
  fetch: typeof fetch;
  /**
   * Reads again what other windows of the program stored: each window keeps its own copy of the
   * sign-in, and a refresh token works once. Nothing to read where the storage is shared live.
   */
  reloadShared?: () => Promise<void>;
  /** Runs a token refresh while no other window of the program runs one. */
  oneRefreshAtATime?: <T>(refresh: () => Promise<T>) => Promise<T>;
}

type Method = 'get' | 'post' | 'put' | 'delete';

function isEnvelopeUnauthorized(data: unknown): boolean {
  return typeof data === 'object' && data !== null && (data as { code?: unknown }).code === 401;
}

function encryptedBody(body: unknown, publicKeyBase64: string): { encryptKey: string; payload: string } {
  const key = generateAesKey(32);
  const encryptKey = encryptAesKeyWithRsa(key, publicKeyBase64);
  return { encryptKey, payload: JSON.stringify(encryptJsonBody(body, key)) };
}

/**
 * How a token refresh ended: "refused" when the server said the refresh token is not valid,
 * "unavailable" when no answer said anything about it (no connection, a time-out, a server
 * error, an unreadable answer), "superseded" when its sign-in was signed out or replaced meanwhile.
 */
type RefreshOutcome = 'refreshed' | 'refused' | 'unavailable' | 'superseded';

/** Statuses and envelope codes of the 4xx range speak about the request itself, except these two. */
function isRefusalCode(code: unknown): boolean {
  return typeof code === 'number' && code >= 400 && code < 500 && code !== 408 && code !== 429;
}

class RefreshUnavailable extends Error {}

export class ApiClientService {
  private readonly http: AxiosInstance;
  private refreshInFlight: Promise<RefreshOutcome> | null = null;
  private unauthorizedHandler: (() => void) | null = null;
  private unauthorizedAt = 0;
  /** The refresh token each refresh replaced, with the one that replaced it: a sign-in's chain. */
  private readonly replacedBy = new Map<string, string>();

  constructor(private readonly deps: ApiClientDeps) {
    this.http = axios.create({
      adapter: 'fetch',
      env: { fetch: deps.fetch },
      timeout: API_TIMEOUT_MS,
      responseType: 'text',
      transformRequest: [(data: unknown) => data],
      transformResponse: [(data: unknown) => data],
    });
    this.http.interceptors.request.use((config) => this.prepare(config));
    this.http.interceptors.response.use(
      (response) => this.onAnswer(response),
      (error: unknown) => this.onFailure(error),
    );
  }

  get<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<AxiosResponse<T>> {
    return this.send<T>('get', path, undefined, options);
  }

  post<T = unknown>(path: string, body?: unknown, options: ApiRequestOptions = {}): Promise<AxiosResponse<T>> {
    return this.send<T>('post', path, body, options);
  }

  put<T = unknown>(path: string, body?: unknown, options: ApiRequestOptions = {}): Promise<AxiosResponse<T>> {
    return this.send<T>('put', path, body, options);
  }

  delete<T = unknown>(path: string, options: ApiRequestOptions = {}): Promise<AxiosResponse<T>> {
    return this.send<T>('delete', path, undefined, options);
  }

  setUnauthorizedHandler(handler: (() => void) | null): void {
    this.unauthorizedHandler = handler;
  }

  notifyUnauthorized(): void {
    const now = this.deps.now();
    if (this.unauthorizedAt !== 0 && now - this.unauthorizedAt < UNAUTHORIZED_SIGNAL_INTERVAL_MS) return;
    this.unauthorizedAt = now;
    this.unauthorizedHandler?.();
  }

  async refreshAccessToken(): Promise<boolean> {
    return (await this.refreshOnce()) === 'refreshed';
  }

  private refreshOnce(): Promise<RefreshOutcome> {
    if (this.refreshInFlight) return this.refreshInFlight;
    const refreshToken = this.storedRefreshToken();
    if (refreshToken === '') {
      clearAuthKeys(this.deps.storage);
      return Promise.resolve('refused');
    }
    const exclusive = this.deps.oneRefreshAtATime ?? ((refresh) => refresh());
    this.refreshInFlight = exclusive(() => this.refreshUnlessRefreshedElsewhere(refreshToken)).finally(() => {
      this.refreshInFlight = null;
    });
    return this.refreshInFlight;
  }

  /**
   * Another window may have refreshed this sign-in already, its token then replacing the one this
   * window holds: that one is taken over rather than sent again, which the server would refuse.
   */
  private async refreshUnlessRefreshedElsewhere(refreshToken: string): Promise<RefreshOutcome> {
    await this.deps.reloadShared?.();
    const stored = this.storedRefreshToken();
    if (stored === '') {
      clearAuthKeys(this.deps.storage);
      return 'refused';
    }
    if (stored === refreshToken) return this.runRefresh(refreshToken);
    this.replacedBy.set(refreshToken, stored);
    return 'refreshed';
  }

  private storedRefreshToken(): string {
    return (this.deps.storage.get(StorageKeys.refreshToken) ?? '').trim();
  }

  private send<T>(method: Method, url: string, body: unknown, options: ApiRequestOptions): Promise<AxiosResponse<T>> {
    return this.http.request<T>({
      method,
      url,
      params: options.params,
      headers: { ...options.headers },
      data: body,
      velmPlainBody: body,
      velmSkipAuthRefresh: options.skipAuthRefresh === true,
    });
  }

  private prepare(config: InternalAxiosRequestConfig): InternalAxiosRequestConfig {
    config.baseURL = this.deps.baseUrl();
    const body = config.velmPlainBody;
    const headers = config.headers;
    headers.delete('encrypt-key');
    // false keeps axios from adding a default type: the HTTP layer sets the multipart boundary itself.
    if (typeof FormData !== 'undefined' && body instanceof FormData) {
      headers.set('Content-Type', false);
      config.data = body;
    } else if (body === undefined) {
      headers.set('Content-Type', false);
      config.data = undefined;
    } else {
      headers.set('Content-Type', JSON_CONTENT_TYPE);
      config.data = toJsonText(body);
    }
    headers.set('clientid', this.deps.clientId());
    config.velmSentRefreshToken = this.storedRefreshToken();
    const accessToken = this.deps.storage.get(StorageKeys.accessToken) ?? '';
    if (accessToken !== '') headers.set('Authorization', `Bearer ${accessToken}`);
    else headers.delete('Authorization');
    const method = (config.method ?? 'get').toLowerCase();
    if (headers.get('isEncrypt') === 'true' && (method === 'post' || method === 'put') && body !== undefined) {
      const { encryptKey, payload } = encryptedBody(body, this.deps.publicKeyBase64());
      headers.set('encrypt-key', encryptKey);
      config.data = payload;
    }
    return config;
  }

  private async onAnswer(response: AxiosResponse): Promise<AxiosResponse> {
    response.data = parseResponseText(response.data);
    if (!isEnvelopeUnauthorized(response.data) || response.config.velmSkipAuthRefresh) return response;
    return this.recover(response.config, () => new Error('Unauthorized'));
  }

  private async onFailure(error: unknown): Promise<AxiosResponse> {
    if (!(error instanceof AxiosError) || error.response?.status !== 401 || !error.config) throw error;
    if (error.config.velmSkipAuthRefresh) throw error;
    return this.recover(error.config, () => error);
  }

  private async recover(config: InternalAxiosRequestConfig, failure: () => unknown): Promise<AxiosResponse> {
    // A request of a sign-in that has since ended is never refreshed and sent again as the next one.
    const sentFor = config.velmSentRefreshToken ?? '';
    if (sentFor !== '' && !this.isCurrentSignIn(sentFor)) throw failure();
    const outcome = config.velmRetry ? 'refused' : await this.refreshFor(config);
    if (outcome === 'refreshed') {
      return this.http.request({
        method: config.method,
        url: config.url,
        params: config.params,
        headers: { ...config.headers.toJSON(), 'encrypt-key': undefined, Authorization: undefined },
        data: config.velmPlainBody,
        velmPlainBody: config.velmPlainBody,
        velmRetry: true,
      });
    }
    // A sign-in that ended, or was replaced, while its refresh ran is not the current one to end.
    if (outcome === 'refused') this.notifyUnauthorized();
    // The sign-in stands; the next request refreshes again.
    if (outcome === 'unavailable') throw new Error(REFRESH_UNAVAILABLE_TEXT);
    throw failure();
  }

  /** Whether `refreshToken`, or a token a refresh made of it, is the one stored now. */
  private isCurrentSignIn(refreshToken: string): boolean {
    const stored = this.storedRefreshToken();
    let token: string | undefined = refreshToken;
    for (let step = 0; token !== undefined && step <= this.replacedBy.size; step += 1) {
      if (token === stored) return true;
      token = this.replacedBy.get(token);
    }
    return false;
  }

  /** A joined refresh that belonged to an earlier sign-in does not count for a request of the current one. */
  private async refreshFor(config: InternalAxiosRequestConfig): Promise<RefreshOutcome> {
    const outcome = await this.refreshOnce();
    const sentFor = config.velmSentRefreshToken ?? '';
    if (outcome !== 'superseded' || sentFor === '' || sentFor !== this.storedRefreshToken()) return outcome;
    return this.refreshOnce();
  }

  private async runRefresh(refreshToken: string): Promise<RefreshOutcome> {
    try {
      const clientId = this.deps.clientId();
      const { encryptKey, payload } = encryptedBody({ refresh_token: refreshToken, client_id: clientId }, this.deps.publicKeyBase64());
      const client = axios.create({
        adapter: 'fetch',
        env: { fetch: this.deps.fetch },
        baseURL: this.deps.baseUrl(),
        timeout: API_TIMEOUT_MS,
      });
      const response = await client.post(ApiPaths.authRefresh, payload, {
        headers: { 'Content-Type': JSON_CONTENT_TYPE, clientid: clientId, 'encrypt-key': encryptKey, isEncrypt: 'true' },
      });
      const envelope = typeof response.data === 'object' && response.data !== null ? (response.data as { code?: unknown; data?: { access_token?: unknown; refresh_token?: unknown } }) : null;
      if (envelope === null) throw new RefreshUnavailable('unreadable refresh answer');
      if (envelope.code !== 200 && envelope.code !== 0) {
        if (isRefusalCode(envelope.code)) throw new Error('refresh refused');
        throw new RefreshUnavailable('refresh failed on the server');
      }
      const accessToken = typeof envelope.data?.access_token === 'string' ? envelope.data.access_token : '';
      const nextRefreshToken = typeof envelope.data?.refresh_token === 'string' ? envelope.data.refresh_token : '';
      if (accessToken === '') throw new Error('refresh gave no access token');
      if (this.storedRefreshToken() !== refreshToken) return 'superseded';
      this.deps.storage.set(StorageKeys.accessToken, accessToken);
      if (nextRefreshToken !== '' && nextRefreshToken !== refreshToken) {
        this.replacedBy.set(refreshToken, nextRefreshToken);
        this.deps.storage.set(StorageKeys.refreshToken, nextRefreshToken);
      }
      return 'refreshed';
    } catch (error) {
      if (this.storedRefreshToken() !== refreshToken) return 'superseded';
      if (!isRefusal(error)) return 'unavailable';
      clearAuthKeys(this.deps.storage);
      return 'refused';
    }
  }
}

/** A lock that every window of the program shares, where the engine has one. */
function acrossWindows(name: string): <T>(run: () => Promise<T>) => Promise<T> {
  return (run) => {
    const locks = globalThis.navigator?.locks;
    return locks ? locks.request(name, run) : run();
  };
}

/** Only the server's word that the refresh token is not valid ends the sign-in. */
function isRefusal(error: unknown): boolean {
  if (error instanceof RefreshUnavailable) return false;
  if (error instanceof AxiosError) return isRefusalCode(error.response?.status);
  return true;
}

export const ApiClient = new ApiClientService({
  storage: StorageKv,
  baseUrl: () => LineSelector.baseUrl,
  clientId: currentClientId,
  publicKeyBase64: () => AppConfig.rsaPublicKeyBase64,
  now: () => Date.now(),
  fetch: (input, init) => globalThis.fetch(input, init),
  reloadShared: () => StorageKv.refresh(),
  oneRefreshAtATime: acrossWindows('velm-token-refresh'),
});

export function setUnauthorizedHandler(handler: (() => void) | null): void {
  ApiClient.setUnauthorizedHandler(handler);
}
