"""The quadtree ("Quadtree compression") in the tessaran package against
tessaran-cli: the same .tsq files, blocks, decodings, parts and merges; its
refusals; Ctrl+C and the progress callback."""

import json
import os
import re
import signal
import zlib

import numpy as np
import pytest

import tessaran
from conftest import natural_picture, read_pgm, write_pgm


def without_seconds(tsq):
    # The encoding seconds are the one field that differs between two runs;
    # the set is written again with 0 there, through the files' own code.
    return tessaran._core.quadtree_with_seconds(tsq, 0)


# Settings as encode takes them, and as tessaran-cli's options.
SETTINGS = [
    ({}, []),
    ({"tolerance": 3.5, "contrast_bits": 6, "brightness_bits": 8}, ["--tolerance", 3.5, "--contrast", 6,
                                                                    "--brightness", 8]),
    ({"tolerance": 9, "domain_step": 8, "classes": True}, ["--tolerance", 9, "--domain-step", 8, "--classes"]),
    ({"bpp": 0.9}, ["--bpp", 0.9]),
    ({"bytes": 5000}, ["--bytes", 5000]),
]


@pytest.mark.parametrize("settings, flags", SETTINGS)
def test_files_are_the_clis(tmp_path, cli, picture, settings, flags):
    write_pgm(tmp_path / "p.pgm", picture)
    out = cli("encode", tmp_path / "p.pgm", tmp_path / "cli.tsq", "--method", "quadtree", *flags, "--json").stdout
    summary = json.loads(out)
    cli_bytes = (tmp_path / "cli.tsq").read_bytes()
    qt = tessaran.encode(picture, method="quadtree", **settings)
    assert isinstance(qt, tessaran.QuadtreeSet)
    assert without_seconds(qt.to_bytes()) == without_seconds(cli_bytes)
    assert qt.tolerance == pytest.approx(summary["tolerance"], abs=1e-4)
    if "bytes" in settings:
        assert qt.nbytes <= settings["bytes"]
    # The CLI's file read and written again, through bytes and through a file;
    # load knows it by its content, whatever its name.
    (tmp_path / "cli.bin").write_bytes(cli_bytes)
    loaded = tessaran.load(tmp_path / "cli.bin")
    assert isinstance(loaded, tessaran.QuadtreeSet) and loaded.to_bytes() == cli_bytes
    assert tessaran.QuadtreeSet.from_bytes(cli_bytes).to_bytes() == cli_bytes and loaded.tolerance is None
    loaded.save(tmp_path / "again.tsq")
    assert (tmp_path / "again.tsq").read_bytes() == cli_bytes
    assert (qt.width, qt.height, qt.shape) == (268, 260, (260, 268))
    assert (qt.contrast_bits, qt.brightness_bits) == (settings.get("contrast_bits", 5), settings.get("brightness_bits", 7))
    assert qt.domain_step == settings.get("domain_step", 0)
    assert qt.nbytes == len(cli_bytes) == summary["bytes"] and qt.bpp == len(cli_bytes) * 8 / (268 * 260)
    assert qt.fixed_width_bytes == summary["fixedWidthBytes"] and qt.mse == summary["meanSquaredError"]
    assert qt.psnr == pytest.approx(10 * np.log10(255**2 / qt.mse))


def test_smallest_picture():
    # 64 x 100: the quadtree's smallest width (the CLI reads no picture under
    # 256 x 256), and a last tile row overlapping its neighbour.
    small = natural_picture(64, 100, seed=11)
    qt = tessaran.encode(small, method="quadtree", tolerance=4)
    blocks = qt.blocks
    assert blocks["tile"].max() == 2 * 4 - 1 and blocks["y"][blocks["tile"] >= 6].min() == 100 - 32
    assert tessaran.QuadtreeSet.from_bytes(qt.to_bytes()) == qt
    assert tessaran.decode(qt).shape == (100, 64)


def test_blocks_are_the_clis_listing(tmp_path, cli, picture):
    qt = tessaran.encode(picture, method="quadtree", tolerance=5)
    qt.save(tmp_path / "q.tsq")
    listing = [json.loads(line) for line in cli("info", tmp_path / "q.tsq", "--blocks", "--json").stdout.splitlines()]
    blocks = qt.blocks
    assert blocks.dtype == tessaran.QUADTREE_BLOCK_DTYPE and len(blocks) == len(listing)
    names = {"tile": "tile", "x": "x", "y": "y", "size": "size", "domain_x": "domainX", "domain_y": "domainY",
             "isometry": "isometry", "scale": "scale", "offset": "offset"}
    for field, key in names.items():
        assert blocks[field].tolist() == [row[key] for row in listing], field
    # The leaves of each tile cover it once: 9 x 9 tiles of 32 x 32.
    assert set(np.unique(blocks["size"])) <= {4, 8, 16, 32} and len(np.unique(blocks["size"])) > 1
    assert (np.bincount(blocks["tile"], weights=blocks["size"].astype(float) ** 2) == 1024).all()
    assert len(np.bincount(blocks["tile"])) == 9 * 9
    # A scale of 0 keeps no domain.
    flat = blocks[blocks["scale"] == 0]
    assert (flat["domain_x"] == 0).all() and (flat["domain_y"] == 0).all() and (flat["isometry"] == 0).all()


