// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { forgotCheck, forgotRequest, forgotSubmitBlocked, forgotWindowHeight, type ForgotFields } from './forgotForm';

const fields = (over: Partial<ForgotFields> = {}): ForgotFields => ({
  phonenumber: '13800000001',
  smsCode: '123456',
  email: 'alice@velm.test',
  emailCode: '654321',
  newPassword: 'secret1',
  confirmPassword: 'secret1',
  ...over,
});

describe('forgot-password checks', () => {
  it.each([
    ['ten-digit phone', 'sms', fields({ phonenumber: '1380000000' }), '请输入正确的手机号'],
    ['missing SMS code', 'sms', fields({ smsCode: '' }), '请输入短信验证码'],
    ['bad e-mail', 'email', fields({ email: 'alice@velm' }), '请输入正确的邮箱'],
    ['e-mail with inner space', 'email', fields({ email: 'al ice@velm.test' }), null],
    ['missing e-mail code', 'sms_email', fields({ emailCode: '' }), '请输入邮箱验证码'],
    ['six spaces', 'sms', fields({ newPassword: '      ', confirmPassword: '      ' }), '新密码至少 6 位'],
    ['leading space and six more', 'sms', fields({ newPassword: ' abcdef', confirmPassword: ' abcdef' }), null],
    ['confirmation with a trailing space', 'sms', fields({ confirmPassword: 'secret1 ' }), '两次输入的新密码不一致'],
    ['e-mail mode ignores the phone', 'email', fields({ phonenumber: '' }), null],
  ] as const)('%s', (_name, mode, typed, expected) => {
    expect(forgotCheck(mode, typed)).toBe(expected);
  });

  it('sends both proofs only for "sms_email", the password as typed', () => {
    expect(forgotRequest('sms_email', fields({ newPassword: ' abcdef' }))).toEqual({
      newPassword: ' abcdef',
      phonenumber: '13800000001',
      smsCode: '123456',
      email: 'alice@velm.test',
      emailCode: '654321',
    });
    expect(Object.keys(forgotRequest('sms', fields()))).toEqual(['newPassword', 'phonenumber', 'smsCode']);
  });

  it.each([
    ['sms_email', 690],
    ['sms', 610],
    ['email', 610],
  ] as const)('window height for %s is %i', (mode, height) => {
    expect(forgotWindowHeight(mode)).toBe(height);
  });

  it('blocks the submit while a needed field is empty', () => {
    expect(forgotSubmitBlocked('email', fields({ phonenumber: '' }))).toBe(false);
    expect(forgotSubmitBlocked('sms_email', fields({ email: '' }))).toBe(true);
    expect(forgotSubmitBlocked('sms', fields({ confirmPassword: '' }))).toBe(true);
  });
});
