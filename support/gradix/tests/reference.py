#!/usr/bin/env python3
"""Reference values for gradix_test, computed apart from the library's code.

The curve is worked out in single precision by rounding every intermediate result to a 32-bit
float (Python's own arithmetic is double precision; rounding after each operation gives the
single-precision result). The same cases are also computed in double precision: a case whose
entries differ between the two would sit on a truncation edge and is not used in the test.

Run: python3 reference.py   (prints the C++ tables used by gradix_test.cpp)
"""
import math
import struct


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def curve(n_ref, n_meas, dmax, default, single=True):
    r = f32 if single else (lambda v: v)
    ref = [r(v) for v in n_ref]
    meas = [r(v) for v in n_meas]
    dmax = r(dmax)
    mid = [r(ref[k] + r(r(meas[k] - ref[k]) * 0.5)) for k in range(7)]
    for k in range(1, 7):
        if not mid[k] > mid[k - 1]:
            mid[k] = r(mid[k - 1] + r(0.01))
    xs = [0.0] + mid[1:]
    ys = [0.0] + ref[1:]

    def lag(i, d):
        x0, x1, x2 = xs[i], xs[i + 1], xs[i + 2]
        y0, y1, y2 = ys[i], ys[i + 1], ys[i + 2]
        t0 = r(r(r(d - x1) * r(d - x2)) / r(r(x0 - x1) * r(x0 - x2)))
        t1 = r(r(r(d - x0) * r(d - x2)) / r(r(x1 - x0) * r(x1 - x2)))
        t2 = r(r(r(d - x0) * r(d - x1)) / r(r(x2 - x0) * r(x2 - x1)))
        return r(r(r(y0 * t0) + r(y1 * t1)) + r(y2 * t2))

    c = r(ref[6] / 255.0)
    bias = r(c / 100.0)
    a = b = 0
    s = 1
    last = 0.0
    out = [0] * 256
    for x in range(256):
        d = r(r(x * dmax) / 255.0)
        if d >= mid[6]:
            out[x] = 255
            continue
        if s < 6 and d >= mid[s] and last < mid[s]:
            s += 1
            a = b
            if s != 6:
                b += 1
        la, lb = lag(a, d), lag(b, d)
        a1, a2 = xs[a + 1], xs[a + 2]
        y = r(r(r(r(a2 - d) * la) + r(r(d - a1) * lb)) / r(a2 - a1))
        wf = r(r(y + bias) / c)
        if wf >= 255:
            out[x] = 255
            continue
        if not wf >= 0:
            CLAMPED.append(x)
        w = 0 if not wf >= 0 else int(wf)
        f = r(y - r(c * w))
        vf = r(r(r(bias + r(default[w + 1] * f)) + r(default[w] * r(c - f))) / c)
        if vf >= 255:
            out[x] = 255
            continue
        v = 0 if not vf >= 0 else int(vf)
        if (255 - x) * 14 < 255 - v:
            v = 255 - (255 - x) * 14
        out[x] = v
        last = d
    for x in range(1, 256):
        t = out[x] - out[x - 1]
        if t < 0:
            out[x] = out[x - 1]
        elif t > 14:
            out[x] = out[x - 1] + 14
    return out


CLAMPED = []
IDENTITY = list(range(256))
BOWED = [k * (510 - k) // 255 for k in range(256)]

CASES = [
    ("identity", [0.1, 0.3, 0.5, 0.7, 0.9, 1.1, 1.4], [0.1, 0.3, 0.5, 0.7, 0.9, 1.1, 1.4],
     1.4, IDENTITY),
    ("darker", [0.08, 0.25, 0.45, 0.7, 0.95, 1.2, 1.5], [0.12, 0.38, 0.61, 0.83, 1.02, 1.2, 1.45],
     1.5, BOWED),
    ("falling", [0.1, 0.3, 0.5, 0.7, 0.9, 1.1, 1.4], [0.2, 0.2, 0.15, 0.6, 0.6, 1.0, 1.3],
     1.4, IDENTITY),
    ("steep", [0.05, 0.1, 0.2, 0.4, 0.8, 1.2, 1.6], [0.6, 0.65, 0.7, 0.75, 0.8, 1.9, 2.0],
     1.6, IDENTITY),
    # The quadratic through the first nodes dips below zero: the table index is clamped.
    ("irregular", [0.02, 0.05, 0.5, 0.7, 0.9, 1.1, 1.4], [0.02, 0.95, 0.7, 0.9, 1.1, 1.3, 1.5],
     1.4, BOWED),
]


def pack_group(p, curve_index, group):
    h = 1 if any(p[k + 1] - p[k] >= 8 for k in range(7)) else 0
    q = [v >> h for v in p]
    base = p[2]
    if h:
        odd = sum(1 for v in p[:7] if v % 2)
        bit = 1 if odd >= 4 and group != 0 and (curve_index != 7 or p[2] < 58) else 0
        base = (base & 0xFE) | bit
    w = (h << 31) | (base << 23)
    w |= ((q[6] - q[2]) % 32) << 18
    w |= ((q[7] - q[6]) % 8) << 15
    w |= ((q[5] - q[6]) % 8) << 12
    w |= ((q[4] - q[3]) % 8) << 9
    w |= ((q[3] - q[2]) % 8) << 6
    w |= ((q[1] - q[2]) % 8) << 3
    w |= (q[0] - q[1]) % 8
    return w


def main():
    for name, ref, meas, dmax, default in CASES:
        del CLAMPED[:]
        single = curve(ref, meas, dmax, default)
        clamped = list(CLAMPED)
        double = curve(ref, meas, dmax, default, single=False)
        edge = [x for x in range(256) if single[x] != double[x]]
        print("// %s%s%s" % (name, "  (single and double differ at %s)" % edge if edge else "",
                             "  (index clamped at levels %s)" % clamped if clamped else ""))
        for row in range(0, 256, 16):
            print("    " + ", ".join("%3d" % v for v in single[row:row + 16]) + ",")
    # Packed words of chosen groups.
    ramp = [min(255, (k * 3) // 2) for k in range(256)]
    for name, src in (("identity", IDENTITY), ("ramp", ramp)):
        for g in (0, 1, 5, 31):
            print("%s group %d: 0x%08X" % (name, g, pack_group(src[8 * g:8 * g + 8], 0, g)))
    # A halved group with many odd entries, in a later group of curves 0 and 7.
    odd_group = [51, 61, 63, 73, 75, 77, 87, 89]
    print("odd group curve 0: 0x%08X" % pack_group(odd_group, 0, 3))
    print("odd group curve 7: 0x%08X" % pack_group(odd_group, 7, 3))
    low_group = [31, 41, 43, 53, 55, 57, 67, 69]
    print("low group curve 7: 0x%08X" % pack_group(low_group, 7, 3))


if __name__ == "__main__":
    main()