def test_decodings_are_the_clis(tmp_path, cli, picture):
    qt = tessaran.encode(picture, method="quadtree")
    qt.save(tmp_path / "q.tsq")
    start = natural_picture(300, 256, seed=9)
    write_pgm(tmp_path / "start.pgm", start)
    for iterations, size, scale, begin in [(20, "original", 1, None), (3, "double", 2, None), (7, "half", 0.5, start),
                                           (0, "original", 1, start)]:
        args = ["--iterations", iterations, "--size", size, "--format", "pgm"]
        if begin is not None:
            args += ["--start", tmp_path / "start.pgm"]
        cli("decode", tmp_path / "q.tsq", tmp_path / "d.pgm", *args)
        ours = tessaran.decode(qt, iterations=iterations, scale=scale, start=begin)
        assert ours.dtype == np.uint8 and np.array_equal(ours, read_pgm(tmp_path / "d.pgm")), (iterations, size)
    steps = list(tessaran.iterate(qt, iterations=4))
    assert len(steps) == 4 and np.array_equal(steps[-1], tessaran.decode(qt, iterations=4))
    # The file's figure is the decoding's after 20 passes, integer quotient.
    assert int(tessaran.metrics(picture, tessaran.decode(qt))["mse"]) == qt.mse


def test_parts_are_the_clis(tmp_path, cli, picture):
    write_pgm(tmp_path / "p.pgm", picture)
    flags = ["--method", "quadtree", "--tolerance", 5, "--domain-step", 4]
    cli("encode", tmp_path / "p.pgm", tmp_path / "whole.tsq", *flags, "--quiet")
    whole = (tmp_path / "whole.tsq").read_bytes()
    cli_parts = []
    for k in (1, 2, 3):
        cli("encode", tmp_path / "p.pgm", tmp_path / ("p%d.tsp" % k), "--part", "%d/3" % k, *flags, "--quiet")
        cli_parts.append((tmp_path / ("p%d.tsp" % k)).read_bytes())
    ours = [tessaran.encode_part(picture, i, 3, method="quadtree", tolerance=5, domain_step=4) for i in range(3)]
    for a, b in zip(ours, cli_parts):
        # All but the CPU seconds (30-33) and the check sum that covers them.
        assert a[:30] + a[34:-4] == b[:30] + b[34:-4]
    merged = tessaran.merge(reversed(ours))
    assert isinstance(merged, tessaran.QuadtreeSet) and without_seconds(merged.to_bytes()) == without_seconds(whole)
    cli("merge", tmp_path / "p2.tsp", tmp_path / "p3.tsp", tmp_path / "p1.tsp", tmp_path / "m.tsq")
    from_paths = tessaran.merge([tmp_path / "p3.tsp", tmp_path / "p1.tsp", tmp_path / "p2.tsp"])
    assert from_paths.to_bytes() == (tmp_path / "m.tsq").read_bytes()
    # Every tile row a part of its own: 260 high, 9 rows of tiles.
    assert tessaran.part_count_limit(picture, "quadtree") == 9
    single = [tessaran.encode_part(picture, i, 9, method="quadtree", tolerance=5, domain_step=4) for i in range(9)]
    assert without_seconds(tessaran.merge(single).to_bytes()) == without_seconds(whole)


def test_merge_refuses_mixed_and_bad_parts(picture):
    quad = [tessaran.encode_part(picture, i, 2, method="quadtree") for i in range(2)]
    fixed = [tessaran.encode_part(picture, i, 2, method="fast") for i in range(2)]
    other = tessaran.encode_part(picture, 1, 2, method="quadtree", tolerance=7)
    damaged = bytearray(quad[1])
    damaged[60] ^= 1
    # A leaf moved off its place, the check sum made good again: the part is
    # whole but does not hold together.
    forged = bytearray(quad[1][:-4])
    forged[38 + 4] ^= 4
    forged += zlib.crc32(bytes(forged)).to_bytes(4, "little")
    for given, message in [
        ([("q", quad[0]), ("f", fixed[1])], "f: a part of a fixed-grid encoding, not of a quadtree one"),
        ([("f", fixed[0]), ("q", quad[1])], "q: a part of a quadtree encoding, not of a fixed-grid one"),
        ([("a", quad[0]), ("b", other)], "b: other settings (268 x 260, quadtree, bits 5/7, tolerance 7"),
        ([("a", quad[0]), ("b", bytes(damaged))], "b: damaged"),
        ([("a", quad[0]), ("b", bytes(forged))], "b: the leaves of tile"),
        ([("a", quad[0])], "part 2 of 2 is missing"),
        ([("a", quad[0]), ("b", quad[1]), ("c", quad[1])], "c: part 2 of 2 is given twice (also as b)"),
    ]:
        with pytest.raises(ValueError, match="^" + re.escape(message)):
            tessaran.merge(given)


