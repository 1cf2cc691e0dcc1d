import type { ShellEventBus, ShellUnlisten } from '../bridge-requests/shellEvents';

/** Sent by the register window to the main window once the new account is signed in. */
export const REGISTER_HANDOFF_EVENT = 'vk:register-success';
const REGISTER_WINDOW_LABEL = 'modal-register';
const MAIN_WINDOW_LABEL = 'main';
const CHAT_FAILED_TEXT = '注册成功，但聊天服务登录失败，请重新登录';

export interface RegisterHandoffPayload {
  /** The server's text for the registration, for the main window's success toast. */
  message: string;
}

export interface RegisterHandoffDeps {
  events: Pick<ShellEventBus, 'listen'>;
  /** Re-reads the stored keys the register window wrote. */
  refreshStorage(): Promise<void>;
  /** Signs this page's chat service in from the stored session; true when signed in. */
  signInChat(): Promise<boolean>;
  /** Whether the window still shows the sign-in view, where the new account is to land. */
  awaitingSignIn(): boolean;
  signedIn(message: string): void;
  failed(text: string): void;
}

export function handOffRegistration(emitTo: (label: string, event: string, payload: RegisterHandoffPayload) => Promise<void>, message: string): Promise<void> {
  return emitTo(MAIN_WINDOW_LABEL, REGISTER_HANDOFF_EVENT, { message });
}

function messageOf(payload: unknown): string {
  const message = (payload as Partial<RegisterHandoffPayload> | null)?.message;
  return typeof message === 'string' ? message : '';
}

/**
 * The main window's side: the account that the register window created and signed in takes the
 * sign-in view's place, as a sign-in there would. Only the register window is heard.
 */
export function listenForRegisterHandoff(deps: RegisterHandoffDeps): Promise<ShellUnlisten> {
  let running = false;
  return deps.events.listen(REGISTER_HANDOFF_EVENT, ({ payload, source }) => {
    if (source !== REGISTER_WINDOW_LABEL || running || !deps.awaitingSignIn()) return;
    running = true;
    void (async () => {
      try {
        await deps.refreshStorage();
        if (!deps.awaitingSignIn()) return;
        if (await deps.signInChat()) deps.signedIn(messageOf(payload));
        else deps.failed(CHAT_FAILED_TEXT);
      } finally {
        running = false;
      }
    })();
  });
}
