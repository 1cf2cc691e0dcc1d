import { describe, expect, it } from 'vitest';
import { takeStoreNoticeTexts } from './storeNotices';

describe('takeStoreNoticeTexts', () => {
  it('names the kept copy and the unreadable path, and tells a key problem in one line', async () => {
    const answer = [
      { kind: 'damaged-store', path: '/data/remembered_accounts.sqlite3.damaged-20261217-101500', detail: 'create table failed: file is not a database' },
      { kind: 'key-replaced', path: '/data/stored_secret.key.damaged-20261217-101500', detail: '' },
      { kind: 'key-unusable', path: '/data/stored_secret.key', detail: '' },
      { kind: 'unreadable-store', path: '/data/remembered_accounts.sqlite3', detail: 'open sqlite failed: unable to open database file' },
      { kind: 'a later kind' },
      'not a notice',
    ];
    expect(await takeStoreNoticeTexts(async () => answer)).toEqual([
      '本地数据已损坏，已另存为 /data/remembered_accounts.sqlite3.damaged-20261217-101500 并重新建立',
      '本地密钥已失效，已保存的密码需要重新输入',
      '无法打开本地数据 /data/remembered_accounts.sqlite3，登录信息和设置不会被保存',
    ]);
  });

  it('tells nothing outside the shell', async () => {
    expect(await takeStoreNoticeTexts(async () => Promise.reject('unknown command'))).toEqual([]);
    expect(await takeStoreNoticeTexts(async () => null)).toEqual([]);
  });
});
