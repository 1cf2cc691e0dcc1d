import { flushPromises } from '@vue/test-utils';
import { describe, expect, it, vi } from 'vitest';
import { chatReportingSends } from './engineChatSends';

const sent = { ID: 'record-1', type: 'TIMCustomElem', payload: { data: '{}' } };

/** A chat instance whose sends answer as the chat SDK does; its methods read their own instance. */
function chat(answer: () => Promise<unknown> = async () => ({ code: 0, data: { message: sent } })) {
  const send = (..._args: unknown[]) => answer();
  const instance = {
    calls: [] as string[],
    note(name: string) {
      this.calls.push(name);
    },
    invite: vi.fn(function (this: { note(name: string): void }, ..._args: unknown[]) {
      this.note('invite');
      return answer();
    }),
    inviteInGroup: vi.fn(send),
    accept: vi.fn(send),
    reject: vi.fn(send),
    cancel: vi.fn(send),
    sendMessage: vi.fn(send),
    getUserStatus: vi.fn(async (..._args: unknown[]) => ({ code: 0, data: { message: sent } })),
    on: vi.fn(function (this: { calls: string[] }, ..._args: unknown[]) {
      this.calls.push('on');
    }),
  };
  return instance;
}

describe('the chat instance the call engine sends its records through', () => {
  it.each<[string, (view: ReturnType<typeof chat>) => Promise<unknown>, boolean]>([
    ['an invitation (the vendor engine signals)', (view) => view.invite({ userID: 'bob', data: '{}' }), true],
    ['a group invitation', (view) => view.inviteInGroup({ groupID: 'g1', inviteeList: ['bob'], data: '{}' }), true],
    ['a cancel', (view) => view.cancel({ inviteID: 'i1', data: '{}' }), true],
    ['a refusal', (view) => view.reject({ inviteID: 'i1', data: '{}' }), true],
    ['an acceptance', (view) => view.accept({ inviteID: 'i1', data: '{}' }), true],
    ['a plain send (another engine)', (view) => view.sendMessage({ ID: 'draft' }), true],
    ['a signal for online users only, kept in no history', (view) => view.reject({ inviteID: 'i1', onlineUserOnly: true }), false],
    ['a plain send for online users only', (view) => view.sendMessage({ ID: 'draft' }, { onlineUserOnly: true }), false],
    ['a call that sends nothing', (view) => view.getUserStatus({ userIDList: ['bob'] }), false],
  ])('tells %s', async (_what, send, told) => {
    const onSent = vi.fn();
    const view = chatReportingSends(chat(), onSent);
    expect(await send(view)).toEqual({ code: 0, data: { message: sent } });
    await flushPromises();
    expect(onSent.mock.calls).toEqual(told ? [[sent]] : []);
  });

  it('leaves the answers, failures and the instance itself to the engine as they were', async () => {
    const real = chat();
    const onSent = vi.fn(() => {
      throw new Error('the page could not show it');
    });
    const view = chatReportingSends(real, onSent);
    await expect(view.invite({ userID: 'bob' })).resolves.toMatchObject({ code: 0 });
    view.on('event', () => undefined);
    expect(real.calls).toEqual(['invite', 'on']);
    expect(view.invite).toBe(view.invite);
    expect(view.calls).toBe(real.calls);
    await flushPromises();
    expect(onSent).toHaveBeenCalledTimes(1);

    const failing = chatReportingSends(
      chat(async () => Promise.reject({ code: 6014, message: 'not signed in' })),
      onSent,
    );
    await expect(failing.reject({ inviteID: 'i1' })).rejects.toEqual({ code: 6014, message: 'not signed in' });
    const odd = chatReportingSends(chat(async () => ({ code: 0, data: 'success' })), onSent);
    await odd.cancel({ inviteID: 'i1' });
    await flushPromises();
    expect(onSent).toHaveBeenCalledTimes(1);
  });
});
