/** A mono 16-bit PCM WAV file of the given float samples. */
export function encodeWavFile(samples: Float32Array, sampleRate: number): Blob {
  const n = samples.length;
  const buffer = new ArrayBuffer(44 + 2 * n);
  const view = new DataView(buffer);
  const text = (offset: number, value: string) => {
    for (let index = 0; index < value.length; index += 1) view.setUint8(offset + index, value.charCodeAt(index));
  };
  text(0, 'RIFF');
  view.setUint32(4, 36 + 2 * n, true);
  text(8, 'WAVE');
  text(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, sampleRate, true);
  view.setUint32(28, sampleRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  text(36, 'data');
  view.setUint32(40, 2 * n, true);
  for (let index = 0; index < n; index += 1) {
    const sample = Math.min(1, Math.max(-1, samples[index] ?? 0));
    view.setInt16(44 + 2 * index, Math.floor((sample < 0 ? sample * 32768 : sample * 32767) + 0.5), true);
  }
  return new Blob([buffer], { type: 'audio/wav' });
}

/** The file extension of a recording's content type. */
export function audioExtensionOf(mimeType: string): string {
  const type = mimeType.toLowerCase();
  if (type.includes('mp4') || type.includes('aac')) return 'm4a';
  if (type.includes('wav')) return 'wav';
  if (type.includes('mpeg')) return 'mp3';
  return 'wav';
}
