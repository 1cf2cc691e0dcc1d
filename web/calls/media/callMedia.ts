import { normalizeCallDeviceCatalog, type CallDeviceCatalog, type CallDeviceKind } from './callDevices';
import type { CallContext, GroupThumbnailTarget } from '../service/callContext';
import { errorDetail, errorMessage } from '../service/callMarkers';
import { asRecord, text } from '../service/callPayloads';

export interface VideoRenderTargets {
  kind?: 'group';
  localViewId?: string;
  remoteViewId?: string;
  stageUserId?: string;
  thumbnailViewIds?: GroupThumbnailTarget[];
  forceRefresh?: boolean;
}

interface DeviceSnapshotEntry {
  deviceId: string;
  label: string;
  groupId: string;
  kind: string;
}

const MEDIA_TEXTS = {
  microphone: {
    denied: '麦克风权限未授予，请在 Windows 隐私设置或应用内授权提示中允许后重试',
    missing: '未检测到可用麦克风设备',
    busy: '麦克风被其他程序占用，请关闭占用后重试',
    failed: '麦克风启动失败，请稍后重试',
  },
  camera: {
    denied: '摄像头权限未授予，请在 Windows 隐私设置或应用内授权提示中允许后重试',
    missing: '未检测到可用摄像头设备',
    busy: '摄像头被其他程序占用，请关闭占用后重试',
    failed: '摄像头启动失败，请稍后重试',
  },
} as const;

function errorName(error: unknown): string {
  return text(asRecord(error)['name']) || (error instanceof Error ? error.name : '');
}

export function mediaStartErrorText(kind: CallDeviceKind, error: unknown): string {
  const texts = MEDIA_TEXTS[kind];
  switch (errorName(error)) {
    case 'NotAllowedError':
    case 'PermissionDeniedError':
      return texts.denied;
    case 'NotFoundError':
    case 'DevicesNotFoundError':
      return texts.missing;
    case 'NotReadableError':
    case 'TrackStartError':
      return texts.busy;
    default: {
      const message = error instanceof Error ? error.message.trim() : '';
      return message || texts.failed;
    }
  }
}

function missingDevice(name: string, message: string): Error {
  const error = new Error(message);
  error.name = name;
  return error;
}

function meansMissing(error: unknown, words: readonly string[]): boolean {
  const name = errorName(error);
  if (name === 'NotFoundError' || name === 'DevicesNotFoundError') return true;
  const message = errorMessage(error).toLowerCase();
  return words.some((word) => message.includes(word));
}

async function engineDevices(ctx: CallContext, kind: CallDeviceKind): Promise<Record<string, unknown>[]> {
  if (!ctx.state.engine) return [];
  try {
    const list = await ctx.invoke('getDeviceList', kind);
    return Array.isArray(list) ? list.map(asRecord) : [];
  } catch {
    return [];
  }
}

export async function collectEngineDeviceSnapshot(ctx: CallContext, kind: CallDeviceKind): Promise<DeviceSnapshotEntry[]> {
  return (await engineDevices(ctx, kind)).map((device) => ({
    deviceId: text(device['deviceId']),
    label: text(device['deviceName']) || text(device['label']),
    groupId: text(device['groupId']),
    kind: text(device['kind']),
  }));
}

async function refreshAvailability(ctx: CallContext, kind: CallDeviceKind): Promise<boolean> {
  const field = kind === 'microphone' ? 'localMicAvailable' : 'localCameraAvailable';
  if (!ctx.state.engine) {
    if (ctx.session[field]) ctx.patch({ [field]: false });
    return false;
  }
  const devices = await engineDevices(ctx, kind);
  const available = devices.some((device) => text(device['deviceId']) !== '');
  if (ctx.session[field] !== available) ctx.patch({ [field]: available });
  if (!available) {
    const { callType, conversationType } = ctx.session;
    ctx.deps.mediaDiagnosticLog(`call-service.${kind}.unavailable`, { callType, conversationType, devices: await collectEngineDeviceSnapshot(ctx, kind) });
  }
  return available;
}

export const refreshLocalMicrophoneAvailability = (ctx: CallContext) => refreshAvailability(ctx, 'microphone');
export const refreshLocalCameraAvailability = (ctx: CallContext) => refreshAvailability(ctx, 'camera');

const LAST_APPLIED = { microphone: 'lastAppliedMicrophoneDeviceId', camera: 'lastAppliedCameraDeviceId' } as const;

