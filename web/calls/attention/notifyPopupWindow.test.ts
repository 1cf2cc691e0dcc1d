// @vitest-environment node
import { describe, expect, it, vi } from 'vitest';
import type { AttentionItem } from './attentionItems';
import { buildNotifyPopupState, type NotifyPopupState } from './notifyPopupState';
import { createNotifyPopupWindow, popupWindowDefinition, type NotifyPopupShell } from './notifyPopupWindow';

const LABEL = 'message-attention-popup';
const ITEM = { conversationId: 'C2C10002', title: 'Bob', body: '你在吗？', avatar: '', unread: 1, timestamp: 1, kind: 'message', targetType: 'conversation', targetValue: 'C2C10002' } as AttentionItem;

function deferred() {
  let resolve: () => void = () => undefined;
  const promise = new Promise<void>((done) => (resolve = done));
  return { promise, resolve };
}

/** A shell whose window creation waits until the test lets it finish. */
function shellMakingTheWindowSlowly() {
  const windows = new Set<string>(['main']);
  const made = deferred();
  const shell: NotifyPopupShell = {
    windowLabels: async () => [...windows],
    createWindow: vi.fn(async (label: string) => {
      await made.promise;
      windows.add(label);
    }),
    onWindowCreated: async () => () => undefined,
    setSizeLimits: vi.fn(async () => undefined),
    monitorOf: async () => null,
    setPhysicalPosition: async () => undefined,
    show: vi.fn(async () => undefined),
    unminimize: async () => undefined,
    setAlwaysOnTop: async () => undefined,
    requestCriticalAttention: async () => undefined,
    hide: vi.fn(async () => undefined),
    emitTo: vi.fn(async () => undefined),
  };
  return { shell, windowMade: made.resolve };
}

describe('the attention pop-up window', () => {
  it('is made as a window of main that never takes the keyboard', () => {
    expect(popupWindowDefinition(1)).toMatchObject({ parent: 'main', focus: false, focusable: false, visible: false, skipTaskbar: true });
  });

  it.each([
    ['every entry was dealt with while the window was being made', 'emptied'],
    ['it was put away meanwhile', 'hidden'],
  ])('is not shown when %s', async (_case, meanwhile) => {
    const { shell, windowMade } = shellMakingTheWindowSlowly();
    const popup = createNotifyPopupWindow(shell);
    let pending: NotifyPopupState = buildNotifyPopupState([ITEM], 1);
    const showing = popup.show({ anchor: null, requestAttention: true }, () => pending);
    if (meanwhile === 'emptied') pending = buildNotifyPopupState([], 2);
    else await popup.hide();
    windowMade();
    await showing;
    expect(shell.show).not.toHaveBeenCalled();
    if (meanwhile === 'emptied') expect(shell.hide).toHaveBeenCalledWith(LABEL);
    expect(shell.emitTo).not.toHaveBeenCalledWith(LABEL, expect.anything(), expect.objectContaining({ totalCount: 0 }));
  });

  it('shows the entries pending when it is ready', async () => {
    const { shell, windowMade } = shellMakingTheWindowSlowly();
    const popup = createNotifyPopupWindow(shell);
    const showing = popup.show({ anchor: null, requestAttention: false }, () => buildNotifyPopupState([ITEM], 1));
    windowMade();
    await showing;
    expect(shell.emitTo).toHaveBeenCalledWith(LABEL, 'vk:notify-popup-state', expect.objectContaining({ totalCount: 1 }));
    expect(shell.show).toHaveBeenCalledWith(LABEL);
  });

  it('sends the count as it is once placed, not the copy read before', async () => {
    const { shell, windowMade } = shellMakingTheWindowSlowly();
    const popup = createNotifyPopupWindow(shell);
    let pending: NotifyPopupState = buildNotifyPopupState([ITEM], 1);
    // The list's refresh counts the newest message while the window is being placed.
    vi.mocked(shell.setSizeLimits).mockImplementation(async () => {
      pending = buildNotifyPopupState([{ ...ITEM, unread: 2 }], 2);
      await popup.emitState(pending);
    });
    const showing = popup.show({ anchor: null, requestAttention: true }, () => pending);
    windowMade();
    await showing;
    const sent = vi.mocked(shell.emitTo).mock.calls.map(([, , state]) => (state as NotifyPopupState).totalCount);
    expect(sent.at(-1)).toBe(2);
  });
});
