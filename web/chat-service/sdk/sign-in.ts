import { toTrimmedText } from '../pickers/pickers';
import type { SdkInstanceOwner, SdkInstanceState } from './sdk-instance';
import { forgetSdkReady, type SdkReadinessContext } from './sdk-readiness';
import { errorMessageOf } from './service-core';
import { withSecretMasked } from '../pickers/text';

export const SDK_READY_WAIT_MS = 5000;
/**
 * How long the SDK's own sign-in may take: an SDK that cannot reach its cloud reports a network
 * error to the console and never settles, which would leave the sign-in button waiting for good.
 */
export const SDK_LOGIN_TIMEOUT_MS = 15_000;
const LOGIN_SCOPE = 'im-service-login';

export type LoginPhase = 'start' | 'init-result' | 'invalid-credential' | 'success' | 'failed';

/** The service's face that signing in and out reads and changes. */
export interface SignInService extends SdkInstanceState {
  loggedIn: boolean;
  conversationListSynced: boolean;
  loginUserId: string;
  init(): Promise<boolean>;
  waitForSdkReady(timeoutMs: number): Promise<void>;
  clearReadReceiptState(): void;
}

/** What signing in and out takes: the owner of the instance it signs in on and the readiness it forgets. */
export interface SignInContext {
  readonly service: SignInService;
  readonly instance: SdkInstanceOwner;
  readonly readiness: SdkReadinessContext;
  /** The sign-in phases; they carry the user id and flags, never the signature. */
  debugLog?: (scope: string, detail: Record<string, unknown>) => void;
}

function log({ debugLog }: SignInContext, phase: LoginPhase, detail: Record<string, unknown>): void {
  debugLog?.(LOGIN_SCOPE, { phase, ...detail });
}

export async function login(context: SignInContext, userId: string, userSig: string): Promise<boolean> {
  const { service, instance } = context;
  const epoch = instance.epoch;
  const id = toTrimmedText(userId);
  const signature = toTrimmedText(userSig);
  log(context, 'start', { userId: id, hasUserSig: signature !== '', initialized: service.initialized, hasTim: service.tim !== null });
  if (!service.initialized) {
    const ok = await service.init();
    log(context, 'init-result', { userId: id, ok, initialized: service.initialized, hasTim: service.tim !== null });
    if (!ok) return false;
  }
  if (id === '' || signature === '') {
    service.loggedIn = false;
    log(context, 'invalid-credential', { userId: id, hasUserSig: signature !== '' });
    return false;
  }
  const tim = await instance.open(epoch);
  if (!tim?.login || instance.epoch !== epoch) return false;
  service.conversationListSynced = false;
  try {
    await settleWithin(tim.login({ userID: id, userSig: signature }), SDK_LOGIN_TIMEOUT_MS);
  } catch (error) {
    log(context, 'failed', { userId: id, error: withSecretMasked(errorMessageOf(error), signature, '[redacted]') });
    if (instance.epoch !== epoch) return false;
    service.loginUserId = '';
    service.loggedIn = false;
    await instance.retire({ only: tim });
    return false;
  }
  await service.waitForSdkReady(SDK_READY_WAIT_MS);
  // A sign-out while the SDK signed in has the last word: its instance is gone or going.
  if (instance.epoch !== epoch || service.tim !== tim) return false;
  service.loginUserId = id;
  service.loggedIn = true;
  log(context, 'success', { userId: id, initialized: service.initialized, hasTim: service.tim !== null });
  return true;
}

export async function logout(context: SignInContext): Promise<void> {
  const { service } = context;
  service.clearReadReceiptState();
  service.loginUserId = '';
  service.loggedIn = false;
  service.conversationListSynced = false;
  forgetSdkReady(context.readiness);
  await context.instance.retire({ beforeRelease: (tim) => tim.logout?.() ?? Promise.resolve() });
}

const LOGIN_TIMED_OUT = new Error(`chat sign-in gave no answer within ${SDK_LOGIN_TIMEOUT_MS} ms`);

function settleWithin<T>(work: Promise<T>, timeoutMs: number): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expiry = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(LOGIN_TIMED_OUT), timeoutMs);
  });
  return Promise.race([work, expiry]).finally(() => clearTimeout(timer));
}