export async function applyStoredDevicePreference(ctx: CallContext, kind: CallDeviceKind): Promise<void> {
  const preferences = ctx.deps.devicePreferences();
  const preferred = kind === 'microphone' ? preferences.microphoneId : preferences.cameraId;
  const last = ctx.state[LAST_APPLIED[kind]];
  if (preferred === '') {
    if (last !== '') {
      const devices = await engineDevices(ctx, kind);
      const fallback = text((devices.find((device) => text(device['deviceId']) === 'default') ?? devices[0])?.['deviceId']);
      if (fallback !== '') await Promise.resolve(ctx.invoke('switchDevice', { deviceType: kind, deviceId: fallback })).catch(() => undefined);
    }
    ctx.state[LAST_APPLIED[kind]] = '';
    return;
  }
  if (preferred === last) return;
  const devices = await engineDevices(ctx, kind);
  if (!devices.some((device) => text(device['deviceId']) === preferred)) {
    ctx.marker('SYNC_PREFERRED_DEVICE_SKIPPED', { deviceKind: kind, deviceId: preferred, reason: 'device-not-found' });
    return;
  }
  await ctx.invoke('switchDevice', { deviceType: kind, deviceId: preferred });
  ctx.state[LAST_APPLIED[kind]] = preferred;
  ctx.marker('SYNC_PREFERRED_DEVICE_APPLIED', { deviceKind: kind, preferredDeviceId: preferred, appliedDeviceId: preferred });
}

export async function syncPreferredDevices(ctx: CallContext, ensure: () => Promise<unknown>, options: { ensureEngine?: boolean } = {}): Promise<void> {
  if (options.ensureEngine === true) await ensure();
  if (!ctx.readyEngine()) return;
  await applyStoredDevicePreference(ctx, 'microphone');
  await applyStoredDevicePreference(ctx, 'camera');
}

export async function openMicrophone(ctx: CallContext): Promise<void> {
  if (!ctx.state.engine) return;
  const callId = ctx.session.callId;
  try {
    if (!ctx.session.localMicAvailable) throw missingDevice('NotFoundError', 'No microphone detected');
    await applyStoredDevicePreference(ctx, 'microphone');
    await ctx.invoke('openMicrophone');
  } catch (error) {
    if (meansMissing(error, ['no microphone', 'no mic', 'no audio input', 'microphone detected']) && (ctx.session.localMicAvailable || ctx.session.localMicEnabled)) {
      ctx.patch({ localMicAvailable: false, localMicEnabled: false });
    }
    const { callType, conversationType, localMicAvailable } = ctx.session;
    ctx.deps.mediaDiagnosticLog('call-service.open-microphone.failed', {
      callType,
      conversationType,
      localMicAvailable,
      preferredMicrophoneId: ctx.deps.devicePreferences().microphoneId,
      lastAppliedMicrophoneDeviceId: ctx.state.lastAppliedMicrophoneDeviceId,
      devices: await collectEngineDeviceSnapshot(ctx, 'microphone'),
      errorDetail: errorDetail(error),
    });
    ctx.marker('OPEN_MICROPHONE_FAILED', { error: errorMessage(error), errorName: errorName(error) });
    throw new Error(mediaStartErrorText('microphone', error));
  }
  ctx.marker('OPEN_MICROPHONE_SUCCEEDED');
  // A call that ended meanwhile keeps its default record; its caller closes the device.
  if (ctx.session.callId !== callId) return;
  ctx.patch({ localMicAvailable: true, localMicEnabled: true });
}

