import CryptoJS from 'crypto-js';
import { JSEncrypt } from 'jsencrypt';
import { AppConfig } from '../config/appConfig';
import { toJsonText } from './jsonText';

const KEY_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789';
const PEM_LINE_LENGTH = 64;
export const RSA_FAILURE_MESSAGE = 'RSA encryption failed for AES key';

export function generateAesKey(length = 32): string {
  const values = crypto.getRandomValues(new Uint32Array(length));
  return Array.from(values, (value) => KEY_ALPHABET.charAt(value % KEY_ALPHABET.length)).join('');
}

export function encryptWithAes(plainText: string, key: string): string {
  return CryptoJS.AES.encrypt(CryptoJS.enc.Utf8.parse(plainText), CryptoJS.enc.Utf8.parse(key), {
    mode: CryptoJS.mode.ECB,
    padding: CryptoJS.pad.Pkcs7,
  }).toString();
}

export function encryptJsonBody(body: unknown, key: string): string {
  return encryptWithAes(toJsonText(body), key);
}

export function wrapPublicKeyPem(base64Key: string): string {
  const lines = base64Key.match(new RegExp(`.{1,${PEM_LINE_LENGTH}}`, 'g')) ?? [''];
  return ['-----BEGIN PUBLIC KEY-----', ...lines, '-----END PUBLIC KEY-----'].join('\n');
}

export function encryptAesKeyWithRsa(key: string, publicKeyBase64 = AppConfig.rsaPublicKeyBase64): string {
  const rsa = new JSEncrypt();
  let cipherText: string | false = false;
  try {
    rsa.setPublicKey(wrapPublicKeyPem(publicKeyBase64));
    cipherText = rsa.encrypt(CryptoJS.enc.Base64.stringify(CryptoJS.enc.Utf8.parse(key)));
  } catch {
    cipherText = false;
  }
  if (!cipherText) throw new Error(RSA_FAILURE_MESSAGE);
  return cipherText;
}

export const BodyCipher = { generateAesKey, encryptWithAes, encryptJsonBody, encryptAesKeyWithRsa, wrapPublicKeyPem };
