/** A user's choice of a file and the prepared media that the send operations take. */

export interface PickedFile {
  file: File;
  /** The absolute path chosen in the native dialog; empty in the browser. */
  sourcePath: string;
  /** The hidden input holding the browser's choice; the SDK reads the file from it. */
  inputElement: HTMLInputElement | null;
  dispose: () => void;
}

export interface PickedVideo {
  file: File;
  sourcePath: string;
}

export interface FileAsset {
  file: File;
  fileName: string;
  fileSize: number;
  mimeType: string;
  extension: string;
  sourcePath: string;
}

export interface ImageAsset extends FileAsset {
  imageWidth: number;
  imageHeight: number;
  localImageUrl: string;
}

export interface VideoAsset extends FileAsset {
  durationSeconds: number;
  videoWidth: number;
  videoHeight: number;
  snapshotFile: File;
  snapshotUrl: string;
  snapshotWidth: number;
  snapshotHeight: number;
  localVideoUrl: string;
}

/** The voice file handed to the SDK also carries its duration in milliseconds. */
export type VoicePayloadFile = File & { duration: number; fileSize: number; uri: string; tempFilePath: string; fileName: string };

export interface AudioAsset {
  file: File;
  sdkPayloadFile: VoicePayloadFile;
  fileName: string;
  fileSize: number;
  mimeType: string;
  extension: string;
  durationMs: number;
  durationSeconds: number;
  localAudioUrl: string;
}
