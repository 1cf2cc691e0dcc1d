import { ApiClient, type ApiClientService, type ApiRequestOptions } from '../api/apiClient';
import { ApiPaths } from '../api/apiPaths';
import { checkEnvelope, type ApiEnvelope } from '../api/envelope';
import { clearAuthKeys } from '../api/sessionKeys';
import { currentClientId } from '../config/appConfig';
import { asRecord, pickText, type ServerRecord } from '../config/serverRecordReading';
import { StorageKv, type StorageKvStore } from '../storage/storageKv';
import { StorageKeys } from '../storage/storageKeys';

export type GrantType = 'frontendPassword' | 'frontendEmail' | 'frontendSms' | 'frontendScanLogin';

export interface LoginResult {
  accessToken: string;
  refreshToken: string;
  userSig?: string;
  imUserId?: string;
}

export interface LoginAnswer {
  result: LoginResult;
  msg: string;
}

export interface CaptchaImage {
  captchaEnabled: boolean;
  imgBase64: string;
  uuid: string;
}

export interface RegisterConfig {
  registerUser: boolean;
  registerEmail: boolean;
  registerSms: boolean;
  registerInviteCode: boolean;
  inviteRequired: boolean;
}

export interface ScanLoginSession {
  sid: string;
  secret: string;
  qrUrl: string;
  expireAtMs: number;
}

export interface ScanLoginStatus {
  sid: string;
  status: string;
  confirmedUserId?: string;
  expireAtMs: number;
}

export type ForgotPasswordVerifyMode = 'sms' | 'email' | 'sms_email';

export interface RegisterInput {
  password: string;
  code: string;
  uuid: string;
  email?: string;
  emailCode?: string;
  phonenumber?: string;
  smsCode?: string;
  inviteCode?: string;
}

export interface ForgotPasswordInput {
  newPassword: string;
  phonenumber?: string;
  smsCode?: string;
  email?: string;
  emailCode?: string;
}

export type UserInfo = ServerRecord;

export interface AuthApiDeps {
  client: Pick<ApiClientService, 'get' | 'post' | 'put'>;
  storage: Pick<StorageKvStore, 'get' | 'set' | 'remove'>;
  clientId: () => string;
}

const ENCRYPTED: ApiRequestOptions = { headers: { isEncrypt: 'true' } };

/** JSON truthiness. */
function flag(value: unknown): boolean {
  return Boolean(value);
}

