import { computed, reactive } from 'vue';
import { miniProgramKey, type MiniProgramItem } from './miniProgramApi';
import { thrownTextOr } from '../../shell/errorText';

export interface MiniProgramPaneDeps {
  fetchEnabled(options: { force?: boolean }): Promise<MiniProgramItem[]>;
}

export type BuiltInKind = 'favorites' | 'weather' | 'unsupported';

export function builtInKind(item: Pick<MiniProgramItem, 'entryType' | 'appId'>): BuiltInKind | null {
  if (item.entryType !== 'app') return null;
  const appId = item.appId.trim().toLowerCase();
  return appId === 'favorites' || appId === 'weather' ? appId : 'unsupported';
}

/** A web entry is framed only at an absolute address of the web; anything else is shown as missing. */
export function framedAddress(item: Pick<MiniProgramItem, 'entryType' | 'url'>): string {
  if (item.entryType !== 'web') return '';
  try {
    const url = new URL(item.url.trim());
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : '';
  } catch {
    return '';
  }
}

/**
 * The mini-program list and its selection. An open request selects an entry by its key, and only
 * the server's own record of that entry is shown, so a card can open nothing the server does not list.
 */
export function useMiniProgramPane(deps: MiniProgramPaneDeps) {
  const pane = reactive({ items: [] as MiniProgramItem[], loading: false, refreshing: false, error: '', selectedKey: '' });
  const selected = computed(() => pane.items.find((item) => miniProgramKey(item) === pane.selectedKey) ?? pane.items[0] ?? null);

  async function load(force: boolean): Promise<void> {
    if (pane.loading || pane.refreshing) return;
    if (force) pane.refreshing = true;
    else pane.loading = true;
    pane.error = '';
    try {
      pane.items = await deps.fetchEnabled({ force });
      // Read after the answer: a click or an opened card while the list loaded is the user's latest choice.
      const chosen = pane.selectedKey;
      pane.selectedKey = pane.items.some((item) => miniProgramKey(item) === chosen) ? chosen : miniProgramKey(pane.items[0] ?? { id: '', entryType: 'web', appId: '', url: '' });
    } catch (error) {
      pane.error = thrownTextOr(error, '获取小程序列表失败');
    } finally {
      pane.loading = false;
      pane.refreshing = false;
    }
  }

  function applyOpenRequest(item: MiniProgramItem | null): void {
    if (!item) return;
    const key = miniProgramKey(item);
    if (key !== '') pane.selectedKey = key;
  }

  function select(item: MiniProgramItem): void {
    const key = miniProgramKey(item);
    if (key !== '') pane.selectedKey = key;
  }

  return { pane, selected, load, applyOpenRequest, select };
}
