/** A count from outside as a whole number: anything but a positive finite number counts 0. */
export function wholeCountOf(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? Math.floor(value) : 0;
}