export async function startLocalCameraIfPossible(ctx: CallContext, options: { force?: boolean; rebind?: boolean } = {}): Promise<void> {
  const { state } = ctx;
  const session = ctx.session;
  const eligible = session.callType === 'video' || session.conversationType === 'group';
  const wanted = options.force === true || state.localCameraDesired || session.localCameraEnabled;
  const viewId = state.localViewDomId;
  if (!state.engine || !eligible || viewId === '' || !wanted || !ctx.deps.elementExists(viewId)) return;
  if (state.localViewBoundDomId === viewId && options.rebind !== true) return;
  if (state.localViewBoundDomId !== '') {
    await Promise.resolve(ctx.invoke('closeCamera')).catch(() => undefined);
    state.localViewBoundDomId = '';
  }
  const callId = ctx.session.callId;
  try {
    if (!ctx.session.localCameraAvailable) throw missingDevice('NotFoundError', 'No camera detected');
    await applyStoredDevicePreference(ctx, 'camera');
    await ctx.invoke('openCamera', viewId);
  } catch (error) {
    if (meansMissing(error, ['no camera detected', 'no camera', 'camera detected'])) {
      state.localCameraDesired = false;
      if (ctx.session.localCameraAvailable) ctx.patch({ localCameraAvailable: false, localCameraEnabled: false });
    }
    const { callType, conversationType, localCameraAvailable } = ctx.session;
    ctx.deps.mediaDiagnosticLog('call-service.open-camera.failed', {
      callType,
      conversationType,
      localCameraAvailable,
      localViewDomId: viewId,
      preferredCameraId: ctx.deps.devicePreferences().cameraId,
      lastAppliedCameraDeviceId: state.lastAppliedCameraDeviceId,
      devices: await collectEngineDeviceSnapshot(ctx, 'camera'),
      errorDetail: errorDetail(error),
    });
    ctx.marker('OPEN_CAMERA_FAILED', { viewId, error: errorMessage(error), errorName: errorName(error) });
    throw new Error(mediaStartErrorText('camera', error));
  }
  ctx.marker('OPEN_CAMERA_SUCCEEDED', { viewId });
  if (ctx.session.callId !== callId) return;
  state.localViewBoundDomId = viewId;
  state.localCameraDesired = true;
  ctx.patch({ localCameraAvailable: true, localCameraEnabled: true });
}

function isVideoOrGroup(ctx: CallContext): boolean {
  return ctx.session.callType === 'video' || ctx.session.conversationType === 'group';
}

export async function startRemoteViewIfPossible(ctx: CallContext, userId: string, options: { forceRefresh?: boolean } = {}): Promise<void> {
  const { state } = ctx;
  const viewId = state.remoteViewDomId;
  if (!state.engine || !state.hasEnteredRoom || userId === '' || viewId === '' || !isVideoOrGroup(ctx) || !ctx.deps.elementExists(viewId)) return;
  if (state.remoteViewBoundUserId === userId && state.remoteViewBoundDomId === viewId && options.forceRefresh !== true) return;
  if (state.remoteViewBoundUserId !== '' && state.remoteViewBoundUserId !== userId) {
    await Promise.resolve(ctx.invoke('stopRemoteView', { userID: state.remoteViewBoundUserId })).catch(() => undefined);
    state.remoteViewBoundUserId = '';
    state.remoteViewBoundDomId = '';
  }
  await Promise.resolve(ctx.invoke('startRemoteView', { userID: userId, videoViewDomID: viewId })).catch(() => undefined);
  state.remoteViewBoundUserId = userId;
  state.remoteViewBoundDomId = viewId;
}

export async function stopRemoteViewIfNeeded(ctx: CallContext, userId: string): Promise<void> {
  if (!ctx.state.engine || userId === '') return;
  await Promise.resolve(ctx.invoke('stopRemoteView', { userID: userId })).catch(() => undefined);
  if (ctx.state.remoteViewBoundUserId === userId) {
    ctx.state.remoteViewBoundUserId = '';
    ctx.state.remoteViewBoundDomId = '';
  }
}

export async function syncGroupRemoteVideoViews(ctx: CallContext): Promise<void> {
  const { state } = ctx;
  if (ctx.session.conversationType !== 'group' || !state.engine || !state.hasEnteredRoom) return;
  const videoOn = new Set(ctx.session.participants.filter((participant) => participant.videoEnabled).map((participant) => participant.userId));
  const wanted = new Map<string, string>();
  const stage = state.groupStageUserId;
  if (stage !== '' && videoOn.has(stage) && ctx.deps.elementExists(state.remoteViewDomId)) wanted.set(stage, state.remoteViewDomId);
  for (const [userId, viewId] of state.groupRemoteThumbnailTargets) {
    if (userId === stage || !videoOn.has(userId) || !ctx.deps.elementExists(viewId)) continue;
    wanted.set(userId, viewId);
  }
  for (const [userId, viewId] of [...state.groupRemoteViewBindings]) {
    if (wanted.get(userId) === viewId) continue;
    await Promise.resolve(ctx.invoke('stopRemoteView', { userID: userId })).catch(() => undefined);
    state.groupRemoteViewBindings.delete(userId);
  }
  for (const [userId, viewId] of wanted) {
    if (state.groupRemoteViewBindings.get(userId) === viewId) continue;
    await Promise.resolve(ctx.invoke('startRemoteView', { userID: userId, videoViewDomID: viewId })).catch(() => undefined);
    state.groupRemoteViewBindings.set(userId, viewId);
  }
}

