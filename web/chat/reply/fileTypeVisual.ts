export interface FileTypeVisual {
  /** A lucide icon name. */
  icon: string;
  color: string;
}

const TABLE: readonly [readonly string[], FileTypeVisual][] = [
  [['pdf'], { icon: 'file-image', color: '#f87171' }],
  [['doc', 'docx'], { icon: 'file-text', color: '#2563EB' }],
  [['ppt', 'pptx'], { icon: 'presentation', color: '#EA580C' }],
  [['xls', 'xlsx', 'csv'], { icon: 'file-spreadsheet', color: '#16A34A' }],
  [['zip', 'rar', '7z', 'tar', 'gz'], { icon: 'file-archive', color: '#F59E0B' }],
  [['psd', 'ai', 'sketch'], { icon: 'brush', color: '#A855F7' }],
  [['mp3', 'aac', 'wav', 'm4a'], { icon: 'audio-lines', color: '#0EA5E9' }],
  [['mp4', 'mov', 'mkv'], { icon: 'file-video-camera', color: '#8B5CF6' }],
  [['png', 'jpg', 'jpeg', 'gif', 'webp'], { icon: 'file-image', color: '#14B8A6' }],
  [['json', 'xml', 'yaml', 'yml'], { icon: 'file-code', color: '#64748B' }],
];
const DEFAULT_VISUAL: FileTypeVisual = { icon: 'file-text', color: '#9CA3AF' };

export function fileTypeVisual(fileName: string): FileTypeVisual {
  const name = fileName.toLowerCase();
  const dot = name.lastIndexOf('.');
  if (dot <= 0 || dot === name.length - 1) return DEFAULT_VISUAL;
  const extension = name.slice(dot + 1);
  return TABLE.find(([extensions]) => extensions.includes(extension))?.[1] ?? DEFAULT_VISUAL;
}
