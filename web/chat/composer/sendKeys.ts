export type SendShortcut = 'Enter' | 'Ctrl+Enter';
export type EnterOutcome = 'send' | 'newline' | 'default';

export interface EnterKeyState {
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

/** What Enter does for the chosen shortcut and the held modifiers. */
export function enterOutcome(shortcut: SendShortcut, key: EnterKeyState, macLike: boolean): EnterOutcome {
  const { shiftKey, ctrlKey, metaKey, altKey } = key;
  const chord = macLike ? metaKey && !ctrlKey : ctrlKey && !metaKey;
  if (shortcut === 'Enter') {
    if (!shiftKey && !ctrlKey && !metaKey && !altKey) return 'send';
    if (shiftKey || chord) return 'newline';
    return 'default';
  }
  if (chord && !shiftKey && !altKey) return 'send';
  if (shiftKey || (!ctrlKey && !metaKey && !altKey)) return 'newline';
  return 'default';
}

export function sendKeyHint(shortcut: SendShortcut, macLike: boolean): string {
  const chord = macLike ? '⌘ + Enter' : 'Ctrl + Enter';
  return shortcut === 'Ctrl+Enter' ? `${chord} 发送 · Enter 换行` : `Enter 发送 · ${chord} 换行`;
}

export function isMacLikePlatform(platform: 'windows' | 'macos' | 'web', browserText: string): boolean {
  if (platform === 'macos') return true;
  return platform === 'web' && /mac|iphone|ipad|ipod/i.test(browserText);
}
