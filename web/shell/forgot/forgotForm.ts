import type { ForgotPasswordInput, ForgotPasswordVerifyMode } from '../auth/authApi';
import { PHONE_FORM } from '../register/registerForm';

/** Spaces inside the parts are accepted here, unlike registration. */
export const FORGOT_EMAIL_FORM = /^[^@]+@[^@]+\.[^@]+$/;

export interface ForgotFields {
  phonenumber: string;
  smsCode: string;
  email: string;
  emailCode: string;
  newPassword: string;
  confirmPassword: string;
}

export const needsSms = (mode: ForgotPasswordVerifyMode) => mode === 'sms' || mode === 'sms_email';
export const needsEmail = (mode: ForgotPasswordVerifyMode) => mode === 'email' || mode === 'sms_email';

export function isPhone(text: string): boolean {
  return PHONE_FORM.test(text.trim());
}

export function isForgotEmail(text: string): boolean {
  return FORGOT_EMAIL_FORM.test(text.trim());
}

export function forgotWindowHeight(mode: ForgotPasswordVerifyMode): number {
  return mode === 'sms_email' ? 690 : 610;
}

export function forgotSubmitBlocked(mode: ForgotPasswordVerifyMode, fields: ForgotFields): boolean {
  if (needsSms(mode) && (fields.phonenumber.trim() === '' || fields.smsCode.trim() === '')) return true;
  if (needsEmail(mode) && (fields.email.trim() === '' || fields.emailCode.trim() === '')) return true;
  return fields.newPassword === '' || fields.confirmPassword === '';
}

export function forgotCheck(mode: ForgotPasswordVerifyMode, fields: ForgotFields): string | null {
  if (needsSms(mode) && !isPhone(fields.phonenumber)) return '请输入正确的手机号';
  if (needsSms(mode) && fields.smsCode.trim() === '') return '请输入短信验证码';
  if (needsEmail(mode) && !isForgotEmail(fields.email)) return '请输入正确的邮箱';
  if (needsEmail(mode) && fields.emailCode.trim() === '') return '请输入邮箱验证码';
  if (fields.newPassword.trim().length < 6) return '新密码至少 6 位';
  if (fields.newPassword !== fields.confirmPassword) return '两次输入的新密码不一致';
  return null;
}

export function forgotRequest(mode: ForgotPasswordVerifyMode, fields: ForgotFields): ForgotPasswordInput {
  const request: ForgotPasswordInput = { newPassword: fields.newPassword };
  if (needsSms(mode)) Object.assign(request, { phonenumber: fields.phonenumber.trim(), smsCode: fields.smsCode.trim() });
  if (needsEmail(mode)) Object.assign(request, { email: fields.email.trim(), emailCode: fields.emailCode.trim() });
  return request;
}
