import { LineSelector } from '../api/lineSelector';
import { ImRuntimeConfig } from '../config/imRuntimeConfig';
import { pickText } from '../config/serverRecordReading';
import { hydrateStorageKv, StorageKv, type StorageKvStore } from '../storage/storageKv';
import { StorageKeys } from '../storage/storageKeys';
import { imService } from '../../chat-service';

/** What signing the page's own chat service in needs of the chat service. */
export interface PageChatService {
  init(): Promise<boolean>;
  readonly isLoggedIn: boolean;
  login(userId: string, userSig: string): Promise<boolean>;
}

export interface EnsureImLoggedInDeps {
  hydrate: () => Promise<void>;
  storage: Pick<StorageKvStore, 'get'>;
  imAppId: () => number;
  selectLine: () => Promise<void>;
  loadImConfig: () => Promise<boolean>;
  chat: PageChatService;
}

const USER_INFO_IM_ID_NAMES = ['imUserId', 'im_user_id', 'imUid', 'im_uid', 'uid', 'userId', 'id'] as const;

function cachedImUserId(storage: EnsureImLoggedInDeps['storage']): string {
  const text = storage.get(StorageKeys.userInfoCache);
  if (!text) return '';
  try {
    const parsed: unknown = JSON.parse(text);
    return typeof parsed === 'object' && parsed !== null ? pickText(parsed as Record<string, unknown>, USER_INFO_IM_ID_NAMES) : '';
  } catch {
    return '';
  }
}

/** Signs this page's chat service in from the stored session; true when it is signed in at the end. */
export async function ensureImLoggedInWith(deps: EnsureImLoggedInDeps): Promise<boolean> {
  try {
    await deps.hydrate();
    if (!(deps.imAppId() > 0)) {
      await deps.selectLine().catch(() => undefined);
      if (!(await deps.loadImConfig())) return false;
    }
    if (!(await deps.chat.init())) return false;
    if (deps.chat.isLoggedIn) return true;
    const userId = (deps.storage.get(StorageKeys.imUserId) ?? '').trim() || cachedImUserId(deps.storage);
    const userSig = (deps.storage.get(StorageKeys.userSig) ?? '').trim();
    if (userId === '' || userSig === '') return false;
    return await deps.chat.login(userId, userSig);
  } catch {
    return false;
  }
}

export function ensureImLoggedIn(): Promise<boolean> {
  return ensureImLoggedInWith({
    hydrate: hydrateStorageKv,
    storage: StorageKv,
    imAppId: () => ImRuntimeConfig.config.imSdkAppId,
    selectLine: () => LineSelector.initForStartup(),
    loadImConfig: () => ImRuntimeConfig.init(),
    chat: imService,
  });
}
