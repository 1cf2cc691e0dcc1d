import { ref, watch, type Ref } from 'vue';
import { buildSeedLinkCard, fetchUrlPreview, type UrlPreviewCard } from './linkPreview';

/** The card of a text's first web link: the seed at once, the fetched card when it settles. */
export function useLinkCard(firstLink: Ref<string | null>): Ref<UrlPreviewCard | null> {
  const card = ref<UrlPreviewCard | null>(null);
  let run = 0;
  watch(
    firstLink,
    (link) => {
      run += 1;
      const current = run;
      const seed = link ? buildSeedLinkCard(link) : null;
      card.value = seed;
      if (!link || !seed) return;
      void fetchUrlPreview(link, seed).then((result) => {
        if (current === run) card.value = result ?? seed;
      });
    },
    { immediate: true },
  );
  return card;
}
