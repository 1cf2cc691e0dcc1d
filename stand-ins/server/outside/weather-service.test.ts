import { describe, expect, it } from 'vitest';
import { answerWeatherService } from './weather-service.js';

const icon = (code: string) => {
  const reply = answerWeatherService('GET', new URL(`http://stand-in/widget2/assets/img/chameleon/56/${code}.svg`), () => 'token');
  if (reply?.kind !== 'bytes') throw new Error('no icon');
  return { type: reply.contentType, svg: new TextDecoder().decode(reply.bytes) };
};

describe('the weather widget stand-in', () => {
  it.each(['0', '4', '9', '10', '99'])('draws condition %s as a picture, never as its code', (code) => {
    const { type, svg } = icon(code);
    expect(type).toBe('image/svg+xml');
    expect(svg).toMatch(/^<svg [^>]*viewBox="0 0 56 56">.+<\/svg>$/);
    expect(svg).not.toContain('<text');
  });

  it('draws sun, cloud and rain apart', () => {
    expect(new Set([icon('0').svg, icon('4').svg, icon('10').svg]).size).toBe(3);
  });
});
