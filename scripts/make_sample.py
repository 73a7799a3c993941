#!/usr/bin/env python3
"""Writes samples/sample.y4m: a short synthetic clip (176x144, 4:2:0, 24 fps) with a
panning textured background, a moving disc, a sliding bar and flat areas, so that
the encoder meets motion, texture, edges and still regions."""
import math
import random
import sys

W, H, FRAMES = 176, 144, 48


def frame(t, rnd_tex):
    y = bytearray(W * H)
    cr = bytearray((W // 2) * (H // 2))
    cb = bytearray((W // 2) * (H // 2))
    cx = 30 + 2.5 * t
    cy = 72 + 30 * math.sin(t / 8)
    for j in range(H):
        for i in range(W):
            u = (i + 2 * t) % W
            v = j
            base = 60 + 0.4 * u + 0.3 * v + rnd_tex[(v % 32) * 32 + (u % 32)]
            if (i - cx) ** 2 + (j - cy) ** 2 < 18 ** 2:
                base = 220 - 0.5 * abs(j - cy)
            if 100 <= j < 112 and (i + 4 * t) % 64 < 32:
                base = 16
            if j < 16:
                base = 128  # a still, flat band
            y[j * W + i] = max(0, min(255, int(base)))
    for j in range(H // 2):
        for i in range(W // 2):
            inside = (2 * i - cx) ** 2 + (2 * j - cy) ** 2 < 18 ** 2
            cr[j * (W // 2) + i] = 200 if inside else 128 + int(20 * math.sin((i + t) / 10))
            cb[j * (W // 2) + i] = 70 if inside else 128 + int(20 * math.cos(j / 9))
    return bytes(y) + bytes(cr) + bytes(cb)


def main(path):
    rnd = random.Random(7)
    tex = [rnd.randint(-12, 12) for _ in range(32 * 32)]
    with open(path, "wb") as f:
        f.write(b"YUV4MPEG2 W%d H%d F24:1 Ip A1:1 C420jpeg\n" % (W, H))
        for t in range(FRAMES):
            f.write(b"FRAME\n")
            f.write(frame(t, tex))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "samples/sample.y4m")
