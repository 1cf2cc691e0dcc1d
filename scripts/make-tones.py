#!/usr/bin/env python3
"""Writes the program's own notification tones into web/public/audio.

Message tones are short chimes, call tones two-second ring phrases that loop cleanly; all are
synthesised here from sine partials with soft envelopes. The MP3 files need `lame` (Debian
package "lame"); run this script again after changing a tone.
"""
import math
import os
import struct
import subprocess
import tempfile
import wave

RATE = 44100
OUT = os.path.join(os.path.dirname(__file__), '..', 'web', 'public', 'audio')

# Per tone: notes as (start seconds, frequency Hz, length seconds), and the partials' weights.
MESSAGE_TONES = {
    1: ([(0.0, 880.0, 0.25), (0.09, 1318.5, 0.35)], [1.0, 0.3]),
    2: ([(0.0, 659.3, 0.3)], [1.0, 0.5, 0.2]),
    3: ([(0.0, 1046.5, 0.18), (0.12, 1046.5, 0.25)], [1.0, 0.2]),
    4: ([(0.0, 523.3, 0.22), (0.08, 784.0, 0.22), (0.16, 1046.5, 0.35)], [1.0, 0.25]),
    5: ([(0.0, 1568.0, 0.4)], [1.0, 0.1, 0.05]),
    6: ([(0.0, 987.8, 0.2), (0.1, 740.0, 0.3)], [1.0, 0.3]),
    7: ([(0.0, 587.3, 0.15), (0.1, 880.0, 0.15), (0.2, 1174.7, 0.3)], [1.0, 0.2]),
    8: ([(0.0, 1174.7, 0.22), (0.1, 1568.0, 0.4)], [1.0, 0.25, 0.08]),
}

CALL_TONES = {
    n: ([(start + base, freq * (1 + 0.06 * n), 0.18) for base in (0.0, 0.45) for start, freq in ((0.0, 440.0), (0.2, 554.4))], [1.0, 0.35, 0.1])
    for n in range(1, 9)
}


def render(notes, partials, length):
    samples = [0.0] * int(RATE * length)
    for start, freq, dur in notes:
        first = int(start * RATE)
        count = int(dur * RATE)
        for i in range(count):
            t = i / RATE
            envelope = min(1.0, t / 0.008) * math.exp(-4.5 * t / dur)
            value = sum(weight * math.sin(2 * math.pi * freq * (k + 1) * t) for k, weight in enumerate(partials))
            if first + i < len(samples):
                samples[first + i] += envelope * value
    peak = max(abs(s) for s in samples) or 1.0
    return [s / peak * 0.6 for s in samples]


def write_wav(path, samples):
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b''.join(struct.pack('<h', int(s * 32767)) for s in samples))


def write_mp3(path, samples):
    with tempfile.NamedTemporaryFile(suffix='.wav') as temporary:
        write_wav(temporary.name, samples)
        subprocess.run(['lame', '--quiet', '-b', '64', '-m', 'm', temporary.name, path], check=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    mp3_messages = {2, 3}
    for n, (notes, partials) in MESSAGE_TONES.items():
        samples = render(notes, partials, max(start + dur for start, _, dur in notes) + 0.05)
        name = f'msg_sound_{n}.{"mp3" if n in mp3_messages else "wav"}'
        (write_mp3 if n in mp3_messages else write_wav)(os.path.join(OUT, name), samples)
    for n, (notes, partials) in CALL_TONES.items():
        write_mp3(os.path.join(OUT, f'call_sound_{n}.mp3'), render(notes, partials, 2.0))


if __name__ == '__main__':
    main()
