// The crop dialog on a bare page over a picture drawn here, for the browser tests to drive and to
// read back what it confirms.
import { createApp, defineComponent, h, reactive } from 'vue';
import ImageCropModal from '../shell/widgets/ImageCropModal.vue';

export type Rgb = [number, number, number];

/** A picture of four flat quadrants that meet at (splitX, splitY). */
export interface QuadrantPicture {
  width: number;
  height: number;
  splitX: number;
  splitY: number;
  topLeft: Rgb;
  topRight: Rgb;
  bottomLeft: Rgb;
  bottomRight: Rgb;
}

export interface CropOptions {
  picture: QuadrantPicture;
  aspectRatio: number;
  outputWidth: number;
}

export interface ConfirmedCrop {
  name: string;
  type: string;
  /** The file's first bytes. */
  head: number[];
  width: number;
  height: number;
  /** The decoded colour at each asked point of the output. */
  colours: Rgb[];
}

export interface CropFixture {
  open(options: CropOptions): Promise<void>;
  confirmedCount(): number;
  cancelledCount(): number;
  readConfirmed(points: [number, number][]): Promise<ConfirmedCrop>;
}

function drawPicture(picture: QuadrantPicture): Promise<string> {
  const canvas = document.createElement('canvas');
  canvas.width = picture.width;
  canvas.height = picture.height;
  const context = canvas.getContext('2d')!;
  const fill = ([r, g, b]: Rgb, x: number, y: number, w: number, h: number) => {
    context.fillStyle = `rgb(${r}, ${g}, ${b})`;
    context.fillRect(x, y, w, h);
  };
  const { width, height, splitX, splitY } = picture;
  fill(picture.topLeft, 0, 0, splitX, splitY);
  fill(picture.topRight, splitX, 0, width - splitX, splitY);
  fill(picture.bottomLeft, 0, splitY, splitX, height - splitY);
  fill(picture.bottomRight, splitX, splitY, width - splitX, height - splitY);
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(URL.createObjectURL(blob)) : reject(new Error('png encoding failed'))), 'image/png'),
  );
}

const state = reactive({ visible: false, imageUrl: '', aspectRatio: 1, outputWidth: 1024 });
const confirmed: File[] = [];
let cancelled = 0;

const Fixture = defineComponent({
  setup() {
    return () =>
      h(ImageCropModal, {
        visible: state.visible,
        imageUrl: state.imageUrl,
        aspectRatio: state.aspectRatio,
        outputWidth: state.outputWidth,
        onConfirm: (file: File) => confirmed.push(file),
        onCancel: () => {
          cancelled += 1;
          state.visible = false;
        },
      });
  },
});

const fixture: CropFixture = {
  async open({ picture, aspectRatio, outputWidth }) {
    const imageUrl = await drawPicture(picture);
    Object.assign(state, { visible: true, imageUrl, aspectRatio, outputWidth });
  },
  confirmedCount: () => confirmed.length,
  cancelledCount: () => cancelled,
  async readConfirmed(points) {
    const file = confirmed[confirmed.length - 1];
    if (!file) throw new Error('nothing confirmed');
    const head = [...new Uint8Array(await file.slice(0, 4).arrayBuffer())];
    const bitmap = await createImageBitmap(file);
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext('2d', { willReadFrequently: true })!;
    context.drawImage(bitmap, 0, 0);
    const colours = points.map(([x, y]) => {
      const [r, g, b] = context.getImageData(x, y, 1, 1).data;
      return [r!, g!, b!] as Rgb;
    });
    return { name: file.name, type: file.type, head, width: bitmap.width, height: bitmap.height, colours };
  },
};

(window as unknown as { velmCrop: CropFixture }).velmCrop = fixture;
createApp(Fixture).mount('#app');
document.body.dataset['ready'] = 'true';
