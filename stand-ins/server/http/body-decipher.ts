import { parseJsonKeepingLongIntegers } from './exact-integers.js';
import { constants, createDecipheriv, privateDecrypt, type KeyObject } from 'node:crypto';

/**
 * Reverses the client's body encryption: the "encrypt-key" header is the RSA (PKCS#1 v1.5)
 * ciphertext of the Base64 text of the AES key; the body is the Base64 AES-256-ECB ciphertext.
 * Node 20 refuses PKCS#1 v1.5 decryption, so the block is decrypted raw and unpadded here.
 */
export class BodyDecipherError extends Error {}

export function unpadPkcs1Type2(block: Buffer): Buffer {
  // 0x00 0x02, at least eight non-zero padding bytes, 0x00, then the message.
  if (block.length < 11 || block[0] !== 0x00 || block[1] !== 0x02) {
    throw new BodyDecipherError('bad RSA padding');
  }
  const separator = block.indexOf(0x00, 2);
  if (separator < 10) throw new BodyDecipherError('bad RSA padding');
  return block.subarray(separator + 1);
}

export function decryptRequestKey(privateKey: KeyObject, encryptKeyHeader: string): Buffer {
  let block: Buffer;
  try {
    block = privateDecrypt(
      { key: privateKey, padding: constants.RSA_NO_PADDING },
      Buffer.from(encryptKeyHeader, 'base64'),
    );
  } catch {
    throw new BodyDecipherError('cannot decrypt the request key');
  }
  const keyText = Buffer.from(unpadPkcs1Type2(block).toString('latin1'), 'base64');
  if (keyText.length !== 32) throw new BodyDecipherError('the request key is not 32 bytes');
  return keyText;
}

export function decryptBody(aesKey: Buffer, base64Body: string): string {
  try {
    const decipher = createDecipheriv('aes-256-ecb', aesKey, null);
    const plain = Buffer.concat([decipher.update(Buffer.from(base64Body, 'base64')), decipher.final()]);
    return plain.toString('utf8');
  } catch {
    throw new BodyDecipherError('cannot decrypt the request body');
  }
}

/** The JSON value of an encrypted request whose raw body is the JSON string of the ciphertext. */
export function decryptJsonRequest(privateKey: KeyObject, encryptKeyHeader: string, rawBody: string): unknown {
  let cipherText: unknown;
  try {
    cipherText = JSON.parse(rawBody);
  } catch {
    cipherText = rawBody;
  }
  if (typeof cipherText !== 'string' || cipherText === '') {
    throw new BodyDecipherError('the encrypted body is not a string');
  }
  const key = decryptRequestKey(privateKey, encryptKeyHeader);
  try {
    return parseJsonKeepingLongIntegers(decryptBody(key, cipherText));
  } catch (error) {
    if (error instanceof BodyDecipherError) throw error;
    throw new BodyDecipherError('the decrypted body is not JSON');
  }
}
