// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { ref } from 'vue';
import { browserStorage } from '../../test-support/standIn';
import { StorageKeys } from '../storage/storageKeys';
import type { LoginServices } from './loginServices';
import type { RememberedAccount } from './rememberedAccounts';
import { useRememberedAccountFields } from './useRememberedAccountFields';

const ALICE: RememberedAccount = { u: 'alice', p: 'Alice#2025', n: 'Alice' };
const BOB: RememberedAccount = { u: 'bob', p: 'Bob#2025', n: 'Bob' };

function fieldsOver(accounts: RememberedAccount[], removal: Promise<void>) {
  const storage = browserStorage();
  storage.set(StorageKeys.selectedUsername, accounts[0]!.u);
  const logged: string[] = [];
  const services = { storage, platform: () => 'windows', log: (event: string) => logged.push(event) } as unknown as LoginServices;
  const fields = useRememberedAccountFields({
    services,
    accountStore: { load: async () => accounts, remove: () => removal },
    desktop: true,
    mode: ref('password'),
  });
  return { fields, storage, logged };
}

describe('deleting a remembered account from the menu', () => {
  it.each([
    ['while the store still writes', () => new Promise<void>(() => {})],
    ['when the store refuses', () => Promise.reject(new Error('account store is locked'))],
  ])('moves the menu and the fields to the next account at once, %s', async (_, removal) => {
    const { fields, storage } = fieldsOver([ALICE, BOB], removal());
    await fields.loadAccounts();
    expect([fields.account.value, fields.password.value]).toEqual(['alice', 'Alice#2025']);

    void fields.deleteAccount(ALICE);
    expect(fields.accounts.value.map((record) => record.u)).toEqual(['bob']);
    expect([fields.account.value, fields.password.value]).toEqual(['bob', 'Bob#2025']);
    expect(storage.get(StorageKeys.selectedUsername)).toBe('bob');
  });

  it('logs a refused removal, and closes the menu once the last account is gone', async () => {
    const { fields, storage, logged } = fieldsOver([ALICE], Promise.reject(new Error('account store is locked')));
    await fields.loadAccounts();
    fields.accountMenuOpen.value = true;
    const deleted = fields.deleteAccount(ALICE);
    expect([fields.account.value, fields.password.value, fields.accountMenuOpen.value]).toEqual(['', '', false]);
    expect(storage.get(StorageKeys.selectedUsername)).toBeNull();
    await deleted;
    expect(logged).toEqual(['forget-account-failed']);
  });
});
