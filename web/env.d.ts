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