GREY = natural_picture(256, 256, seed=2)
QT = tessaran.encode(natural_picture(64, 64, seed=3), method="quadtree")


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: tessaran.encode(GREY[:63], method="quadtree"), ValueError, "64..65535 on each side, not 256 x 63"),
        (lambda: tessaran.encode(GREY, method="quadtree", tolerance=0.05), ValueError, "tolerance must lie in 0.1..64"),
        (lambda: tessaran.encode(GREY, method="quadtree", tolerance=float("nan")), ValueError, "tolerance must lie"),
        (lambda: tessaran.encode(GREY, method="quadtree", tolerance="6"), TypeError, "tolerance must be a number"),
        (lambda: tessaran.encode(GREY, method="quadtree", tolerance=6, bpp=1), ValueError, "exclude each other"),
        (lambda: tessaran.encode(GREY, method="quadtree", bytes=0), ValueError, "bytes must be 1.."),
        (lambda: tessaran.encode(GREY, method="quadtree", bpp=9), ValueError, "bpp must lie in 0.001..8"),
        (lambda: tessaran.encode(GREY, method="quadtree", bytes=10), ValueError, "no tolerance makes a file of at most 10"),
        (lambda: tessaran.encode(GREY, method="quadtree", domain_step=65), ValueError, "domain_step must be 1..64"),
        (lambda: tessaran.encode(GREY, method="quadtree", contrast_bits=4), ValueError, "contrast_bits must be 5..6"),
        (lambda: tessaran.encode(GREY, method="quadtree", seed=3), ValueError, "seed is a setting of M.C."),
        (lambda: tessaran.encode(GREY, method="quadtree", range=20), ValueError, "range is a setting of M.C."),
        (lambda: tessaran.encode(GREY, method="fast", tolerance=6), ValueError, "tolerance is a setting of the quadtree"),
        (lambda: tessaran.encode(GREY, method="fast", classes=True), ValueError, "classes is a setting of the quadtree"),
        (lambda: tessaran.encode_part(GREY, 0, 9, method="quadtree"), ValueError, "count must be 1..8"),
        (lambda: tessaran.encode_part(GREY, 0, 2, method="quadtree", bpp=1), TypeError, "bpp"),
        (lambda: tessaran.QuadtreeSet.from_bytes(b"junk"), ValueError, "not a quadtree file"),
        (lambda: tessaran.QuadtreeSet.from_bytes(QT.to_bytes()[:-3]), ValueError, "a damaged quadtree file: "),
        (lambda: tessaran.decode(QT, scale=3), ValueError, "scale must be"),
    ],
)
def test_refusals(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_load_names_what_is_wrong(tmp_path):
    (tmp_path / "x.tsq").write_bytes(QT.to_bytes()[:30])
    with pytest.raises(ValueError, match="x.tsq: a damaged quadtree file"):
        tessaran.load(tmp_path / "x.tsq")
    (tmp_path / "y.bin").write_bytes(b"neither")
    with pytest.raises(ValueError, match=r"y.bin: not a compressed file \(.tsi\) or quadtree file \(.tsq\)"):
        tessaran.load(tmp_path / "y.bin")


def test_progress_and_interrupt(picture):
    seen = []
    tessaran.encode(picture, method="quadtree", progress=seen.append)
    assert seen == sorted(seen) and seen[-1] == 100

    class Stop(Exception):
        pass

    def stop(percent):
        raise Stop(percent)

    with pytest.raises(Stop):
        tessaran.encode(picture, method="quadtree", progress=stop)

    # A real SIGINT in the search for a size: KeyboardInterrupt out of
    # encode, and the next encoding runs as usual.
    calls = []

    def interrupt(percent):
        calls.append(percent)
        if len(calls) == 1:
            os.kill(os.getpid(), signal.SIGINT)

    big = natural_picture(1024, 1024, seed=8)
    with pytest.raises(KeyboardInterrupt):
        tessaran.encode(big, method="quadtree", bpp=0.5, threads=1, progress=interrupt)
    assert calls[-1] < 100
    assert tessaran.encode(GREY, method="quadtree").width == 256
