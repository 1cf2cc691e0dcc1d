import { inject, ref, type InjectionKey, type Ref } from 'vue';

/**
 * True while a layer of the root view (the kicked notice, the lock screen) hides the whole view
 * beneath it. Parts of the view that only move to be looked at rest meanwhile: a layer with a
 * blurred backdrop repaints its whole area for every change under it.
 */
export const VIEW_COVERED: InjectionKey<Readonly<Ref<boolean>>> = Symbol('view-covered');

export function useViewCovered(): Readonly<Ref<boolean>> {
  return inject(VIEW_COVERED, ref(false));
}
