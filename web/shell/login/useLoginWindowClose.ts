import { CLOSE_REQUESTED_EVENT, type ChildWindowShell, type Unlisten } from '../child-windows/childWindowShell';
import type { PlatformKind } from '../platform/platform';
import type { LoginServices } from './loginServices';

export interface LoginWindowCloseInputs {
  services: Pick<LoginServices, 'invoke'>;
  shell: Pick<ChildWindowShell, 'listen'>;
  platform: PlatformKind;
  desktop: boolean;
}

/** Closing the sign-in window ends the program, whether by its own button or the shell's close request. */
export function useLoginWindowClose({ services, shell, platform, desktop }: LoginWindowCloseInputs) {
  let closing = false;
  let closeSubscription: Unlisten | null = null;

  async function closeLoginWindow(): Promise<void> {
    if (closing) return;
    closing = true;
    try {
      await services.invoke('plugin:process|exit', { code: 0 });
    } catch {
      // The close request would come back to this view's own listener, which keeps the window.
      await services.invoke('plugin:window|destroy').catch(() => undefined);
      closing = false;
    }
  }

  async function takeCloseRequests(): Promise<void> {
    if (desktop) {
      try {
        if (platform === 'macos') await services.invoke('set_main_window_close_behavior', { behavior: 'exit' });
        // A listener on the close request keeps the shell from closing; this view ends the program.
        closeSubscription = await shell.listen(CLOSE_REQUESTED_EVENT, () => {
          if (!closing) void closeLoginWindow();
        });
      } catch {
        // Without the subscription the window closes the shell's own way.
      }
    }
  }

  function releaseCloseRequests(): void {
    closeSubscription?.();
  }

  return { closeLoginWindow, takeCloseRequests, releaseCloseRequests };
}