function text(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

function wholeNumber(value: unknown): number {
  if (typeof value === 'number' && Number.isFinite(value)) return Math.trunc(value);
  const parsed = Number.parseInt(text(value).trim(), 10);
  return Number.isFinite(parsed) ? parsed : 0;
}

function msgOr(envelope: ApiEnvelope, fallback: string): string {
  const msg = (envelope as { msg?: unknown }).msg;
  return typeof msg === 'string' && msg.trim() !== '' ? msg : fallback;
}

function storedRecord(storage: AuthApiDeps['storage'], key: string): ServerRecord | null {
  const stored = storage.get(key);
  if (stored === null) return null;
  try {
    const parsed: unknown = JSON.parse(stored);
    return typeof parsed === 'object' && parsed !== null ? asRecord(parsed) : null;
  } catch {
    return null;
  }
}

function loginResultOf(data: unknown): LoginResult {
  const record = asRecord(data);
  const result: LoginResult = { accessToken: text(record['access_token']), refreshToken: text(record['refresh_token']) };
  if (flag(record['user_sig'])) result.userSig = text(record['user_sig']);
  if (flag(record['im_user_id'])) result.imUserId = text(record['im_user_id']);
  else if (flag(record['imUserId'])) result.imUserId = text(record['imUserId']);
  return result;
}

function registerConfigOf(record: ServerRecord): RegisterConfig {
  return {
    registerUser: flag(record['registerUser']),
    registerEmail: flag(record['registerEmail']),
    registerSms: flag(record['registerSms']),
    registerInviteCode: flag(record['registerInviteCode']),
    inviteRequired: flag(record['inviteRequired']),
  };
}

/** Members that go only when the caller gave a non-empty value. */
function withFilled(body: Record<string, unknown>, extra: Record<string, string | undefined>): Record<string, unknown> {
  for (const [name, value] of Object.entries(extra)) {
    if (value !== undefined && value !== '') body[name] = value;
  }
  return body;
}

function firstIdText(info: UserInfo, names: readonly string[]): string | null {
  const found = pickText(asRecord(info), names);
  return found === '' ? null : found;
}

export function resolveImUserIdFromUserInfo(info: UserInfo): string | null {
  return firstIdText(info, ['imUserId', 'im_user_id', 'imUid', 'im_uid', 'uid', 'userId', 'id']);
}

export function resolveUserIdFromUserInfo(info: UserInfo): string | null {
  return firstIdText(info, ['id', 'userId', 'user_id', 'uid']);
}

export function createAuthApi(deps: AuthApiDeps) {
  const { client, storage } = deps;

  async function signIn(body: Record<string, unknown>, fallback: string, defaultMsg: string, path: string = ApiPaths.authLogin): Promise<LoginAnswer> {
    const answer = await client.post(path, body, ENCRYPTED);
    const envelope = checkEnvelope(answer.data, fallback, 'auth');
    return { result: loginResultOf(envelope.data), msg: msgOr(envelope, defaultMsg) };
  }

  async function sendCode(path: string, params: Record<string, string>, fallback: string): Promise<string> {
    const answer = await client.get(path, { params });
    const envelope = checkEnvelope(answer.data, fallback, 'auth');
    const msg = (envelope as { msg?: unknown }).msg;
    return typeof msg === 'string' ? msg : '验证码发送成功';
  }

  return {
    async getCodeImg(): Promise<CaptchaImage> {
      try {
        const answer = await client.get(ApiPaths.authCode);
        const data = asRecord(checkEnvelope(answer.data, '获取验证码失败', 'auth').data);
        const enabled = data['captchaEnabled'];
        const captcha: CaptchaImage = {
          captchaEnabled: enabled === undefined || enabled === null ? true : flag(enabled),
          imgBase64: text(data['img']),
          uuid: text(data['uuid']),
        };
        storage.set(StorageKeys.registerPrefetchCaptcha, JSON.stringify(captcha));
        return captcha;
      } catch (error) {
        const stored = storedRecord(storage, StorageKeys.registerPrefetchCaptcha);
        if (!stored) throw error;
        return { captchaEnabled: flag(stored['captchaEnabled']), imgBase64: text(stored['imgBase64']), uuid: text(stored['uuid']) };
      }
    },

    async getRegisterConfig(): Promise<RegisterConfig> {
      try {
        const answer = await client.get(ApiPaths.authRegisterConfig);
        const config = registerConfigOf(asRecord(checkEnvelope(answer.data, '获取注册配置失败', 'auth').data));
        storage.set(StorageKeys.registerPrefetchConfig, JSON.stringify(config));
        return config;
      } catch (error) {
        const stored = storedRecord(storage, StorageKeys.registerPrefetchConfig);
        if (!stored) throw error;
        return registerConfigOf(stored);
      }
    },

    login(username: string, password: string, rememberMe: boolean | undefined, code: string, uuid: string): Promise<LoginAnswer> {
      const body = { username, password, rememberMe: rememberMe === true, code, uuid, clientId: deps.clientId(), grantType: 'frontendPassword' };
      return signIn(body, '登录失败', '登录成功');
    },

    register(input: RegisterInput): Promise<LoginAnswer> {
      const body = withFilled(
        { password: input.password, code: input.code, uuid: input.uuid, clientId: deps.clientId(), grantType: 'frontendPassword' },
        { email: input.email, emailCode: input.emailCode, phonenumber: input.phonenumber, smsCode: input.smsCode, inviteCode: input.inviteCode },
      );
      return signIn(body, '注册失败', '注册成功', ApiPaths.authRegister);
    },

    emailLogin(email: string, emailCode: string): Promise<LoginAnswer> {
      return signIn({ email, emailCode, clientId: deps.clientId(), grantType: 'frontendEmail' }, '邮箱登录失败', '登录成功');
    },

    smsLogin(phonenumber: string, smsCode: string): Promise<LoginAnswer> {
      return signIn({ phonenumber, smsCode, clientId: deps.clientId(), grantType: 'frontendSms' }, '验证码登录失败', '登录成功');
    },

    async createScanLoginSession(clientType: string, clientName: string): Promise<ScanLoginSession> {
      const answer = await client.post(ApiPaths.appScanLoginSession, { clientType, clientName });
      const data = asRecord(checkEnvelope(answer.data, '创建扫码会话失败', 'auth').data);
      return { sid: text(data['sid']), secret: text(data['secret']), qrUrl: text(data['qrUrl']), expireAtMs: wholeNumber(data['expireAt']) };
    },

    async getScanLoginStatus(sid: string, secret: string): Promise<ScanLoginStatus> {
      const answer = await client.get(ApiPaths.appScanLoginStatus, { params: { sid, secret } });
      const data = asRecord(checkEnvelope(answer.data, '获取扫码状态失败', 'auth').data);
      const status: ScanLoginStatus = { sid: text(data['sid']), status: text(data['status']), expireAtMs: wholeNumber(data['expireAt']) };
      const confirmed = [data['confirmedUserId'], data['confirmed_user_id']].find((value) => value !== undefined && value !== null);
      if (confirmed !== undefined) status.confirmedUserId = text(confirmed);
      return status;
    },

    exchangeScanLoginToken(sid: string, secret: string): Promise<LoginAnswer> {
      return signIn({ sid, secret, clientId: deps.clientId(), grantType: 'frontendScanLogin' }, '扫码登录失败', '登录成功');
    },

    sendEmailCode(email: string, type = 'login'): Promise<string> {
      return sendCode(ApiPaths.emailCode, { email, type }, '发送邮箱验证码失败');
    },

    sendSmsCode(phonenumber: string, type = 'login'): Promise<string> {
      return sendCode(ApiPaths.smsCode, { phonenumber, type }, '发送短信验证码失败');
    },

    async getUserInfoWithAutoRefresh(): Promise<UserInfo> {
      const answer = await client.get(ApiPaths.appUserInfo);
      return asRecord(checkEnvelope(answer.data, '获取用户信息失败', 'auth').data);
    },

    async getSecurityVerifyPolicy(): Promise<{ forgotPasswordVerifyMode: ForgotPasswordVerifyMode }> {
      const answer = await client.get(ApiPaths.appUserSecurityVerifyPolicy);
      const data = asRecord(checkEnvelope(answer.data, '获取安全策略失败', 'auth').data);
      const given = data['forgotPasswordVerifyMode'];
      const mode = (given === undefined || given === null ? 'sms' : String(given)).trim().toLowerCase();
      return { forgotPasswordVerifyMode: mode === 'email' || mode === 'sms_email' ? mode : 'sms' };
    },

    async forgotResetPassword(input: ForgotPasswordInput): Promise<string> {
      const body = withFilled(
        { newPassword: input.newPassword },
        { phonenumber: input.phonenumber, smsCode: input.smsCode, email: input.email, emailCode: input.emailCode },
      );
      const answer = await client.put(ApiPaths.appUserSecurityPasswordForgot, body);
      return msgOr(checkEnvelope(answer.data, '重置密码失败', 'auth'), '密码重置成功');
    },

    saveLoginResult(result: LoginResult): void {
      storage.set(StorageKeys.accessToken, result.accessToken);
      storage.set(StorageKeys.refreshToken, result.refreshToken);
      if (result.userSig) storage.set(StorageKeys.userSig, result.userSig);
      if (result.imUserId) storage.set(StorageKeys.imUserId, result.imUserId);
    },

    /**
     * Signs out of the backend and forgets the session whatever the request does. The request
     * takes no token refresh: the user's own sign-out must never raise "session expired".
     */
    async logout(): Promise<void> {
      const refreshToken = (storage.get(StorageKeys.refreshToken) ?? '').trim();
      try {
        await client.post(ApiPaths.authLogout, refreshToken === '' ? undefined : { refresh_token: refreshToken }, { skipAuthRefresh: true });
      } finally {
        clearAuthKeys(storage);
      }
    },

    resolveImUserIdFromUserInfo,
    resolveUserIdFromUserInfo,
  };
}

export type AuthApiService = ReturnType<typeof createAuthApi>;

export const AuthApi: AuthApiService = createAuthApi({ client: ApiClient, storage: StorageKv, clientId: currentClientId });
