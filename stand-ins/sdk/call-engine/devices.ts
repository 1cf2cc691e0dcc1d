import { engineError, INVALID_PARAMETER } from './engine-errors.js';
import type { CallMediaPort, DeviceKind, EngineDevice } from './media.js';
import type { PeerLinks } from './peer-links.js';

/** What the device calls need of the engine: its media port, the streams it holds and where it shows them. */
export interface DevicesCore {
  readonly media: CallMediaPort;
  readonly preferred: Record<DeviceKind, string>;
  readonly remoteViews: Map<string, string>;
  readonly active: { readonly links: PeerLinks | null } | null;
  microphone: MediaStream | null;
  camera: MediaStream | null;
  cameraElement: string;
  guard(operation: string): Promise<void>;
  announceMedia(): Promise<void>;
}

/** Devices, the local microphone and camera, and the pictures of the other users. */
export const deviceCalls = {
  async getDeviceList(this: DevicesCore, kind: DeviceKind): Promise<EngineDevice[]> {
    await this.guard('getDeviceList');
    return this.media.listDevices(kind);
  },

  async switchDevice(this: DevicesCore, options: { deviceType?: string; deviceId?: string }): Promise<void> {
    await this.guard('switchDevice');
    const kind: DeviceKind = options?.deviceType === 'camera' ? 'camera' : 'microphone';
    this.preferred[kind] = String(options?.deviceId ?? '');
    if (kind === 'microphone' && this.microphone) {
      this.media.close(this.microphone);
      this.microphone = await this.media.open('microphone', this.preferred.microphone);
    }
    if (kind === 'camera' && this.camera) {
      this.media.close(this.camera);
      this.camera = await this.media.open('camera', this.preferred.camera);
      this.media.show(this.cameraElement, this.camera, true);
    }
    await this.announceMedia();
  },

  async openMicrophone(this: DevicesCore): Promise<void> {
    await this.guard('openMicrophone');
    if (!this.microphone) {
      const stream = await this.media.open('microphone', this.preferred.microphone);
      if (this.microphone) this.media.close(stream);
      else this.microphone = stream;
    }
    await this.announceMedia();
  },

  async closeMicrophone(this: DevicesCore): Promise<void> {
    await this.guard('closeMicrophone');
    this.media.close(this.microphone);
    this.microphone = null;
    await this.announceMedia();
  },

  async openCamera(this: DevicesCore, elementId: string): Promise<void> {
    await this.guard('openCamera');
    if (!this.camera) {
      const stream = await this.media.open('camera', this.preferred.camera);
      if (this.camera) this.media.close(stream);
      else this.camera = stream;
    }
    if (this.cameraElement && this.cameraElement !== elementId) this.media.clear(this.cameraElement);
    this.cameraElement = String(elementId ?? '');
    this.media.show(this.cameraElement, this.camera, true);
    await this.announceMedia();
  },

  async closeCamera(this: DevicesCore): Promise<void> {
    await this.guard('closeCamera');
    this.media.close(this.camera);
    this.camera = null;
    if (this.cameraElement) this.media.clear(this.cameraElement);
    this.cameraElement = '';
    await this.announceMedia();
  },

  async startRemoteView(this: DevicesCore, options: { userID?: string; videoViewDomID?: string }): Promise<void> {
    await this.guard('startRemoteView');
    const userID = String(options?.userID ?? '');
    const elementId = String(options?.videoViewDomID ?? '');
    if (userID === '' || elementId === '') throw engineError(INVALID_PARAMETER, 'userID and videoViewDomID are required');
    this.remoteViews.set(userID, elementId);
    const stream = this.active?.links?.streamOf(userID);
    if (stream) this.media.show(elementId, stream, true);
  },

  async stopRemoteView(this: DevicesCore, options: { userID?: string }): Promise<void> {
    await this.guard('stopRemoteView');
    const elementId = this.remoteViews.get(String(options?.userID ?? ''));
    if (elementId) this.media.clear(elementId);
    this.remoteViews.delete(String(options?.userID ?? ''));
  },
};
