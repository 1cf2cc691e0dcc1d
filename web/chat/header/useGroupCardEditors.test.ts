import { flushPromises } from '@vue/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { computed, effectScope, nextTick, ref } from 'vue';
import { toast } from '../../shell/widgets/toast';
import { deferred } from '../testing/groupProfileFixture';
import { useGroupCardEditors } from './useGroupCardEditors';

let scope = effectScope();
let toasts: string[];
beforeEach(() => {
  toasts = [];
  for (const kind of ['success', 'warning', 'error'] as const) vi.spyOn(toast, kind).mockImplementation((text: string) => void toasts.push(`${kind}:${text}`));
});
afterEach(() => {
  scope.stop();
  scope = effectScope();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
});

/** The editors of group `a`, whose card shows `name` (the title `会话a` until one is loaded) and `nameCard`. */
function cardEditors(shown: { name?: string; nameCard?: string } = {}, ownId = 'me') {
  const groupId = ref('a');
  const shownName = ref(shown.name ?? '');
  const shownNameCard = ref(shown.nameCard ?? '');
  const name = computed(() => shownName.value || '会话a');
  const saved = vi.fn();
  const service = {
    updateGroupProfile: vi.fn(async (_update: { groupID: string; name: string }) => undefined),
    setGroupMemberNameCard: vi.fn(async (_groupID: string, _userID: string, _nameCard: string) => undefined),
    notifyGroupProfileUpdated: vi.fn(),
    getLoginUserId: () => ownId,
  };
  const registry = { syncProfile: vi.fn(async () => undefined) };
  const nameInput = document.body.appendChild(document.createElement('input'));
  const editors = scope.run(() =>
    useGroupCardEditors({ groupId, shownName, shownNameCard, name, onSaved: saved }, { name: ref(nameInput), nameCard: ref(null) }, service, registry),
  )!;
  return { editors, groupId, shownName, shownNameCard, saved, service, registry, nameInput };
}

