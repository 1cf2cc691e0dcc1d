declare module '*.vue' {
  import type { DefineComponent } from 'vue';
  const component: DefineComponent<object, object, unknown>;
  export default component;
}

declare module 'virtual:velm-runtime-payload' {
  /** The scrambled runtime configuration compiled into the browser build. */
  const payload: string;
  export default payload;
}

interface ImportMetaEnv {
  /** "stand-in" builds the page with our stand-in chat SDK; any other value, or none, with the vendor's. */
  readonly VITE_VELM_CHAT_SDK?: string;
}
