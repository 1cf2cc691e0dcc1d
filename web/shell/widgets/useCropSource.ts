import { onBeforeUnmount, reactive } from 'vue';

/** The picture chosen for `ImageCropModal`: shown through an object address that is freed when done or unmounted. */
export function useCropSource() {
  const crop = reactive({ visible: false, url: '' });

  function free(): void {
    if (crop.url) URL.revokeObjectURL(crop.url);
    crop.url = '';
    crop.visible = false;
  }

  function show(file: File): void {
    free();
    crop.url = URL.createObjectURL(file);
    crop.visible = true;
  }

  onBeforeUnmount(free);
  return { crop, show, free };
}
