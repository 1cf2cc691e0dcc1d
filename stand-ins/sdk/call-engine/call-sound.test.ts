import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { CallSound, VOLUME_INTERVAL_MS, type UserVolume } from './call-sound.js';
import type { CallMediaPort } from './media.js';

/** Streams are plain records; a stream measures only once it has `sound`, at its `level`. */
type FakeStream = { sound: boolean; level: number };

function fakeMedia() {
  const playing = new Set<FakeStream>();
  let meters = 0;
  const media = {
    play(stream: MediaStream) {
      playing.add(stream as unknown as FakeStream);
      return () => void playing.delete(stream as unknown as FakeStream);
    },
    meter(stream: MediaStream) {
      const fake = stream as unknown as FakeStream;
      if (!fake.sound) return null;
      meters += 1;
      return { level: () => fake.level, stop: () => void (meters -= 1) };
    },
  } as unknown as CallMediaPort;
  return { media, playing, meters: () => meters };
}

const stream = (level: number, sound = true) => ({ sound, level }) as FakeStream;
const asStream = (fake: FakeStream) => fake as unknown as MediaStream;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it('plays members but not the microphone, measures a stream once its sound arrives, and reports who speaks as it changes', () => {
  const { media, playing, meters } = fakeMedia();
  const reports: UserVolume[][] = [];
  const sound = new CallSound(media, (volumes) => void reports.push(volumes));
  const mic = stream(0.5);
  const bob = stream(0.2, false);
  sound.setLocal('me', asStream(mic));
  sound.addMember('bob', asStream(bob));
  expect([...playing]).toEqual([bob]);

  vi.advanceTimersByTime(VOLUME_INTERVAL_MS);
  expect(reports).toEqual([[{ userId: 'me', volume: 50 }]]);
  bob.sound = true;
  sound.addMember('bob', asStream(bob));
  vi.advanceTimersByTime(VOLUME_INTERVAL_MS);
  expect(reports.at(-1)).toEqual([
    { userId: 'me', volume: 50 },
    { userId: 'bob', volume: 20 },
  ]);
  mic.level = 0.6;
  vi.advanceTimersByTime(VOLUME_INTERVAL_MS * 3);
  expect(reports).toHaveLength(2);

  // A speaker who leaves is reported silent at once.
  sound.removeMember('bob');
  expect(reports.at(-1)).toEqual([
    { userId: 'bob', volume: 0 },
    { userId: 'me', volume: 60 },
  ]);
  expect(playing.size).toBe(0);

  sound.stop();
  expect(meters()).toBe(0);
  expect(vi.getTimerCount()).toBe(0);
});
