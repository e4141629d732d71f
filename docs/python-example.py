#!/usr/bin/python3
"""A short tour of the Python package tessaran.

    PYTHONPATH=build/python /usr/bin/python3 docs/python-example.py [PICTURE]

PICTURE is an 8-bit grey BMP or TIFF (default: a picture drawn here). With
the package installed (cmake --install, or the python3-tessaran package)
PYTHONPATH is not needed.
"""

import sys

import numpy as np

import tessaran

if len(sys.argv) > 1:
    picture = tessaran.read_picture(sys.argv[1])
else:
    y, x = np.mgrid[0:256, 0:320]
    picture = (128 + 90 * np.sin(x / 19.0) * np.cos(y / 27.0)).astype(np.uint8)

# Encode: the maps, the figures of the file, the blocks as a structured array.
ts = tessaran.encode(picture, method="fast", progress=lambda p: print("\r%3d%%" % p, end="", file=sys.stderr))
print(file=sys.stderr)
print(ts, "%.3f bpp, %.2f dB by the file's figure" % (ts.bpp, ts.psnr))
blocks = ts.blocks
print("isometries used:", np.bincount(blocks["isometry"], minlength=8))
ts.save("example.tsi")  # the bytes tessaran-cli encode writes
assert tessaran.load("example.tsi") == ts

# "Quadtree compression" at the same rate: blocks of 32 down to 4 pixels,
# the tolerance found by bisection; its file is a .tsq.
qt = tessaran.encode(picture, method="quadtree", bpp=ts.bpp)
print(qt, "tolerance %.2f, %.2f dB" % (qt.tolerance, qt.psnr))
print("blocks by side:", {int(n): int((qt.blocks["size"] == n).sum()) for n in (32, 16, 8, 4)})
qt.save("example.tsq")
assert tessaran.load("example.tsq") == qt

# Decode, pass by pass, and measure each pass against the picture.
for n, step in enumerate(tessaran.iterate(ts, iterations=8), start=1):
    m = tessaran.metrics(picture, step)
    print("pass %d: PSNR %.2f dB, SSIM %.4f" % (n, m["psnr"], m["ssim"]))

# A small rate-distortion sweep, as tessaran-cli rd measures it.
rows = tessaran.rd([("example", picture)], codecs=["fast", "jpeg"], sweep={"jpeg": ["q20", "q60"]})
for r in rows:
    print("%-6s %-5s %6d bytes %.3f bpp %.2f dB" % (r["codec"], r["setting"], r["bytes"], r["bpp"], r["psnr"]))

# The same picture in three parts, merged: the file of the whole encoding.
parts = [tessaran.encode_part(picture, i, 3, method="fast") for i in range(3)]
merged = tessaran.merge(parts)
assert merged.to_bytes()[16:] == ts.to_bytes()[16:] and merged.to_bytes()[:12] == ts.to_bytes()[:12]
print("3 parts merged: the same maps")
