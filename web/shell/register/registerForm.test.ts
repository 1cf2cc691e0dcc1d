// @vitest-environment node
import { describe, expect, it } from 'vitest';
import type { RegisterConfig } from '../auth/authApi';
import { registerCheck, registerRequest, registerSubtitle, type RegisterCaptcha, type RegisterFields } from './registerForm';

const config = (over: Partial<RegisterConfig> = {}): RegisterConfig => ({
  registerUser: true,
  registerEmail: false,
  registerSms: false,
  registerInviteCode: false,
  inviteRequired: false,
  ...over,
});
const fields = (over: Partial<RegisterFields> = {}): RegisterFields => ({
  phonenumber: '',
  smsCode: '',
  email: '',
  emailCode: '',
  password: 'secret1',
  inviteCode: '',
  captchaCode: 'abcd',
  ...over,
});
const captcha: RegisterCaptcha = { enabled: true, uuid: 'u-1', image: '' };

describe('register checks', () => {
  it.each([
    ['closed registration', config({ registerUser: false }), fields(), '当前未开放注册'],
    ['empty password', config(), fields({ password: '' }), '请输入密码'],
    ['five characters', config(), fields({ password: '12345' }), '密码不少于6位'],
    ['five characters and a space', config(), fields({ password: '12345 ' }), null],
    ['bad e-mail', config({ registerEmail: true }), fields({ email: 'a@b', emailCode: '1' }), '邮箱格式不正确'],
    ['missing e-mail code', config({ registerEmail: true }), fields({ email: 'a@b.cn' }), '请输入邮箱验证码'],
    ['bad phone', config({ registerSms: true }), fields({ phonenumber: '12800000000', smsCode: '1' }), '手机号格式不正确'],
    ['SMS only ignores the e-mail', config({ registerSms: true }), fields({ phonenumber: '13800000000', smsCode: '1', email: 'bad' }), null],
    ['required invite', config({ inviteRequired: true }), fields(), '请输入邀请码'],
    ['seven-digit invite', config(), fields({ inviteCode: '1234567' }), '邀请码必须是8位数字'],
    ['missing captcha', config(), fields({ captchaCode: ' ' }), '请输入图形验证码'],
  ])('%s', (_name, given, typed, expected) => {
    expect(registerCheck(given, captcha, typed)).toBe(expected);
  });

  it('captcha without a uuid (no picture fetched yet) is refused', () => {
    expect(registerCheck(config(), { enabled: true, uuid: '', image: '' }, fields())).toBe('请输入图形验证码');
  });

  it('sends the password as typed and only the filled optional fields', () => {
    expect(registerRequest(captcha, fields({ password: ' pw pw ', email: ' a@b.cn ', inviteCode: ' ' }))).toEqual({
      password: ' pw pw ',
      code: 'abcd',
      uuid: 'u-1',
      email: 'a@b.cn',
    });
  });

  it.each([
    [config({ registerUser: false }), '当前服务端未开放注册'],
    [config({ registerEmail: true, registerSms: true }), '请完成邮箱与手机号验证后注册'],
    [config({ registerEmail: true }), '请完成邮箱验证后注册'],
    [config({ registerSms: true }), '请完成手机号验证后注册'],
    [config(), '请填写账号信息完成注册'],
  ])('subtitle of %j', (given, text) => {
    expect(registerSubtitle(given)).toBe(text);
  });
});
