/** What the chat service uses of the desktop shell; the page hands it over when it sets the service up. */

export type PlatformKind = 'windows' | 'macos' | 'web';

/** Calls one native command; rejects with the command's error text. */
export type NativeInvoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

export interface ShellPort {
  invoke: NativeInvoke;
  platform(): PlatformKind;
}

/** Before the page hands over its shell: the browser way, and no native command answers. */
export const NO_SHELL: ShellPort = {
  invoke: async (command) => Promise.reject(`no desktop shell for ${command}`),
  platform: () => 'web',
};
