import { withoutUnseenMarks } from '../../chat-service/pickers/text';

/** The longest file name most file systems take, in bytes of UTF-8. */
export const MAX_FILE_NAME_BYTES = 255;

// Device names that Windows opens as the device whatever the extension ("nul.txt" is NUL).
const RESERVED_DEVICE_NAME = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\.|$)/i;
const KEPT_EXTENSION = /\.[^.]{1,32}$/;
const encoder = new TextEncoder();

function utf8Length(text: string): number {
  return encoder.encode(text).length;
}

/** The longest start of `text` whose UTF-8 form fits `bytes`, never cutting a character. */
function cutToBytes(text: string, bytes: number): string {
  let kept = '';
  let used = 0;
  for (const character of text) {
    const size = utf8Length(character);
    if (used + size > bytes) break;
    kept += character;
    used += size;
  }
  return kept;
}

/** The name cut to the file-name limit, keeping its extension where the extension fits. */
function withinNameLimit(name: string): string {
  if (utf8Length(name) <= MAX_FILE_NAME_BYTES) return name;
  const extension = KEPT_EXTENSION.exec(name)?.[0] ?? '';
  const stem = name.slice(0, name.length - extension.length);
  const stemBytes = MAX_FILE_NAME_BYTES - utf8Length(extension);
  const kept = cutToBytes(stem, stemBytes).trimEnd();
  return kept === '' ? cutToBytes(name, MAX_FILE_NAME_BYTES) : `${kept}${extension}`;
}

/**
 * A name the file system accepts and the user sees as it is: without control or bidi marks,
 * without leading dots (no hidden file such as ".bashrc" where a shell reads it), trimmed,
 * reserved characters as "_", "file" when nothing is left; no device name of Windows, and at
 * most 255 bytes. The extension stays.
 */
export function safeFileName(name: string): string {
  const visible = withoutUnseenMarks(name).trim().replace(/^[.\s]+/, '');
  if (visible === '') return 'file';
  const plain = visible.replace(/[\\/:*?<>|"]/g, '_');
  const named = RESERVED_DEVICE_NAME.test(plain) ? `_${plain}` : plain;
  return withinNameLimit(named);
}

const EXTENSION = /\.([A-Za-z0-9]{2,6})$/;

function addressPath(address: string): string {
  try {
    return new URL(address).pathname;
  } catch {
    return address.split(/[?#]/)[0] ?? '';
  }
}

/** The name a previewed image or video is saved under. */
export function previewFileName(kind: 'image' | 'video', address: string, title: string): string {
  const found = EXTENSION.exec(addressPath(address));
  const extension = found ? `.${found[1]!.toLowerCase()}` : kind === 'image' ? '.jpg' : '.mp4';
  const name = title.trim();
  if (name === '') return `${kind}${extension}`;
  return EXTENSION.test(name) ? name : `${name}${extension}`;
}
