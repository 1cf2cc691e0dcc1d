/**
 * The page body's moving background ("login-bg-movement"): the palette's five radial layers
 * moving through the loop below. Animating background-size and -position in CSS makes the web
 * view re-rasterise five window-sized gradients every frame (more than a core, and a growing
 * heap in WebKit); here the layers are drawn onto a small canvas that the page stretches over
 * the window, at a frame rate the slow motion needs, fewer still while a nearly opaque card lies
 * over it (see `veilBodyBackdrop`), and not at all while the page is hidden or a view covers the
 * whole window (see `coverBodyBackdrop`).
 */

/** One layer of `--theme-body-bg-image`: a `radial-gradient(closest-side, inner, outer)`. */
export interface BackdropLayer {
  inner: string;
  outer: string;
}

/** A layer's square at one moment, in vmax: its side and top-left corner. */
export interface LayerPlacement {
  size: number;
  x: number;
  y: number;
}

interface Moment {
  at: number;
  sizes: readonly number[];
  positions: readonly (readonly [number, number])[];
}

export const LOOP_DURATION_MS = 10_000;
/** The register and forgot-password views run the same loop faster. */
export const QUICK_LOOP_DURATION_MS = 8_000;

const LOGIN_BG_MOVEMENT: readonly Moment[] = [
  { at: 0, sizes: [130, 80, 90, 110, 90], positions: [[-80, -80], [60, -30], [10, 10], [-30, -10], [50, 50]] },
  { at: 0.25, sizes: [100, 90, 100, 90, 60], positions: [[-60, -90], [50, -40], [0, -20], [-40, -20], [40, 60]] },
  { at: 0.5, sizes: [80, 110, 80, 60, 80], positions: [[-50, -70], [40, -30], [10, 0], [20, 10], [30, 70]] },
  { at: 0.75, sizes: [90, 90, 100, 90, 70], positions: [[-50, -40], [50, -30], [20, 0], [-10, 10], [40, 60]] },
  { at: 1, sizes: [130, 80, 90, 110, 90], positions: [[-80, -80], [60, -30], [10, 10], [-30, -10], [50, 50]] },
];

export const LAYER_COUNT = 5;
/** Canvas pixels per CSS pixel: the layers are soft enough to be stretched fourfold unseen. */
const CANVAS_SCALE = 1 / 4;
// Every frame repaints the whole window in the web view: the blobs move a few pixels a second and
// are soft-edged, so eight steps a second read as motion at a fraction of the cost.
const FRAMES_PER_SECOND = 8;
// Seen through a card of 92 % opacity, a step of the motion changes a pixel by a level or two.
const VEILED_FRAMES_PER_SECOND = 2;
const LIVE_CLASS = 'vk-body-backdrop-live';
const COVERED_CLASS = 'vk-body-backdrop-covered';
const VEILED_CLASS = 'vk-body-backdrop-veiled';
const QUICK_LOOP_CLASS = 'vk-body-backdrop-quick';
const holds = new WeakMap<Document, Map<string, number>>();

/** Splits a CSS value at its top-level commas (commas inside parentheses stay). */
function splitTopLevel(value: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let start = 0;
  for (let index = 0; index < value.length; index += 1) {
    const char = value[index];
    if (char === '(') depth += 1;
    else if (char === ')') depth = Math.max(0, depth - 1);
    else if (char === ',' && depth === 0) {
      parts.push(value.slice(start, index).trim());
      start = index + 1;
    }
  }
  parts.push(value.slice(start).trim());
  return parts.filter((part) => part !== '');
}

/** The layers of a `--theme-body-bg-image` value; anything but closest-side radial layers is skipped. */
export function parseBackdropLayers(image: string): BackdropLayer[] {
  const layers: BackdropLayer[] = [];
  for (const part of splitTopLevel(image)) {
    const match = /^radial-gradient\((.*)\)$/s.exec(part);
    if (!match) continue;
    const [shape, inner, outer] = splitTopLevel(match[1]!);
    if (shape !== 'closest-side' || !inner || !outer) continue;
    layers.push({ inner, outer });
  }
  return layers;
}

/** Where each layer stands at a point of the loop (0 ≤ progress < 1), moving linearly between moments. */
export function placementsAt(progress: number): LayerPlacement[] {
  const loop = ((progress % 1) + 1) % 1;
  const next = LOGIN_BG_MOVEMENT.findIndex((moment) => moment.at > loop);
  const to = LOGIN_BG_MOVEMENT[next]!;
  const from = LOGIN_BG_MOVEMENT[next - 1]!;
  const share = (loop - from.at) / (to.at - from.at);
  const between = (a: number, b: number) => a + (b - a) * share;
  return from.sizes.map((size, layer) => ({
    size: between(size, to.sizes[layer]!),
    x: between(from.positions[layer]![0], to.positions[layer]![0]),
    y: between(from.positions[layer]![1], to.positions[layer]![1]),
  }));
}

