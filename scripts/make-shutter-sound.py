#!/usr/bin/env python3
"""Writes resources/snapshot2.wav: a camera-shutter sound made from two short filtered noise
bursts (the blades opening, then closing). Deterministic, so the file can be made again."""
import math
import random
import struct
import wave
from pathlib import Path

RATE = 22050
rng = random.Random(1686)


def burst(length_s, decay_s, gain, cutoff):
    n = int(RATE * length_s)
    out, low = [], 0.0
    for i in range(n):
        low += cutoff * (rng.uniform(-1, 1) - low)  # one-pole low-pass softens the hiss
        t = i / RATE
        body = 0.35 * math.sin(2 * math.pi * 1800 * t)  # a little metallic ring
        out.append(gain * math.exp(-t / decay_s) * (low + body * low))
    return out


samples = burst(0.045, 0.008, 0.9, 0.6) + [0.0] * int(RATE * 0.05) + burst(0.07, 0.012, 0.7, 0.45)
samples += [0.0] * int(RATE * 0.02)
path = Path(__file__).resolve().parent.parent / "resources" / "snapshot2.wav"
with wave.open(str(path), "wb") as w:
    w.setnchannels(1)
    w.setsampwidth(2)
    w.setframerate(RATE)
    w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, s)) * 32000)) for s in samples))
print(f"wrote {path} ({len(samples)} samples)")