describe('useGroupCardEditors', () => {
  it('starts the name edit with the shown name in a focused, selected field', async () => {
    const { editors, nameInput } = cardEditors();
    await editors.name.toggle();
    await flushPromises();
    expect({ editing: editors.name.editing, draft: editors.name.draft, focused: document.activeElement === nameInput }).toEqual({ editing: true, draft: '会话a', focused: true });
  });

  it.each<[string, string, { editing: boolean; writes: number; toasts: string[] }]>([
    ['a blank name', '   ', { editing: true, writes: 0, toasts: ['warning:群名称不能为空'] }],
    ['the unchanged name', ' 会话a ', { editing: false, writes: 0, toasts: [] }],
    ['a new name', ' 新名字 ', { editing: false, writes: 1, toasts: ['success:群名称已更新'] }],
  ])('committing %s', async (_case, typed, outcome) => {
    const { editors, service } = cardEditors();
    await editors.name.toggle();
    editors.name.draft = typed;
    await editors.name.commit();
    expect({ editing: editors.name.editing, writes: service.updateGroupProfile.mock.calls.length, toasts }).toEqual(outcome);
  });

  it('a saved name is shown, synced to the registry and announced even when the registry sync fails', async () => {
    const { editors, shownName, saved, service, registry } = cardEditors({ name: '旧名' });
    vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    registry.syncProfile.mockRejectedValue(new Error('down'));
    await editors.name.toggle();
    editors.name.draft = '新名';
    await editors.name.commit();
    expect(service.updateGroupProfile).toHaveBeenCalledWith({ groupID: 'a', name: '新名' });
    expect(registry.syncProfile).toHaveBeenCalledWith({ imGroupId: 'a', groupName: '新名' });
    expect({ shown: shownName.value, notified: service.notifyGroupProfileUpdated.mock.calls, saved: saved.mock.calls.length, toasts }).toEqual({
      shown: '新名',
      notified: [['a']],
      saved: 1,
      toasts: ['success:群名称已更新'],
    });
  });

  it.each<[string, Error, string]>([
    ['its message', new Error('无权限'), 'error:无权限'],
    ['the fallback for a blank message', new Error(' '), 'error:群名称保存失败'],
  ])('a refused name keeps the field open and toasts %s', async (_case, refusal, shownToast) => {
    const { editors, shownName, saved, service } = cardEditors({ name: '旧名' });
    service.updateGroupProfile.mockRejectedValue(refusal);
    await editors.name.toggle();
    editors.name.draft = '新名';
    await editors.name.commit();
    expect({ editing: editors.name.editing, saving: editors.name.saving, draft: editors.name.draft, shown: shownName.value, saved: saved.mock.calls.length, toasts }).toEqual({
      editing: true,
      saving: false,
      draft: '新名',
      shown: '旧名',
      saved: 0,
      toasts: [shownToast],
    });
  });

  it.each<[string, string, string[]]>([
    ['a new nickname', '小a', ['success:群昵称已更新']],
    ['an emptied nickname', '  ', ['success:已清空群昵称']],
  ])('saves %s for the signed-in user', async (_case, typed, shownToasts) => {
    const { editors, service } = cardEditors({ nameCard: '旧昵称' });
    await editors.nameCard.toggle();
    expect(editors.nameCard.draft).toBe('旧昵称');
    editors.nameCard.draft = typed;
    await editors.nameCard.commit();
    expect(service.setGroupMemberNameCard).toHaveBeenCalledWith('a', 'me', typed.trim());
    expect({ editing: editors.nameCard.editing, toasts }).toEqual({ editing: false, toasts: shownToasts });
  });

  it('saves no nickname without a signed-in user', async () => {
    const { editors, service } = cardEditors({}, '');
    await editors.nameCard.toggle();
    editors.nameCard.draft = '小a';
    await editors.nameCard.commit();
    expect(service.setGroupMemberNameCard).not.toHaveBeenCalled();
    expect(editors.nameCard.editing).toBe(true);
  });

  it('Escape cancels the name edit first, then the nickname edit, and neither while it saves', async () => {
    const { editors, service } = cardEditors({ name: '群名', nameCard: '昵称' });
    await editors.name.toggle();
    await editors.nameCard.toggle();
    editors.name.draft = '半截';
    editors.nameCard.draft = '半截';
    expect(editors.cancelOne()).toBe(true);
    expect([editors.name.editing, editors.name.draft, editors.nameCard.editing]).toEqual([false, '群名', true]);

    const write = deferred<undefined>();
    service.setGroupMemberNameCard.mockReturnValue(write.promise);
    const saving = editors.nameCard.commit();
    expect(editors.cancelOne()).toBe(false);
    editors.cancelAll();
    expect(editors.nameCard.editing).toBe(true);
    write.resolve(undefined);
    await saving;
    expect(editors.nameCard.editing).toBe(false);
    expect(editors.cancelOne()).toBe(false);
  });

  it('a reload while the user types leaves the typing alone, and the next edit starts from the reloaded value', async () => {
    const { editors, shownNameCard } = cardEditors({ nameCard: '旧' });
    await editors.nameCard.toggle();
    editors.nameCard.draft = '正在输入';
    shownNameCard.value = '别处改过';
    expect(editors.nameCard.draft).toBe('正在输入');
    editors.cancelAll();
    await editors.nameCard.toggle();
    expect(editors.nameCard.draft).toBe('别处改过');
  });

  it('a name saved for the last group after the switch is announced for that group and leaves the next group\'s card alone', async () => {
    const { editors, groupId, shownName, service } = cardEditors({ name: '群a' });
    const write = deferred<undefined>();
    service.updateGroupProfile.mockReturnValue(write.promise);
    await editors.name.toggle();
    editors.name.draft = '新名';
    const saving = editors.name.commit();
    groupId.value = 'b';
    shownName.value = '群b';
    await nextTick();
    write.resolve(undefined);
    await saving;
    expect({ shown: shownName.value, editing: editors.name.editing, notified: service.notifyGroupProfileUpdated.mock.calls, toasts }).toEqual({
      shown: '群b',
      editing: false,
      notified: [['a']],
      toasts: ['success:群名称已更新'],
    });
  });

  it('another group closes both fields', async () => {
    const { editors, groupId } = cardEditors();
    await editors.name.toggle();
    await editors.nameCard.toggle();
    groupId.value = 'b';
    await nextTick();
    expect([editors.name.editing, editors.nameCard.editing]).toEqual([false, false]);
  });
});
