#!/usr/bin/env python3
"""Independent check of the golden pictures in tests/data/imaging/.

Recomputes every golden picture from input.ppm with a separate, slow, plain-Python implementation
of the stage formulas (single-precision steps through struct, extended precision through exact
fractions rounded to a 64-bit significand) and compares byte for byte. CTest runs it as
pixmora_imaging_goldens_check; after regenerating the goldens (PIXMORA_UPDATE_GOLDEN=1) run it
with python3 tests/imaging/check_goldens.py
"""
import os
import struct
import sys
from fractions import Fraction

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'data', 'imaging')


def read_ppm(name):
    with open(os.path.join(DATA, name + '.ppm'), 'rb') as f:
        data = f.read()
    parts = data.split(b'\n', 3)
    w, h = map(int, parts[1].split())
    px = parts[3]
    # picture as rows of [B, G, R] lists
    return [[[px[3 * (y * w + x) + 2], px[3 * (y * w + x) + 1], px[3 * (y * w + x)]]
             for x in range(w)] for y in range(h)]


def single(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


def copy(p):
    return [[list(c) for c in row] for row in p]


def nearest(d, s, n):
    return ((2 * d + 1) * s) // (2 * n)


# ---- stages ----

def zoom(p, z):
    h, w = len(p), len(p[0])
    z = min(max(single(z), 1.0), 3.0)
    cw = min(max(round(w / z), 1), w)
    ch = min(max(round(h / z), 1), h)
    left = min(max(round(w / 2 - cw / 2), 0), w - cw)
    top = min(max(round(h / 2 - ch / 2), 0), h - ch)
    return [[list(p[top + nearest(y, ch, h)][left + nearest(x, cw, w)]) for x in range(w)]
            for y in range(h)]


def sharpen(p):
    h, w = len(p), len(p[0])
    if w < 3 or h < 3:
        return p
    wn = round(single((single(2.0) - 1) / 5) * 65536)
    wc = round(2.0 * 65536)
    out = copy(p)
    for y in range(1, h - 1):
        for x in range(1, w - 1):
            for c in range(3):
                cc = p[y][x][c]
                s = cc + p[y][x - 1][c] + p[y][x + 1][c] + p[y - 1][x][c] + p[y + 1][x][c]
                out[y][x][c] = clamp(((cc * wc + 32767) >> 16) - ((s * wn + 32767) >> 16))
    return out


def ext(v):
    """Rounds a Fraction to the x87 extended format (64-bit significand), ties to even."""
    if v == 0:
        return v
    sign = -1 if v < 0 else 1
    a = abs(v)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    while Fraction(2) ** e > a:
        e -= 1
    while Fraction(2) ** (e + 1) <= a:
        e += 1
    scale = Fraction(2) ** (63 - e)
    m = a * scale
    q, r = divmod(m.numerator, m.denominator)
    if 2 * r > m.denominator or (2 * r == m.denominator and q % 2 == 1):
        q += 1
    return sign * Fraction(q) / scale


def round_even(v):
    f = v.numerator // v.denominator
    r = v - f
    if r > Fraction(1, 2) or (r == Fraction(1, 2) and f % 2 == 1):
        f += 1
    return f


def gray(p):
    c1, c2, c3 = ext(Fraction(299, 1000)), ext(Fraction(587, 1000)), ext(Fraction(114, 1000))
    out = copy(p)
    for row in out:
        for px in row:
            b, g, r = px
            v = ext(ext(ext(c1 * r) + ext(c2 * g)) + ext(c3 * b))
            px[0] = px[1] = px[2] = round_even(v)
    return out


def levels_lut(brightness, contrast):
    b, c = single(brightness / 100), single(contrast / 100)
    lo, mid, hi, olo, ohi = single(0), single(127 / 255), single(1.0), single(0), single(1.0)
    t = []
    for i in range(256):
        x = single(i / 255)
        if x < lo:
            o = 0.0
        elif x > hi:
            o = 1.0
        else:
            u = single((x - lo) / 2 / (mid - lo)) if x < mid else single((x - mid) / 2 / (hi - mid) + 0.5)
            v = single(u)  # Power(u, 1)
            o = single((v - 0.5) * (1 + c) + 0.5)
            o = single(o + b)
            o = olo if o < olo else ohi if o > ohi else o
        t.append(clamp(round(o * 255)))
    return t


def channel_lut(a):
    return [clamp(round((i * a) / 128)) for i in range(256)]


def rgb_to_hsl(r, g, b):
    mx, mn = max(r, g, b), min(r, g, b)
    l = (mx + mn) // 2
    if mx == mn:
        return 0, 0, l
    d = (mx - mn) * 255
    s = d // (mx + mn) if l <= 127 else d // (510 - mx - mn)
    rng = mx - mn
    if r == mx:
        t = g - b
    elif g == mx:
        t = 2 * rng + b - r
    else:
        t = 4 * rng + r - g
    if t < 0:
        t += 6 * rng
    return (t * 256) // (6 * rng), s, l


def hsl_to_rgb(h, s, l):
    v = (l * (256 + s)) >> 8 if l <= 127 else l + s - ((l * s * 0x8081) >> 23)
    if v <= 0:
        return 0, 0, 0
    m = 2 * l - v
    h6 = h * 6
    vsf = ((v - m) * (h6 & 255) + 128) >> 8
    m1, m2 = m + vsf, v - vsf
    return [(v, m1, m), (m2, v, m), (m, v, m1), (m, m2, v), (m1, m, v), (v, m, m2)][h6 >> 8]


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def colour(p, cs, requests=(False, False, False)):
    br, co, rd, gr, bl, hue, sat, lum = cs
    dob = requests[0] or br != 0 or co != 0
    dorgb = requests[1] or rd != 128 or gr != 128 or bl != 128
    dohsl = requests[2] or hue != 0 or sat != 0 or lum != 0
    out = copy(p)
    for row in out:
        for px in row:
            b, g, r = px
            if dob:
                t = levels_lut(br, co)
                r, g, b = t[r], t[g], t[b]
            if dorgb:
                r, g, b = channel_lut(rd)[r], channel_lut(gr)[g], channel_lut(bl)[b]
            if dohsl:
                h, s, l = rgb_to_hsl(r, g, b)
                h = (h + hue) & 255
                s = clamp(s + sat) if sat > 0 else clamp(s + trunc_div(s * sat, 255))
                l = clamp(l + lum)
                r, g, b = hsl_to_rgb(h, s, l)
            px[:] = [b, g, r]
    return out


def mirror(p):
    w = len(p[0])
    if w == 1:
        return p
    return [[list(row[(w - 1) - nearest(x, w - 1, w)]) for x in range(w)] for row in p]


class Motion:
    def __init__(self, sens, tol):
        self.sens, self.tol, self.prev = sens, tol, None

    def feed(self, p, paint):
        h, w = len(p), len(p[0])
        prev = self.prev or [[[0, 0, 0]] * w for _ in range(h)]
        mask = [[max(abs(a - b) for a, b in zip(p[y][x], prev[y][x])) for x in range(w)] for y in range(h)]
        self.prev = copy(p)
        if paint:
            p = copy(p)
            for y in range(h):
                for x in range(w):
                    m = mask[y][x]
                    if m > self.sens:
                        p[y][x] = [0, 0, min(p[y][x][2] + m, 255)]
        return p


def moved(p):
    q = copy(p)
    for y in range(4, min(14, len(q))):
        for x in range(3, min(20, len(q[0]))):
            q[y][x] = [240, 230, 20]
    return q


def main():
    base = read_ppm('input')
    neutral = (0, 0, 128, 128, 128, 0, 0, 0)
    cases = {
        'stage_zoom': colour(zoom(base, 2.0), neutral),
        'stage_sharpen': sharpen(base),
        'stage_gray': gray(base),
        'stage_levels': colour(base, (-20, 60, 128, 128, 128, 0, 0, 0)),
        'stage_balance': colour(base, (0, 0, 200, 128, 40, 0, 0, 0)),
        'stage_hsl': colour(base, (0, 0, 128, 128, 128, 64, -60, 15)),
        'stage_mirror': mirror(base),
    }
    allon = (12, 25, 150, 120, 100, 20, 30, -10)
    md = Motion(24, 10)

    def frame(p, first, grayscale):
        p = sharpen(zoom(p, 1.3))
        p = md.feed(p, not first)
        if grayscale:
            p = gray(p)
        return mirror(colour(p, allon))

    cases['pipeline_all_frame1'] = frame(base, True, False)
    cases['pipeline_all_frame2'] = frame(moved(base), False, False)
    cases['pipeline_all_gray'] = frame(moved(base), False, True)
    bad = 0
    for name, expected in cases.items():
        actual = read_ppm(name)
        diffs = sum(1 for y in range(len(expected)) for x in range(len(expected[0]))
                    if list(expected[y][x]) != list(actual[y][x]))
        print(f'{name}: {"ok" if diffs == 0 else f"{diffs} pixels differ"}')
        bad += diffs != 0
    print(f'{len(cases) - bad} passed, {bad} failed')
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
