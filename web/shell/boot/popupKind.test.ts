import { afterEach, describe, expect, it } from 'vitest';
import { StorageKv } from '../storage/storageKv';
import { StorageKeys } from '../storage/storageKeys';
import { popupKindFromQuery, popupWindowSize, registerWindowHeight } from './popupKind';
import { storedHomeSize } from './windowFrame';

afterEach(() => window.localStorage.clear());

describe('window kinds and sizes', () => {
  it.each([
    ['?notifyPopup=1&registerPopup=1', 'register-popup'],
    ['?settingsPopup=true', 'login-main'],
    ['?aboutPopup=1', 'about-popup'],
    ['?avatarPickerPopup=1&profileEditPopup=0', 'avatar-picker-popup'],
    ['', 'login-main'],
  ])('query %j gives %s', (search, kind) => {
    expect(popupKindFromQuery(search)).toBe(kind);
  });

  it.each([
    [{}, false, 500],
    [{ registerEmail: true }, false, 592],
    [{ registerEmail: 1, registerSms: 'yes' }, true, 744],
  ])('registerWindowHeight(%j, captcha %s) = %d', (flags, captcha, height) => {
    expect(registerWindowHeight(flags, captcha)).toBe(height);
  });

  it('sizes the register window from the stored register options and captcha', () => {
    StorageKv.set(StorageKeys.registerPrefetchConfig, JSON.stringify({ registerSms: true }));
    StorageKv.set(StorageKeys.registerPrefetchCaptcha, JSON.stringify({ captchaEnabled: true }));
    expect(popupWindowSize('register-popup')).toEqual({ width: 380, height: 632 });
    StorageKv.set(StorageKeys.registerPrefetchConfig, 'not json');
    expect(popupWindowSize('register-popup')).toEqual({ width: 380, height: 520 });
  });

  it.each([
    ['{"width":979.6,"height":900}', null],
    ['{"width":1500.4,"height":900.5}', { width: 1500, height: 901 }],
    ['{"width":"1500","height":900}', null],
    ['oops', null],
    [null, null],
  ])('stored home size %j gives %j', (text, size) => {
    expect(storedHomeSize(text)).toEqual(size);
  });
});
