import { withoutUnseenMarks } from '../../chat-service/text';

/**
 * A name the file system accepts and the user sees as it is: without control or bidi marks,
 * without leading dots (no hidden file such as ".bashrc" where a shell reads it), trimmed,
 * reserved characters as "_", "file" when nothing is left. The extension stays.
 */
export function safeFileName(name: string): string {
  const visible = withoutUnseenMarks(name).trim().replace(/^[.\s]+/, '');
  return visible === '' ? 'file' : visible.replace(/[\\/:*?<>|"]/g, '_');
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
