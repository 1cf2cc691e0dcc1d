import type { CaptchaImage, RegisterConfig, RegisterInput } from '../auth/authApi';
import { asRecord } from '../config/serverRecordReading';

export interface RegisterFields {
  phonenumber: string;
  smsCode: string;
  email: string;
  emailCode: string;
  password: string;
  inviteCode: string;
  captchaCode: string;
}

export interface RegisterCaptcha {
  enabled: boolean;
  uuid: string;
  image: string;
}

export const EMAIL_FORM = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
export const PHONE_FORM = /^1[3-9]\d{9}$/;
const INVITE_FORM = /^\d{8}$/;

export function registerSubtitle(config: RegisterConfig): string {
  if (!config.registerUser) return '当前服务端未开放注册';
  if (config.registerEmail && config.registerSms) return '请完成邮箱与手机号验证后注册';
  if (config.registerEmail) return '请完成邮箱验证后注册';
  if (config.registerSms) return '请完成手机号验证后注册';
  return '请填写账号信息完成注册';
}

/** The first failed check's text, or null when the fields may be sent. */
export function registerCheck(config: RegisterConfig, captcha: RegisterCaptcha, fields: RegisterFields): string | null {
  if (!config.registerUser) return '当前未开放注册';
  if (fields.password === '') return '请输入密码';
  if (fields.password.length < 6) return '密码不少于6位';
  if (config.registerEmail) {
    if (fields.email.trim() === '') return '请输入邮箱';
    if (!EMAIL_FORM.test(fields.email.trim())) return '邮箱格式不正确';
    if (fields.emailCode.trim() === '') return '请输入邮箱验证码';
  }
  if (config.registerSms) {
    if (fields.phonenumber.trim() === '') return '请输入手机号';
    if (!PHONE_FORM.test(fields.phonenumber.trim())) return '手机号格式不正确';
    if (fields.smsCode.trim() === '') return '请输入短信验证码';
  }
  const invite = fields.inviteCode.trim();
  if ((config.inviteRequired || config.registerInviteCode) && invite === '') return '请输入邀请码';
  if (invite !== '' && !INVITE_FORM.test(invite)) return '邀请码必须是8位数字';
  if (captcha.enabled && (fields.captchaCode.trim() === '' || captcha.uuid.trim() === '')) return '请输入图形验证码';
  return null;
}

export function registerRequest(captcha: RegisterCaptcha, fields: RegisterFields): RegisterInput {
  const request: RegisterInput = {
    password: fields.password,
    code: captcha.enabled ? fields.captchaCode.trim() : '',
    uuid: captcha.enabled ? captcha.uuid.trim() : '',
  };
  const optional = { email: fields.email, emailCode: fields.emailCode, phonenumber: fields.phonenumber, smsCode: fields.smsCode, inviteCode: fields.inviteCode };
  for (const [name, value] of Object.entries(optional)) {
    const text = value.trim();
    if (text !== '') request[name as keyof typeof optional] = text;
  }
  return request;
}

export function parseStoredJson(text: string | null): Record<string, unknown> | null {
  if (!text) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === 'object' && parsed !== null ? asRecord(parsed) : null;
  } catch {
    return null;
  }
}

export function registerConfigFrom(record: Record<string, unknown>): RegisterConfig {
  return {
    registerUser: Boolean(record['registerUser']),
    registerEmail: Boolean(record['registerEmail']),
    registerSms: Boolean(record['registerSms']),
    registerInviteCode: Boolean(record['registerInviteCode']),
    inviteRequired: Boolean(record['inviteRequired']),
  };
}

export function captchaFrom(record: Record<string, unknown> | CaptchaImage): RegisterCaptcha {
  const source = record as Record<string, unknown>;
  return { enabled: source['captchaEnabled'] === true, uuid: String(source['uuid'] ?? ''), image: String(source['imgBase64'] ?? '') };
}
