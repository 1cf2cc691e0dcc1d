// The sign-in flows' views on one page, as the root view hosts them, with the chat service
// over the stand-in SDK and the stand-in server's cloud. "?view=" picks the view.
import { createApp, defineComponent, h, ref } from 'vue';
import { ImService } from '../chat-service/imService';
import type { ChatSdkModule } from '../chat-service/sdk/sdk-types';
import { createStandInSdk } from '../../stand-ins/sdk/module';
import TIMUploadPlugin from '../../stand-ins/sdk/upload-plugin';
import { WebSocketLink } from '../../stand-ins/sdk/websocket-link';
import { LineSelector } from '../shell/api/lineSelector';
import { RuntimeConfig } from '../shell/config/runtimeConfig';
import { hydrateStorageKv, StorageKv } from '../shell/storage/storageKv';
import '../shell/theme/theme.css';
import { applyUiSettings } from '../shell/theme/applyUiSettings';
import { readUiSettings } from '../shell/theme/uiSettings';
import ForgotPasswordView from '../shell/forgot/ForgotPasswordView.vue';
import LockScreenOverlay from '../shell/lock/LockScreenOverlay.vue';
import { useLockScreen } from '../shell/lock/useLockScreen';
import LoginView from '../shell/login/LoginView.vue';
import { LOGIN_SERVICES_KEY, pageLoginServices, type LoginServices } from '../shell/login/loginServices';
import RegisterView from '../shell/register/RegisterView.vue';
import ToastHost from '../shell/widgets/ToastHost.vue';
import standInFriendPlugin from '../../stand-ins/sdk/friend-plugin';

async function chatOverCloud(): Promise<ImService> {
  const answer = await fetch(`${LineSelector.baseUrl}/app/setting/imConfig`);
  const config = ((await answer.json()) as { data: { appId: number; cloudUrl: string } }).data;
  const { sdk } = createStandInSdk({ links: () => new WebSocketLink(config.cloudUrl) });
  return new ImService({
    adapter: { loadSdk: async () => sdk as unknown as ChatSdkModule, loadSdkPlugins: async () => [standInFriendPlugin], loadUploadPlugin: async () => TIMUploadPlugin, loadCallEngine: async () => null },
    readAppId: () => config.appId,
  });
}

async function main(): Promise<void> {
  await hydrateStorageKv();
  await RuntimeConfig.init();
  await LineSelector.initForStartup();
  applyUiSettings(readUiSettings());
  const chat = await chatOverCloud();
  const services: LoginServices = { ...pageLoginServices, chat: { login: (id, sig) => chat.login(id, sig), prepare: async () => true } };
  const view = ref(new URLSearchParams(window.location.search).get('view') ?? 'login');
  const lock = useLockScreen({ storage: StorageKv, windows: null, attention: { setLocked: () => undefined } });
  await lock.loadLockState();

  const Fixture = defineComponent({
    setup() {
      return () => {
        const shown = (() => {
          switch (view.value) {
            case 'register':
              return h(RegisterView, { onRegisterSuccess: () => (view.value = 'home'), onBackLogin: () => (view.value = 'login') });
            case 'forgot':
              return h(ForgotPasswordView, { onBackLogin: () => (view.value = 'login') });
            case 'home':
              return h('main', { 'data-view': 'home' }, [
                h('p', { class: 'home-user' }, chat.getLoginUserId()),
                h('button', { class: 'home-lock', onClick: () => void lock.handleLockScreen({ password: ' 2468 ', hint: '生日' }) }, '锁定'),
                lock.state.on
                  ? h(LockScreenOverlay, {
                      password: lock.state.verifier,
                      hint: lock.state.hint,
                      displayName: lock.state.displayName,
                      avatarUrl: lock.state.avatarUrl,
                      onUnlocked: () => void lock.handleUnlocked(),
                      onVerifierReplaced: (verifier: string) => lock.handleVerifierReplaced(verifier),
                      onLogout: () => void lock.handleLockLogout().then(() => (view.value = 'login')),
                    })
                  : null,
              ]);
            default:
              return h(LoginView, {
                initialRegisterConfig: null,
                initialCaptcha: null,
                onLoginSuccess: () => {
                  lock.loadIdentityFromCache();
                  view.value = 'home';
                },
                onOpenRegister: () => (view.value = 'register'),
                onOpenForgotPassword: () => (view.value = 'forgot'),
              });
          }
        })();
        return [h('div', { class: 'fixture-stage' }, [shown]), h(ToastHost)];
      };
    },
  });
  const app = createApp(Fixture);
  app.provide(LOGIN_SERVICES_KEY, services);
  app.mount('#app');
}

void main();
