import type { GrantType, LoginAnswer } from '../auth/authApi';
import { StorageKeys } from '../storage/storageKeys';
import { completeLogin, type LoginIdentity } from './completeLogin';
import type { LoginServices } from './loginServices';
import { writeAutoLoginFlags } from './rememberedAccounts';

export type LoginMode = 'password' | 'email_code' | 'sms_code' | 'scan';
export type CodeMode = Extract<LoginMode, 'email_code' | 'sms_code'>;

export interface PasswordSignInInput {
  account: string;
  password: string;
  captchaEnabled: boolean;
  captchaCode: string;
  uuid: string;
  autoLogin: boolean;
}

export interface CodeSignInInput {
  mode: CodeMode;
  address: string;
  code: string;
}

export interface CodeModeTexts {
  title: string;
  hint: string;
  placeholder: string;
  emptyAddress: string;
  emptyFields: string;
  grantType: GrantType;
}

export const CODE_MODES: Readonly<Record<CodeMode, CodeModeTexts>> = {
  email_code: {
    title: '邮箱验证码登录',
    hint: '验证码将发送到邮箱，请注意查收',
    placeholder: '邮箱',
    emptyAddress: '请先输入邮箱',
    emptyFields: '请输入邮箱和验证码',
    grantType: 'frontendEmail',
  },
  sms_code: {
    title: '手机验证码登录',
    hint: '验证码将发送到手机号，请注意查收',
    placeholder: '手机号',
    emptyAddress: '请先输入手机号',
    emptyFields: '请输入手机号和验证码',
    grantType: 'frontendSms',
  },
};

/** Stores the answered session and completes it; the grant type is stored with the tokens. */
export async function finishSignIn(services: LoginServices, answer: LoginAnswer, grantType: GrantType): Promise<LoginIdentity> {
  services.auth.saveLoginResult(answer.result);
  services.storage.set(StorageKeys.lastGrantType, grantType);
  return completeLogin(services, answer.result);
}

/** Password sign-in up to a live session and its automatic sign-in flags. */
export async function signInWithPassword(services: LoginServices, input: PasswordSignInInput): Promise<LoginIdentity> {
  const account = input.account.trim();
  if (account === '' || input.password === '') throw new Error('请输入账号和密码');
  const code = input.captchaEnabled ? input.captchaCode.trim() : '';
  const uuid = input.captchaEnabled ? input.uuid.trim() : '';
  if (input.captchaEnabled && (code === '' || uuid === '')) throw new Error('请输入图形验证码');
  const answer = await services.auth.login(account, input.password, undefined, code, uuid);
  const identity = await finishSignIn(services, answer, 'frontendPassword');
  writeAutoLoginFlags(services, input.autoLogin, identity.userId);
  return identity;
}

export async function signInWithCode(services: LoginServices, input: CodeSignInInput): Promise<LoginIdentity> {
  const texts = CODE_MODES[input.mode];
  const address = input.address.trim();
  const code = input.code.trim();
  if (address === '' || code === '') throw new Error(texts.emptyFields);
  const answer = input.mode === 'email_code' ? await services.auth.emailLogin(address, code) : await services.auth.smsLogin(address, code);
  const identity = await finishSignIn(services, answer, texts.grantType);
  writeAutoLoginFlags(services, false, identity.userId);
  return identity;
}

export function sendLoginCode(services: LoginServices, mode: CodeMode, address: string): Promise<string> {
  return mode === 'email_code' ? services.auth.sendEmailCode(address, 'login') : services.auth.sendSmsCode(address, 'login');
}
