#!/usr/bin/env python3
"""Draws channels of a `kordavex3 --headless --dump-ecg` CSV file into a greyscale PNG.

Usage: plot-ecg.py DUMP.csv OUT.png [FROM_MS [TO_MS]] [--channels II,A,RV]

Channel names: III, II, I (surface leads), A (atrial tip), RV (RV tip), LV (LV tip), or a CSV
column such as c5. Each channel gets its own strip scaled to its largest value; ticks mark
seconds. Only the standard library (zlib) is used.
"""
import argparse
import csv
import struct
import zlib

NAMES = {"III": "c10", "II": "c11", "I": "c12", "A": "c2", "RV": "c4", "LV": "c6"}
STRIP = 150


def png(width, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("dump")
    p.add_argument("out")
    p.add_argument("start", nargs="?", type=int, default=0)
    p.add_argument("end", nargs="?", type=int, default=10**12)
    p.add_argument("--channels", default="II,A,RV")
    p.add_argument("--width", type=int, default=2000)
    a = p.parse_args()
    with open(a.dump, newline="") as f:
        reader = csv.reader(f)
        head = next(reader)
        col = {n: i for i, n in enumerate(head)}
        rows = [r for r in reader if a.start <= int(r[0]) <= a.end]
    if not rows:
        raise SystemExit("no samples in the chosen time range")
    chans = [NAMES.get(c, c) for c in a.channels.split(",")]
    width = min(a.width, len(rows))
    step = len(rows) / width
    img = [[255] * width for _ in range(STRIP * len(chans))]
    for k, c in enumerate(chans):
        if c not in col:
            raise SystemExit(f"no column {c}")
        vals = [float(r[col[c]]) for r in rows]
        peak = max(1e-12, max(abs(v) for v in vals))
        top, mid = STRIP * k, STRIP * k + STRIP // 2
        y = lambda v: int(mid - v / peak * (STRIP // 2 - 5))
        prev = None
        for x in range(width):
            img[mid][x] = 200
            seg = vals[int(x * step):max(int((x + 1) * step), int(x * step) + 1)]
            y0, y1 = y(max(seg)), y(min(seg))
            if prev is not None:
                y0, y1 = min(y0, prev), max(y1, prev)
            for yy in range(max(top, y0), min(top + STRIP - 1, y1) + 1):
                img[yy][x] = 0
            prev = y(seg[-1])
            if int(rows[int(x * step)][0]) % 1000 < step:
                for yy in range(top, top + 10):
                    img[yy][x] = 120
    with open(a.out, "wb") as f:
        f.write(png(width, img))


if __name__ == "__main__":
    main()
