#!/usr/bin/env node
// Draws the default emoji set: 92 small 72 x 72 faces of our own, with their index.json.
// Usage: node scripts/draw-default-emoji.mjs [output folder]
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

const SIZE = 72;
const out = process.argv[2] ?? join(import.meta.dirname, '..', 'web', 'public', 'emoji_default', '72-72');

/** The set's names in grid order: 001..092 with 0061 after 006 and no 062. */
function names() {
  const list = [];
  for (let n = 1; n <= 92; n += 1) {
    if (n === 62) continue;
    list.push(String(n).padStart(3, '0'));
    if (n === 6) list.push('0061');
  }
  return list;
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

function encodePng(rgba) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(SIZE, 0);
  header.writeUInt32BE(SIZE, 4);
  header[8] = 8;
  header[9] = 6;
  const rows = Buffer.alloc((SIZE * 4 + 1) * SIZE);
  for (let y = 0; y < SIZE; y += 1) rgba.copy(rows, y * (SIZE * 4 + 1) + 1, y * SIZE * 4, (y + 1) * SIZE * 4);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

/** A canvas sampled 4 x 4 per pixel, so edges come out smooth. */
class Canvas {
  constructor() {
    this.pixels = Buffer.alloc(SIZE * SIZE * 4);
  }
  fill(inside, [r, g, b, a = 255]) {
    for (let y = 0; y < SIZE; y += 1) {
      for (let x = 0; x < SIZE; x += 1) {
        let hits = 0;
        for (let sy = 0; sy < 4; sy += 1) for (let sx = 0; sx < 4; sx += 1) if (inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4)) hits += 1;
        if (hits === 0) continue;
        const alpha = (hits / 16) * (a / 255);
        const i = (y * SIZE + x) * 4;
        const base = this.pixels[i + 3] / 255;
        const outA = alpha + base * (1 - alpha);
        for (const [k, v] of [[0, r], [1, g], [2, b]]) this.pixels[i + k] = Math.round((v * alpha + this.pixels[i + k] * base * (1 - alpha)) / outA);
        this.pixels[i + 3] = Math.round(outA * 255);
      }
    }
  }
}

const disc = (cx, cy, r) => (x, y) => (x - cx) ** 2 + (y - cy) ** 2 <= r * r;
const ring = (cx, cy, r, w, from, to) => (x, y) => {
  const d = Math.hypot(x - cx, y - cy);
  const angle = Math.atan2(y - cy, x - cx);
  return Math.abs(d - r) <= w / 2 && angle >= from && angle <= to;
};
const rect = (x0, y0, x1, y1) => (x, y) => x >= x0 && x <= x1 && y >= y0 && y <= y1;

const FACES = [
  [255, 205, 64],
  [255, 180, 72],
  [250, 150, 90],
  [120, 200, 250],
  [150, 220, 140],
  [230, 150, 230],
];
const INK = [70, 45, 20];

function drawFace(index) {
  const canvas = new Canvas();
  const face = FACES[index % FACES.length];
  canvas.fill(disc(36, 36, 33), [Math.round(face[0] * 0.8), Math.round(face[1] * 0.8), Math.round(face[2] * 0.8)]);
  canvas.fill(disc(36, 36, 31), face);
  const eyes = Math.floor(index / FACES.length) % 4;
  const mouth = Math.floor(index / (FACES.length * 4)) % 4;
  for (const cx of [25, 47]) {
    if (eyes === 0) canvas.fill(disc(cx, 29, 4.5), INK);
    if (eyes === 1) canvas.fill(ring(cx, 31, 5, 3, -Math.PI, 0), INK);
    if (eyes === 2) canvas.fill(rect(cx - 6, 27, cx + 6, 30), INK);
    if (eyes === 3) {
      canvas.fill(disc(cx, 29, 6.5), [255, 255, 255]);
      canvas.fill(disc(cx + 1, 30, 3.5), INK);
    }
  }
  if (mouth === 0) canvas.fill(ring(36, 40, 13, 4, 0.25, Math.PI - 0.25), INK);
  if (mouth === 1) canvas.fill(disc(36, 49, 6), INK);
  if (mouth === 2) canvas.fill(rect(26, 47, 46, 51), INK);
  if (mouth === 3) canvas.fill(ring(36, 60, 12, 4, -Math.PI + 0.5, -0.5), INK);
  if (index % 5 === 4) {
    canvas.fill(disc(19, 43, 5), [255, 120, 120, 150]);
    canvas.fill(disc(53, 43, 5), [255, 120, 120, 150]);
  }
  return encodePng(canvas.pixels);
}

mkdirSync(out, { recursive: true });
const list = names();
list.forEach((name, index) => writeFileSync(join(out, `${name}.png`), drawFace(index)));
writeFileSync(join(out, 'index.json'), `${JSON.stringify(list.map((name) => `assets/emoji_default/72-72/${name}.png`), null, 2)}\n`);
console.log(`${list.length} emoji written to ${out}`);
