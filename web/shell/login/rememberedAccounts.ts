import { asRecord } from '../config/serverRecordReading';
import { StorageKeys } from '../storage/storageKeys';
import type { LoginIdentity } from './completeLogin';
import { isDesktopPlatform, type LoginServices } from './loginServices';

/** One account offered for quick sign-in; also the element of the browser build's stored list. */
export interface RememberedAccount {
  /** The account as typed, trimmed; never empty, unique in the list. */
  u: string;
  /** The password; empty when unknown, and always empty in the browser build's stored list. */
  p: string;
  uid?: string;
  a?: string;
  n?: string;
}

/** What the native store takes for one account. */
export interface RememberedAccountInput {
  account: string;
  password: string;
  uid: string | null;
  avatar: string | null;
  name: string | null;
}

export const MAX_REMEMBERED_ACCOUNTS = 20;

function optionalText(value: unknown): string | undefined {
  if (value === undefined || value === null) return undefined;
  const text = String(value).trim();
  return text === '' ? undefined : text;
}

function accountOf(u: string, p: unknown, uid: unknown, a: unknown, n: unknown): RememberedAccount {
  const record: RememberedAccount = { u, p: p === undefined || p === null ? '' : String(p) };
  const fields = { uid: optionalText(uid), a: optionalText(a), n: optionalText(n) };
  for (const [name, value] of Object.entries(fields)) if (value !== undefined) record[name as 'uid' | 'a' | 'n'] = value;
  return record;
}

/** The native list's rows (`RememberedAccountRow`), newest first. */
export function accountsFromNativeRows(rows: unknown): RememberedAccount[] {
  if (!Array.isArray(rows)) throw new Error('list_remembered_accounts answered no list');
  const list: RememberedAccount[] = [];
  for (const row of rows) {
    const record = asRecord(row);
    const u = String(record['account'] ?? '').trim();
    if (u === '' || list.some((item) => item.u === u)) continue;
    list.push(accountOf(u, record['password'], record['uid'], record['avatar'], record['name']));
  }
  return list.slice(0, MAX_REMEMBERED_ACCOUNTS);
}

/** The browser build's stored list; anything unreadable counts as empty. */
export function accountsFromStoredText(text: string | null): RememberedAccount[] {
  if (!text) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  const list: RememberedAccount[] = [];
  for (const element of parsed) {
    const record = asRecord(element);
    const u = typeof record['u'] === 'string' ? record['u'].trim() : '';
    if (u === '' || list.some((item) => item.u === u)) continue;
    list.push(accountOf(u, record['p'], record['uid'], record['a'], record['n']));
  }
  return list.slice(0, MAX_REMEMBERED_ACCOUNTS);
}

export function storedListText(list: readonly RememberedAccount[]): string {
  return JSON.stringify(list.map((record) => ({ ...record, p: '' })));
}

/** The list with `record` in front; `dropped` holds the accounts that fell off the end. */
export function withAccountFirst(list: readonly RememberedAccount[], record: RememberedAccount): { list: RememberedAccount[]; dropped: RememberedAccount[] } {
  const all = [record, ...list.filter((item) => item.u !== record.u)];
  return { list: all.slice(0, MAX_REMEMBERED_ACCOUNTS), dropped: all.slice(MAX_REMEMBERED_ACCOUNTS) };
}

export function withoutAccount(list: readonly RememberedAccount[], account: string): RememberedAccount[] {
  return list.filter((item) => item.u !== account);
}

export function nativeInputOf(record: RememberedAccount): RememberedAccountInput {
  return { account: record.u, password: record.p, uid: record.uid ?? null, avatar: record.a ?? null, name: record.n ?? null };
}

/** The record chosen when the view opens: the last selected account, else the newest one. */
export function chosenAccount(list: readonly RememberedAccount[], selectedUsername: string | null): RememberedAccount | null {
  const selected = (selectedUsername ?? '').trim();
  if (selected !== '') return list.find((item) => item.u === selected) ?? null;
  return list[0] ?? null;
}

/** The remembered accounts in the native store (desktop) or in `StorageKv` (browser build). */
export function createRememberedAccountStore(services: LoginServices) {
  const desktop = () => isDesktopPlatform(services.platform());
  const storeList = (list: readonly RememberedAccount[]) => services.storage.set(StorageKeys.rememberedAccounts, storedListText(list));

  return {
    async load(): Promise<RememberedAccount[]> {
      if (desktop()) {
        try {
          return accountsFromNativeRows(await services.invoke('list_remembered_accounts'));
        } catch (error) {
          services.log('remembered-accounts-list-failed', { error: String(error) });
        }
      }
      return accountsFromStoredText(services.storage.get(StorageKeys.rememberedAccounts));
    },

    /** Stores `list` whose first element was just put in front; `dropped` fell out of the list. */
    async saveFront(list: readonly RememberedAccount[], dropped: readonly RememberedAccount[]): Promise<void> {
      const first = list[0];
      if (!desktop()) {
        storeList(list);
        return;
      }
      if (first) await services.invoke('upsert_remembered_account', { record: nativeInputOf(first) });
      // An account the view no longer offers must not keep its password in the native store.
      for (const record of dropped) await services.invoke('delete_remembered_account', { account: record.u });
    },

    async remove(list: readonly RememberedAccount[], account: string): Promise<void> {
      if (desktop()) await services.invoke('delete_remembered_account', { account });
      else storeList(list);
    },
  };
}

export type RememberedAccountStore = ReturnType<typeof createRememberedAccountStore>;

export interface RememberInput {
  account: string;
  password: string;
  remember: boolean;
  identity: LoginIdentity;
}

/**
 * The remembered-account step after a password sign-in. The session is live by now, so a failing
 * native write is logged and the sign-in goes on.
 */
export async function rememberAfterPasswordSignIn(
  services: LoginServices,
  store: RememberedAccountStore,
  list: readonly RememberedAccount[],
  input: RememberInput,
): Promise<RememberedAccount[]> {
  const account = input.account.trim();
  services.storage.set(StorageKeys.selectedUsername, account);
  if (input.remember) {
    const record = accountOf(account, input.password, input.identity.userId, input.identity.avatar, input.identity.name);
    const next = withAccountFirst(list, record);
    try {
      await store.saveFront(next.list, next.dropped);
    } catch (error) {
      services.log('remember-account-failed', { error: String(error) });
    }
    return next.list;
  }
  const next = withoutAccount(list, account);
  try {
    await store.remove(next, account);
  } catch (error) {
    services.log('forget-account-failed', { error: String(error) });
  }
  return next;
}

/** The "自动登录" rule: the flags name this record's user. */
export function autoLoginTickedFor(services: LoginServices, record: RememberedAccount | null): boolean {
  if (!isDesktopPlatform(services.platform()) || !record?.uid) return false;
  const enabled = services.storage.get(StorageKeys.autoLoginEnabled) === '1';
  const user = (services.storage.get(StorageKeys.autoLoginUserId) ?? '').trim();
  return enabled && user !== '' && user === record.uid;
}

/** The automatic sign-in flags after a sign-in; only a desktop password sign-in may ask for it. */
export function writeAutoLoginFlags(services: LoginServices, asked: boolean, userId: string): void {
  const enabled = asked && isDesktopPlatform(services.platform());
  services.storage.set(StorageKeys.autoLoginEnabled, enabled ? '1' : '0');
  if (enabled && userId !== '') services.storage.set(StorageKeys.autoLoginUserId, userId);
  else services.storage.remove(StorageKeys.autoLoginUserId);
}