export async function syncVideoRenderTargets(ctx: CallContext, targets: VideoRenderTargets): Promise<void> {
  const { state } = ctx;
  state.localViewDomId = text(targets.localViewId);
  state.remoteViewDomId = text(targets.remoteViewId);
  state.groupRemoteThumbnailTargets = new Map();
  if (targets.kind === 'group') {
    state.groupStageUserId = text(targets.stageUserId);
    for (const target of Array.isArray(targets.thumbnailViewIds) ? targets.thumbnailViewIds : []) {
      const userId = text(target?.userId);
      const viewId = text(target?.viewId);
      if (userId !== '' && viewId !== '') state.groupRemoteThumbnailTargets.set(userId, viewId);
    }
  } else {
    state.groupStageUserId = '';
  }
  if (!ctx.session.visible || !isVideoOrGroup(ctx)) return;
  const forceRefresh = targets.forceRefresh === true;
  await startLocalCameraIfPossible(ctx, { rebind: forceRefresh });
  if (ctx.session.conversationType === 'group') await syncGroupRemoteVideoViews(ctx);
  else await startRemoteViewIfPossible(ctx, ctx.session.remoteUserId, { forceRefresh });
}

export async function toggleMicrophone(ctx: CallContext): Promise<void> {
  if (!ctx.state.engine || !ctx.session.visible) return;
  if (ctx.session.localMicEnabled) {
    await ctx.invoke('closeMicrophone');
    ctx.patch({ localMicEnabled: false });
    return;
  }
  if (!ctx.session.localMicAvailable) throw new Error(MEDIA_TEXTS.microphone.missing);
  await openMicrophone(ctx);
}

export async function toggleCamera(ctx: CallContext): Promise<void> {
  const session = ctx.session;
  if (!ctx.state.engine || !session.visible || (session.conversationType === 'c2c' && session.callType === 'audio')) return;
  if (session.localCameraEnabled) {
    await ctx.invoke('closeCamera');
    ctx.state.localViewBoundDomId = '';
    ctx.state.localCameraDesired = false;
    ctx.patch({ localCameraEnabled: false });
    if (session.conversationType === 'group') await syncGroupRemoteVideoViews(ctx);
    return;
  }
  if (!session.localCameraAvailable) {
    ctx.state.localCameraDesired = false;
    throw new Error(MEDIA_TEXTS.camera.missing);
  }
  ctx.state.localCameraDesired = true;
  await startLocalCameraIfPossible(ctx, { force: true });
}

function catalogEntries(devices: Record<string, unknown>[], prefix: string): { deviceId: string; label: string }[] {
  const seen = new Set<string>();
  const entries: { deviceId: string; label: string }[] = [];
  devices.forEach((device, index) => {
    const deviceId = text(device['deviceId']);
    if (deviceId === '' || seen.has(deviceId)) return;
    seen.add(deviceId);
    entries.push({ deviceId, label: text(device['deviceName']) || text(device['label']) || `${prefix} ${index + 1}` });
  });
  return entries;
}

export async function listAvailableDeviceCatalog(ctx: CallContext, ensure: () => Promise<unknown>): Promise<CallDeviceCatalog> {
  await ensure();
  const [microphones, cameras] = await Promise.all([engineDevices(ctx, 'microphone'), engineDevices(ctx, 'camera')]);
  return normalizeCallDeviceCatalog(
    { microphones: catalogEntries(microphones, '麦克风'), cameras: catalogEntries(cameras, '摄像头'), refreshedAt: ctx.deps.now() },
    ctx.deps.now(),
  );
}

/** Clears every view field; the bound pictures stop without waiting. */
export function clearViews(ctx: CallContext): void {
  const { state } = ctx;
  if (state.engine) {
    const bound = new Set([state.remoteViewBoundUserId, ...state.groupRemoteViewBindings.keys()].filter((id) => id !== ''));
    for (const userID of bound) void Promise.resolve(ctx.invoke('stopRemoteView', { userID })).catch(() => undefined);
  }
  state.localViewDomId = '';
  state.localViewBoundDomId = '';
  state.localCameraDesired = false;
  state.remoteViewDomId = '';
  state.remoteViewBoundUserId = '';
  state.remoteViewBoundDomId = '';
  state.groupStageUserId = '';
  state.groupRemoteThumbnailTargets = new Map();
  state.groupRemoteViewBindings = new Map();
}
