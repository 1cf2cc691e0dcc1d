import type { CloudSnapshot } from '../../cloud/records.js';
import type { ContactRegistry } from './contact-registry.js';
import type { SocialRegistry } from './social-registry.js';

export interface UserRecord {
  userId: number;
  username: string;
  /** scrypt of the password with its salt, "salt:hash" in hex. */
  passwordHash: string;
  nickname: string;
  email: string;
  phonenumber: string;
  imUserId: string;
  avatar: string;
  sex: string;
  birthday: string | null;
  province: string;
  city: string;
  address: string;
  bio: string;
  profileCardCover: string;
  /** "0" when the account may create groups; absent in records saved before it existed. */
  allowCreateGroup?: string;
  /** The friend-adding rule as the chat cloud names it; absent until first set. */
  friendAllowType?: string;
  /** How many days of moments others may see: "0" (all), "7" or "30"; absent until first set. */
  momentsVisibleDays?: string;
  /** The tone choice and notification flags as the client last sent them; absent until first set. */
  notificationSetting?: Record<string, string>;
  /** Conversations the user muted ("c2c_<user>" or "group_<group>"); absent until first set. */
  conversationMutes?: Record<string, true>;
}

/** One sign-in; the tokens are kept as SHA-256 hashes only. */
export interface SessionRecord {
  userId: number;
  clientId: string;
  accessHash: string;
  refreshHash: string;
  accessExpiresAt: number;
  refreshExpiresAt: number;
}

export interface UploadRecord {
  ossId: string;
  fileName: string;
  contentType: string;
  size: number;
  userId: number;
}

export interface NoteRecord {
  userId: number;
  at: number;
  body: Record<string, unknown>;
}

export interface ServerState {
  version: 1;
  nextUserId: number;
  users: UserRecord[];
  /** Pairs of user ids who are friends; the friend rows of the API read them once they are built. */
  friendships: [number, number][];
  sessions: SessionRecord[];
  uploads: UploadRecord[];
  feedback: NoteRecord[];
  cancelRequests: NoteRecord[];
  cloud: CloudSnapshot;
  /** Friend requests, notes and registered groups of the business API. */
  contacts?: ContactRegistry;
  /** Moments, their notices and the favorites of the business API. */
  social?: SocialRegistry;
}
