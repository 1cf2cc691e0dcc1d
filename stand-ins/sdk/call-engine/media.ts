/** The engine's local devices and pictures: the browser's media devices, or a test's stand-in. */

export type DeviceKind = 'microphone' | 'camera';

export interface EngineDevice {
  deviceId: string;
  deviceName: string;
  groupId: string;
  kind: DeviceKind;
}

export interface CallMediaPort {
  listDevices(kind: DeviceKind): Promise<EngineDevice[]>;
  /** Opens the device (the default one for an empty id); rejects like getUserMedia. */
  open(kind: DeviceKind, deviceId: string): Promise<MediaStream | null>;
  close(stream: MediaStream | null): void;
  /** Shows a stream in the element with that id; false when there is no such element. */
  show(elementId: string, stream: MediaStream | null, muted: boolean): boolean;
  clear(elementId: string): void;
  /** A peer connection for the media between two members; null where the page has none. */
  createPeerConnection(): RTCPeerConnection | null;
}

function notFound(message: string): Error {
  const error = new Error(message);
  error.name = 'NotFoundError';
  return error;
}

export function browserMediaPort(): CallMediaPort {
  const devices = () => (typeof navigator === 'undefined' ? undefined : navigator.mediaDevices);
  return {
    async listDevices(kind) {
      const media = devices();
      if (!media?.enumerateDevices) return [];
      const wanted = kind === 'microphone' ? 'audioinput' : 'videoinput';
      return (await media.enumerateDevices())
        .filter((device) => device.kind === wanted)
        .map((device) => ({ deviceId: device.deviceId, deviceName: device.label, groupId: device.groupId, kind }));
    },
    async open(kind, deviceId) {
      const media = devices();
      if (!media?.getUserMedia) throw notFound(kind === 'microphone' ? 'No microphone detected' : 'No camera detected');
      const constraint: MediaTrackConstraints | boolean = deviceId ? { deviceId: { exact: deviceId } } : true;
      return media.getUserMedia(kind === 'microphone' ? { audio: constraint } : { video: constraint });
    },
    close(stream) {
      for (const track of stream?.getTracks() ?? []) track.stop();
    },
    show(elementId, stream, muted) {
      const host = typeof document === 'undefined' ? null : document.getElementById(elementId);
      if (!host) return false;
      let video = host.querySelector('video');
      if (!video) {
        video = document.createElement('video');
        video.autoplay = true;
        video.playsInline = true;
        video.style.cssText = 'width:100%;height:100%;object-fit:cover;display:block';
        host.append(video);
      }
      video.muted = muted;
      if (video.srcObject !== stream) video.srcObject = stream;
      return true;
    },
    clear(elementId) {
      const host = typeof document === 'undefined' ? null : document.getElementById(elementId);
      host?.querySelector('video')?.remove();
    },
    createPeerConnection() {
      return typeof RTCPeerConnection === 'function' ? new RTCPeerConnection({ iceServers: [] }) : null;
    },
  };
}