function drawLayers(context: CanvasRenderingContext2D, layers: BackdropLayer[], progress: number, vmax: number): void {
  const { width, height } = context.canvas;
  context.clearRect(0, 0, width, height);
  const placements = placementsAt(progress);
  // The first listed layer lies on top, as with background images.
  for (let layer = Math.min(layers.length, placements.length) - 1; layer >= 0; layer -= 1) {
    const { size, x, y } = placements[layer]!;
    const side = size * vmax;
    const centreX = x * vmax + side / 2;
    const centreY = y * vmax + side / 2;
    const gradient = context.createRadialGradient(centreX, centreY, 0, centreX, centreY, side / 2);
    gradient.addColorStop(0, layers[layer]!.inner);
    gradient.addColorStop(1, layers[layer]!.outer);
    context.fillStyle = gradient;
    context.fillRect(x * vmax, y * vmax, side, side);
  }
}

/**
 * Starts the moving background of this page. The body keeps its static layers until the canvas
 * draws its first frame. Answers a stop function.
 */
export function startBodyBackdrop(doc: Document = document): () => void {
  const view = doc.defaultView;
  const canvas = doc.createElement('canvas');
  const context = canvas.getContext('2d');
  if (!view || !context) return () => {};
  canvas.className = 'vk-body-backdrop';
  canvas.setAttribute('aria-hidden', 'true');
  doc.body.prepend(canvas);

  const root = doc.documentElement;
  let layers: BackdropLayer[] | null = null;
  // Read at the next frame drawn, not when the palette changes: a change lands in the middle of a
  // view's mount, and a style read there would compute the whole page's styles before the mount
  // is done.
  const currentLayers = () => (layers ??= parseBackdropLayers(view.getComputedStyle(root).getPropertyValue('--theme-body-bg-image')));
  let timer: number | undefined;
  const resume = () => {
    if (doc.visibilityState !== 'hidden' && !root.classList.contains(COVERED_CLASS)) {
      timer ??= view.setTimeout(draw, 0);
      return;
    }
    view.clearTimeout(timer);
    timer = undefined;
  };
  // Palettes are applied as styles and data attributes of the root element; covering views
  // mark it with a class.
  const paletteWatch = new view.MutationObserver((changes) => {
    if (changes.some((change) => change.attributeName !== 'class')) layers = null;
    resume();
  });
  paletteWatch.observe(root, { attributes: true, attributeFilter: ['style', 'class', 'data-ui-theme-resolved'] });

  // A timer rather than animation frames: every frame the page asks for costs the web view a
  // rendering pass, also the frames in which nothing is drawn.
  const draw = () => {
    const framesPerSecond = root.classList.contains(VEILED_CLASS) ? VEILED_FRAMES_PER_SECOND : FRAMES_PER_SECOND;
    timer = view.setTimeout(draw, 1000 / framesPerSecond);
    const loopMs = root.classList.contains(QUICK_LOOP_CLASS) ? QUICK_LOOP_DURATION_MS : LOOP_DURATION_MS;
    const width = Math.max(1, Math.ceil(view.innerWidth * CANVAS_SCALE));
    const height = Math.max(1, Math.ceil(view.innerHeight * CANVAS_SCALE));
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
    const vmax = (Math.max(view.innerWidth, view.innerHeight) / 100) * CANVAS_SCALE;
    drawLayers(context, currentLayers(), (view.performance.now() % loopMs) / loopMs, vmax);
    // Setting the class, even to what it is, is an attribute change the palette watch would see.
    if (!root.classList.contains(LIVE_CLASS)) root.classList.add(LIVE_CLASS);
  };
  doc.addEventListener('visibilitychange', resume);
  resume();

  return () => {
    view.clearTimeout(timer);
    doc.removeEventListener('visibilitychange', resume);
    paletteWatch.disconnect();
    root.classList.remove(LIVE_CLASS);
    canvas.remove();
  };
}

/** Marks the root element with a class as long as one holder at least keeps it. Answers the release. */
function holdRootClass(doc: Document, className: string): () => void {
  const root = doc.documentElement;
  const counts = holds.get(doc) ?? new Map<string, number>();
  holds.set(doc, counts);
  counts.set(className, (counts.get(className) ?? 0) + 1);
  root.classList.add(className);
  let released = false;
  return () => {
    if (released) return;
    released = true;
    const left = (counts.get(className) ?? 1) - 1;
    counts.set(className, left);
    if (left === 0) root.classList.remove(className);
  };
}

/**
 * Tells the backdrop that a view now covers the whole window with an opaque background, so that
 * nothing of it shows: it stops drawing until every cover is taken away. Answers the uncover
 * function.
 */
export function coverBodyBackdrop(doc: Document = document): () => void {
  return holdRootClass(doc, COVERED_CLASS);
}

/**
 * Tells the backdrop that a nearly opaque card lies over the whole window: the motion shows only
 * faintly through it, so it draws fewer frames. Answers the release.
 */
export function veilBodyBackdrop(doc: Document = document): () => void {
  return holdRootClass(doc, VEILED_CLASS);
}

/** Runs the loop in its quicker time, as the register and forgot-password views do. Answers the release. */
export function quickenBodyBackdrop(doc: Document = document): () => void {
  return holdRootClass(doc, QUICK_LOOP_CLASS);
}
