/** Rules the call overlays share: labels of the media buttons, Escape, and resizing within the page. */

import { avatarInitial } from '../../shell/widgets/safeImageUrl';

export interface MediaButtonState {
  enabled: boolean;
  available: boolean;
}

export function isDeviceMissing(state: MediaButtonState): boolean {
  return !state.enabled && !state.available;
}

export function microphoneLabel(state: MediaButtonState): string {
  if (state.enabled) return '关闭麦克风';
  return isDeviceMissing(state) ? '无麦克风设备' : '开启麦克风';
}

export function cameraLabel(state: MediaButtonState): string {
  if (state.enabled) return '关闭摄像头';
  return isDeviceMissing(state) ? '无摄像头设备' : '开启摄像头';
}

export type EscapeAction = 'reject' | 'minimize' | 'hangup';

/** What the buttons under a call ask for; the overlays pass each on as their own event. */
export type CallFooterAction = 'accept' | 'reject' | 'hangup' | 'toggle-microphone' | 'toggle-camera';

export interface CallFooterState {
  phase: string;
  acceptLoading: boolean;
  localMicEnabled: boolean;
  localMicAvailable: boolean;
  localCameraEnabled: boolean;
  localCameraAvailable: boolean;
  showCamera: boolean;
}

export function escapeAction(phase: string, minimizable: boolean): EscapeAction {
  if (phase === 'incoming') return 'reject';
  return minimizable ? 'minimize' : 'hangup';
}

/** A card size within [min, max(min, page − 32)] in each direction. */
export function clampCardSize(width: number, height: number, page: { width: number; height: number }, min: { width: number; height: number }): { width: number; height: number } {
  const clamp = (value: number, low: number, pageSize: number) => Math.min(Math.max(low, value), Math.max(low, pageSize - 32));
  return { width: clamp(width, min.width, page.width), height: clamp(height, min.height, page.height) };
}

export function firstCharacter(...names: string[]): string {
  for (const name of names) {
    const letter = avatarInitial(name, '');
    if (letter !== '') return letter;
  }
  return '?';
}

/** Escape during text composition belongs to the input method. */
export function isPlainEscape(event: KeyboardEvent): boolean {
  return event.key === 'Escape' && !event.isComposing;
}

/** Drags a resize handle: reports sizes while the pointer moves and once when it lets go. */
export function startResizeDrag(
  event: PointerEvent,
  start: { width: number; height: number },
  onSize: (width: number, height: number) => void,
  onEnd: () => void,
): () => void {
  const originX = event.clientX;
  const originY = event.clientY;
  const move = (next: PointerEvent) => onSize(start.width + next.clientX - originX, start.height + next.clientY - originY);
  const stop = () => {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', end);
    window.removeEventListener('pointercancel', end);
  };
  const end = () => {
    stop();
    onEnd();
  };
  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', end);
  window.addEventListener('pointercancel', end);
  return stop;
}

export const GROUP_TILE_VIEW_PREFIX = 'vk-group-call-thumb-';

/**
 * Element ids of the group tiles: the prefix and the user id with every character but ASCII
 * letters, digits, "_" and "-" as "_". Two ids that read alike that way ("a.b" and "a_b") get
 * a number after the later one, so no two tiles share an element.
 */
export function groupTileViewIds(userIds: readonly string[]): Map<string, string> {
  const ids = new Map<string, string>();
  const taken = new Set<string>();
  for (const userId of userIds) {
    if (ids.has(userId)) continue;
    const base = GROUP_TILE_VIEW_PREFIX + userId.replace(/[^A-Za-z0-9_-]/g, '_');
    let candidate = base;
    for (let next = 2; taken.has(candidate); next += 1) candidate = `${base}-${next}`;
    taken.add(candidate);
    ids.set(userId, candidate);
  }
  return ids;
}

export interface StageCandidate {
  userId: string;
  videoEnabled: boolean;
  isSelf: boolean;
}

/** The participant on the group stage: the current one while its video stays on, else own video, else another's, else in a video call oneself. */
export function chooseStageParticipant(current: string | null, list: readonly StageCandidate[], videoCall: boolean): string | null {
  const keep = current === null ? undefined : list.find((entry) => entry.userId === current && entry.videoEnabled);
  if (keep) return keep.userId;
  const self = list.find((entry) => entry.isSelf);
  if (self?.videoEnabled) return self.userId;
  const other = list.find((entry) => !entry.isSelf && entry.videoEnabled);
  if (other) return other.userId;
  if (videoCall && self) return self.userId;
  return null;
}
