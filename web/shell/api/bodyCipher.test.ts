// @vitest-environment node
import { constants, createPrivateKey, privateDecrypt } from 'node:crypto';
import { decryptRequestKey, unpadPkcs1Type2 } from '../../../stand-ins/server/http/body-decipher';
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import CryptoJS from 'crypto-js';
import { describe, expect, it } from 'vitest';
import demo from '../../../config/runtime-config/demo.json';
import { encryptAesKeyWithRsa, encryptJsonBody, encryptWithAes, generateAesKey, wrapPublicKeyPem } from './bodyCipher';

const privateKey = createPrivateKey(readFileSync(resolve(__dirname, '../../../stand-ins/server/keys/demo-private.pem')));

function aesDecrypt(cipherText: string, key: string): string {
  return CryptoJS.AES.decrypt(cipherText, CryptoJS.enc.Utf8.parse(key), { mode: CryptoJS.mode.ECB, padding: CryptoJS.pad.Pkcs7 }).toString(
    CryptoJS.enc.Utf8,
  );
}

describe('BodyCipher', () => {
  it('makes fresh 32-character keys from the 62-character alphabet', () => {
    const keys = Array.from({ length: 20 }, () => generateAesKey());
    for (const key of keys) expect(key).toMatch(/^[A-Za-z0-9]{32}$/);
    expect(new Set(keys).size).toBe(keys.length);
    expect(generateAesKey(8)).toHaveLength(8);
  });

  it.each([
    ['the empty text', '', 24],
    ['a 16-byte JSON text', '{"a":"123456789"}'.slice(0, 16), 44],
    ['multi-byte text', '密码', 24],
  ])('pads %s with PKCS#7 under AES-256-ECB', (_name, plain, base64Length) => {
    const key = generateAesKey();
    const cipherText = encryptWithAes(plain, key);
    expect(cipherText).toHaveLength(base64Length);
    expect(aesDecrypt(cipherText, key)).toBe(plain);
  });

  it('encrypts the compact JSON of a body in the caller member order', () => {
    const key = generateAesKey();
    expect(aesDecrypt(encryptJsonBody({ b: 1, a: '二' }, key), key)).toBe('{"b":1,"a":"二"}');
  });

  it('wraps a 300-character key text into five PEM lines', () => {
    const lines = wrapPublicKeyPem('A'.repeat(300)).split('\n');
    expect(lines).toHaveLength(7);
    expect(lines[0]).toBe('-----BEGIN PUBLIC KEY-----');
    expect(lines.slice(1, 6).map((line) => line.length)).toEqual([64, 64, 64, 64, 44]);
    expect(lines[6]).toBe('-----END PUBLIC KEY-----');
    expect(wrapPublicKeyPem('')).toBe('-----BEGIN PUBLIC KEY-----\n\n-----END PUBLIC KEY-----');
  });

  it('wraps the Base64 of the key under the backend key with PKCS#1 v1.5', () => {
    const key = generateAesKey();
    const wrapped = encryptAesKeyWithRsa(key, demo.rsaPublicKeyBase64);
    const block = privateDecrypt({ key: privateKey, padding: constants.RSA_NO_PADDING }, Buffer.from(wrapped, 'base64'));
    expect(unpadPkcs1Type2(block).toString()).toMatch(/^[A-Za-z0-9+/]{43}=$/);
    expect(decryptRequestKey(privateKey, wrapped).toString()).toBe(key);
  });

  it.each([['no key', ''], ['not a key', 'bm90IGEga2V5']])('refuses to wrap with %s', (_name, publicKey) => {
    expect(() => encryptAesKeyWithRsa(generateAesKey(), publicKey)).toThrow('RSA encryption failed for AES key');
  });
});
