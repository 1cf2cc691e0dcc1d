/** A name the file system accepts: trimmed, "file" when empty, reserved characters as "_". */
export function safeFileName(name: string): string {
  const trimmed = name.trim();
  return trimmed === '' ? 'file' : trimmed.replace(/[\\/:*?<>|"]/g, '_');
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
