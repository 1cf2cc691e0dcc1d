import type { FriendEntry, VideoAsset } from '../../chat-service';
import type { MomentsApiService } from './momentsApi';
import type { MomentsUnreadStoreService } from './momentsUnreadStore';

export interface MomentsToast {
  info(text: string): void;
  warning(text: string): void;
}

/** Everything the moments pane reaches outside itself; the pane hands in the page's, tests their fakes. */
export interface MomentsPaneDeps {
  api: MomentsApiService;
  unread: Pick<MomentsUnreadStoreService, 'refresh'>;
  toast: MomentsToast;
  uploadFile(file: File): Promise<{ ossId: string }>;
  pickImages(): Promise<File[] | null>;
  pickVideo(): Promise<VideoAsset | null>;
  captureVideoCover(file: File): Promise<File | null>;
  getFriendList(): Promise<FriendEntry[]>;
  createObjectUrl(file: Blob): string;
  revokeObjectUrl(url: string): void;
  now(): number;
  /** The signed-in account's id, empty once signed out. */
  signedInUser(): string;
}
