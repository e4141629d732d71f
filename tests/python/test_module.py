"""The tessaran package against tessaran-cli: the same files byte for
byte, the same parts and merges, the same decodings; its refusals; Ctrl+C
and other threads while an encoding runs."""

import _thread
import json
import re
import os
import signal
import threading

import numpy as np
import pytest

import tessaran
from conftest import natural_picture, read_pgm, write_pgm


def without_seconds(tsi):
    return tsi[:12] + tsi[16:]


def settings_args(method):
    return ["--method", method] + (["--seed", "77"] if tessaran._core.method_uses_range(method) else [])


def seed_of(method):
    return 77 if tessaran._core.method_uses_range(method) else None


@pytest.mark.parametrize("method", tessaran.METHODS)
@pytest.mark.parametrize("bits", [(5, 7), (6, 8)])
def test_files_are_the_clis(tmp_path, cli, picture, method, bits):
    write_pgm(tmp_path / "p.pgm", picture)
    contrast, brightness = bits
    cli("encode", tmp_path / "p.pgm", tmp_path / "cli.tsi", *settings_args(method), "--contrast", contrast,
        "--brightness", brightness, "--quiet")
    cli_bytes = (tmp_path / "cli.tsi").read_bytes()
    ts = tessaran.encode(picture, method=method, contrast_bits=contrast, brightness_bits=brightness,
                         seed=seed_of(method))
    assert without_seconds(ts.to_bytes()) == without_seconds(cli_bytes)
    # The CLI's file read and written again, through bytes and through a file.
    loaded = tessaran.load(tmp_path / "cli.tsi")
    assert loaded.to_bytes() == cli_bytes
    assert tessaran.TransformSet.from_bytes(cli_bytes).to_bytes() == cli_bytes
    loaded.save(tmp_path / "again.tsi")
    assert (tmp_path / "again.tsi").read_bytes() == cli_bytes
    assert (ts.width, ts.height, ts.contrast_bits, ts.brightness_bits) == (268, 260, contrast, brightness)
    assert ts.nbytes == len(cli_bytes) and ts.bpp == len(cli_bytes) * 8 / (268 * 260)
    assert ts.mse == loaded.mse and ts.psnr == pytest.approx(10 * np.log10(255**2 / ts.mse))


def test_decodings_are_the_clis(tmp_path, cli, picture):
    write_pgm(tmp_path / "p.pgm", picture)
    cli("encode", tmp_path / "p.pgm", tmp_path / "a.tsi", "--method", "fast", "--quiet")
    ts = tessaran.load(tmp_path / "a.tsi")
    start = natural_picture(300, 256, seed=9)
    write_pgm(tmp_path / "start.pgm", start)
    for iterations, size, scale, begin in [(20, "original", 1, None), (3, "double", 2, None), (7, "half", 0.5, start),
                                           (0, "original", 1, start)]:
        args = ["--iterations", iterations, "--size", size, "--format", "pgm"]
        if begin is not None:
            args += ["--start", tmp_path / "start.pgm"]
        cli("decode", tmp_path / "a.tsi", tmp_path / "d.pgm", *args)
        ours = tessaran.decode(ts, iterations=iterations, scale=scale, start=begin)
        assert ours.dtype == np.uint8 and np.array_equal(ours, read_pgm(tmp_path / "d.pgm")), (iterations, size)
    steps = list(tessaran.iterate(ts, iterations=4))
    assert len(steps) == 4 and np.array_equal(steps[-1], tessaran.decode(ts, iterations=4))
    assert not np.array_equal(steps[0], steps[1])
    # The file's figure is the decoding's after 20 passes, integer quotient.
    m = tessaran.metrics(picture, tessaran.decode(ts))
    assert int(m["mse"]) == ts.mse and m["psnr"] == pytest.approx(10 * np.log10(255**2 / m["mse"]))


def test_blocks(picture):
    ts = tessaran.encode(picture, method="fast")
    blocks = ts.blocks
    assert blocks.dtype == tessaran.BLOCK_DTYPE and len(blocks) == 34 * 33
    # The last column and row overlap their neighbours.
    assert blocks["x"][33] == 260 and blocks["y"][-1] == 252 and blocks["x"][34] == 0 and blocks["y"][34] == 8
    assert (blocks["domain_x"] <= 268 - 16).all() and (blocks["domain_y"] <= 260 - 16).all()
    assert (blocks["isometry"] <= 7).all() and (blocks["error"] >= 0).all()
    # Each block's error is its map's squared error over the picture.
    for k in (0, 500, len(blocks) - 1):
        b = blocks[k]
        d = picture[b["domain_y"]:b["domain_y"] + 16, b["domain_x"]:b["domain_x"] + 16].astype(np.float64)
        shrunk = d.reshape(8, 2, 8, 2).sum(axis=(1, 3)) // 4
        r = picture[b["y"]:b["y"] + 8, b["x"]:b["x"] + 8].astype(np.float64)
        turns = [shrunk, np.rot90(shrunk, -1), np.rot90(shrunk, 2), np.rot90(shrunk, 1), shrunk[::-1, :],
                 shrunk[:, ::-1], shrunk.T, np.rot90(shrunk, 2).T]
        mapped = b["scale"] * ts.scale_step * turns[b["isometry"]] + b["offset"] * ts.offset_step
        assert abs(((mapped - r) ** 2).sum() - b["error"]) < 1.0 + 1e-6 * b["error"], k
    # A loaded set knows no errors.
    assert (tessaran.TransformSet.from_bytes(ts.to_bytes()).blocks["error"] == -1).all()


@pytest.mark.parametrize("method", tessaran.METHODS)
def test_parts_are_the_clis(tmp_path, cli, picture, method):
    write_pgm(tmp_path / "p.pgm", picture)
    cli("encode", tmp_path / "p.pgm", tmp_path / "whole.tsi", *settings_args(method), "--quiet")
    cli_parts = []
    for k in (1, 2, 3):
        cli("encode", tmp_path / "p.pgm", tmp_path / ("p%d.tsp" % k), "--part", "%d/3" % k, *settings_args(method),
            "--quiet")
        cli_parts.append((tmp_path / ("p%d.tsp" % k)).read_bytes())
    ours = [tessaran.encode_part(picture, i, 3, method=method, seed=seed_of(method)) for i in range(3)]
    for a, b in zip(ours, cli_parts):
        # All but the CPU seconds (30-33) and the check sum that covers them.
        assert a[:30] + a[34:-4] == b[:30] + b[34:-4]
    whole = (tmp_path / "whole.tsi").read_bytes()
    assert without_seconds(tessaran.merge(reversed(ours)).to_bytes()) == without_seconds(whole)
    merged = tessaran.merge([tmp_path / "p3.tsp", tmp_path / "p1.tsp", tmp_path / "p2.tsp"])
    cli("merge", tmp_path / "p2.tsp", tmp_path / "p3.tsp", tmp_path / "p1.tsp", tmp_path / "m.tsi")
    assert merged.to_bytes() == (tmp_path / "m.tsi").read_bytes()
    assert without_seconds(merged.to_bytes()) == without_seconds(whole)


def test_merge_names_the_part_at_fault(picture):
    parts = [tessaran.encode_part(picture, i, 2) for i in range(2)]
    other = tessaran.encode_part(natural_picture(268, 260, seed=4), 1, 2)
    damaged = bytearray(parts[1])
    damaged[100] ^= 1
    for given, message in [
        ([("a", parts[0]), ("b", other)], "b: a part of another picture than a"),
        ([("a", parts[0]), ("b", bytes(damaged))], "b: damaged"),
        ([("a", parts[0])], "part 2 of 2 is missing"),
        ([("a", parts[0]), ("b", parts[1]), ("c", parts[0])], "c: part 1 of 2 is given twice (also as a)"),
        ([parts[0], b"junk"], "part #2: not a part file"),
    ]:
        with pytest.raises(ValueError, match="^" + re.escape(message)):
            tessaran.merge(given)


def test_grey_rule():
    rgb = natural_picture(256, 256, seed=5)[:, :, None] * np.array([1.0, 0.7, 0.3])
    rgb = rgb.astype(np.uint8)
    wide = rgb.astype(np.int64) * 257
    y = (19595 * wide[..., 0] + 38470 * wide[..., 1] + 7471 * wide[..., 2] + 32768) >> 16
    assert np.array_equal(tessaran.to_grey(rgb), ((y + 128) // 257).astype(np.uint8))
    grey = natural_picture(256, 256, seed=6)
    assert np.array_equal(tessaran.to_grey(grey), grey)
    assert np.array_equal(tessaran.to_grey(grey.astype(np.uint16) * 257), grey)
    rgba = np.dstack([rgb, np.zeros((256, 256), np.uint8)])
    assert (tessaran.to_grey(rgba) == 255).all()  # transparent: white
    assert tessaran.encode(rgb, method="fast", grey=True) == tessaran.encode(tessaran.to_grey(rgb), method="fast")


GREY = natural_picture(256, 256, seed=2)


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: tessaran.encode(GREY.astype(np.float32)), TypeError, "uint8 samples, not float32"),
        (lambda: tessaran.encode(GREY.astype(np.uint16)), TypeError, "grey=True"),
        (lambda: tessaran.encode(GREY.astype(np.int8)), TypeError, "not int8"),
        (lambda: tessaran.encode(np.dstack([GREY] * 3)), ValueError, "colour picture.*grey=True"),
        (lambda: tessaran.encode(GREY.tolist()), TypeError, "numpy array, not list"),
        (lambda: tessaran.encode(GREY.ravel()), ValueError, "2-D"),
        (lambda: tessaran.encode(GREY[:255]), ValueError, "256..65535 on each side, not 256 x 255"),
        (lambda: tessaran.encode(GREY, method="quad"), ValueError, "method must be one of"),
        (lambda: tessaran.encode(GREY, contrast_bits=7), ValueError, "contrast_bits must be 5..6"),
        (lambda: tessaran.encode(GREY, brightness_bits=6), ValueError, "brightness_bits must be 7..8"),
        (lambda: tessaran.encode(GREY, range=5), ValueError, "range must be 10..100"),
        (lambda: tessaran.encode(GREY, seed=-1), ValueError, "seed must be"),
        (lambda: tessaran.encode(GREY, seed=1.5), TypeError, "seed must be an integer"),
        (lambda: tessaran.encode(GREY, threads=True), TypeError, "threads must be an integer"),
        (lambda: tessaran.encode(GREY, progress=3), TypeError, "progress must be callable"),
        (lambda: tessaran.encode(GREY.astype(np.float64), grey=True), TypeError, "uint8 or uint16 samples"),
        (lambda: tessaran.encode(np.zeros((256, 256, 5), np.uint8), grey=True), ValueError, "channels last"),
        (lambda: tessaran.encode_part(GREY, 2, 2), ValueError, "index must be 0..1"),
        (lambda: tessaran.encode_part(GREY, 0, 33), ValueError, "count must be 1..32"),
        (lambda: tessaran.encode_part(GREY, 0, 2, method="mc"), ValueError, "need a seed"),
        (lambda: tessaran.TransformSet.from_bytes(b"FRC\0" + bytes(20)), ValueError, "not a compressed file"),
        (lambda: tessaran.TransformSet.from_bytes("FRC"), TypeError, "takes bytes"),
        (lambda: tessaran.merge([3]), TypeError, "a part is bytes"),
        (lambda: tessaran.decode(GREY), TypeError, "takes a TransformSet"),
        (lambda: tessaran.decode(tessaran.encode(GREY, method="fast"), scale=3), ValueError, "scale must be"),
        (lambda: tessaran.decode(tessaran.encode(GREY, method="fast"), start=GREY[:100]), ValueError, "256 x 256"),
        (lambda: tessaran.metrics(GREY, GREY[1:]), ValueError, "differ in shape"),
        (lambda: tessaran.metrics(GREY, GREY.astype(np.int16)), TypeError, "2-D uint8"),
        (lambda: tessaran.rd([GREY], codecs=["png"]), ValueError, "unknown codec 'png'"),
        (lambda: tessaran.rd([GREY], codecs=["fast"], sweep={"fast": ["7/7"]}), ValueError, "not a setting of fast"),
        (lambda: tessaran.read_picture("/nonexistent/x.bmp"), OSError, "x.bmp"),
    ],
)
def test_refusals(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_metrics(tmp_path, cli):
    a = natural_picture(256, 256, seed=7)
    assert tessaran.metrics(a, a) == {"mse": 0.0, "psnr": float("inf"), "ssim": 1.0}
    b = a.copy()
    b[::2] = np.clip(b[::2].astype(int) + 4, 0, 255).astype(np.uint8)
    m = tessaran.metrics(a, b)
    assert m["mse"] == pytest.approx(np.mean((a.astype(float) - b) ** 2))
    assert m["psnr"] == pytest.approx(10 * np.log10(255**2 / m["mse"])) and 0.5 < m["ssim"] < 1.0
    # As tessaran-cli compare gives them.
    write_pgm(tmp_path / "a.pgm", a)
    write_pgm(tmp_path / "b.pgm", b)
    out = json.loads(cli("compare", tmp_path / "a.pgm", tmp_path / "b.pgm", "--json").stdout)
    assert out["mse"] == pytest.approx(m["mse"], abs=1e-4) and out["ssim"] == pytest.approx(m["ssim"], abs=1e-4)


def test_progress_callback(picture):
    seen = []
    tessaran.encode(picture, method="fast", progress=seen.append)
    assert seen == sorted(seen) and seen[-1] == 100 and all(isinstance(p, int) for p in seen)

    class Stop(Exception):
        pass

    def stop(percent):
        raise Stop(percent)

    with pytest.raises(Stop):
        tessaran.encode(picture, method="classical", progress=stop)


BIG = natural_picture(1024, 1024, seed=8)


def test_interrupt_stops_the_encoding():
    # A real SIGINT while the encoder runs: KeyboardInterrupt out of encode,
    # long before a single-threaded classical search of 1024 x 1024 ends.
    seen = []

    def progress(percent):
        seen.append(percent)
        if len(seen) == 1:
            os.kill(os.getpid(), signal.SIGINT)

    with pytest.raises(KeyboardInterrupt):
        tessaran.encode(BIG, method="classical", threads=1, progress=progress)
    assert seen[-1] < 100
    # The encoder was stopped and joined: the next encoding runs as usual.
    assert tessaran.encode(GREY, method="fast").width == 256


def test_other_threads_run_while_an_encoding_does():
    # A second thread does its Python work and then ends the encoding with
    # an interrupt: were the GIL held, it could do neither until encode had
    # returned, and encode would return a set.
    go = threading.Event()
    work = []

    def other():
        go.wait()
        for i in range(20000):
            work.append(i * i)
        _thread.interrupt_main()

    thread = threading.Thread(target=other)
    thread.start()
    result = []
    try:
        go.set()
        result.append(tessaran.encode(BIG, method="classical", threads=1))
    except KeyboardInterrupt:
        pass
    finally:
        thread.join(timeout=120)
    assert not result and len(work) == 20000


def without_times(rows):
    return [{k: v for k, v in r.items() if k not in tessaran.RD_TIMES} for r in rows]


def test_rd_rows_are_the_clis(tmp_path, cli, picture):
    write_pgm(tmp_path / "p.pgm", picture)
    sweep = {"classical": ["5/7", "6/8"], "mc": ["5/7", "6/8/30"], "jpeg": ["q40"]}
    rows = tessaran.rd([(str(tmp_path / "p.pgm"), picture)], codecs=list(sweep), sweep=sweep)
    assert [tuple(r) for r in rows] == [tessaran.RD_COLUMNS] * 5
    assert [(r["codec"], r["setting"]) for r in rows] == [(c, s) for c in sweep for s in sweep[c]]
    cli("rd", tmp_path / "p.pgm", "--methods", "classical,mc", "--codecs", "jpeg", "--sweep",
        " ".join("%s=%s" % (c, ",".join(s)) for c, s in sweep.items()), "--json", tmp_path / "t.jsonl", "--quiet",
        check=False)
    theirs = [json.loads(line) for line in (tmp_path / "t.jsonl").read_text().splitlines()]
    key = lambda r: (r["codec"], r["setting"])
    # The CLI's table keeps six decimals.
    for ours, cli_row in zip(sorted(without_times(rows), key=key), sorted(without_times(theirs), key=key)):
        assert ours.keys() == cli_row.keys()
        for k, v in ours.items():
            assert v == (pytest.approx(cli_row[k], abs=1e-6) if isinstance(v, float) else cli_row[k]), k
    # The fractal rows: the set's file and its decoding's figures.
    ts = tessaran.encode(picture, method="classical", contrast_bits=6, brightness_bits=8)
    m = tessaran.metrics(picture, tessaran.decode(ts))
    assert (rows[1]["bytes"], rows[1]["bpp"]) == (ts.nbytes, ts.bpp)
    assert (rows[1]["mse"], rows[1]["psnr"], rows[1]["ssim"]) == (m["mse"], m["psnr"], m["ssim"])
    # Rows of an earlier run are kept as they are, not run again.
    marked = dict(rows[2], psnr=-1.0)
    again = tessaran.rd([(str(tmp_path / "p.pgm"), picture)], codecs=list(sweep), sweep=sweep, done=[marked])
    assert again[2]["psnr"] == -1.0
    assert without_times(again[:2] + again[3:]) == without_times(rows[:2] + rows[3:])


def test_save_replaces_only_a_file_of_its_kind(tmp_path, picture):
    ts = tessaran.encode(picture, method="mc", seed=3)
    qt = tessaran.encode(picture, method="quadtree", tolerance=20)
    notes = tmp_path / "notes.txt"
    notes.write_bytes(b"my notes")
    mine = tmp_path / "mine.txt"
    mine.write_bytes(b"keep me")
    link = tmp_path / "link.tsi"
    link.symlink_to(mine)
    tsq = tmp_path / "q.tsq"
    qt.save(tsq)
    # Another kind's file, a file of someone else's, a link: refused, left as
    # they were, and nothing left beside them.
    for target, s in [(notes, ts), (link, ts), (tsq, ts), (notes, qt)]:
        before = os.listdir(tmp_path)
        with pytest.raises(FileExistsError):
            s.save(target)
        assert sorted(os.listdir(tmp_path)) == sorted(before)
    assert notes.read_bytes() == b"my notes" and mine.read_bytes() == b"keep me"
    assert tsq.read_bytes() == qt.to_bytes() and link.is_symlink()
    # A file of the same kind is replaced; force replaces anything, a link
    # itself and not what it points to.
    ts.save(tmp_path / "a.tsi")
    ts.save(tmp_path / "a.tsi")
    ts.save(link, force=True)
    assert not link.is_symlink() and link.read_bytes() == ts.to_bytes() and mine.read_bytes() == b"keep me"
    ts.save(notes, force=True)
    assert notes.read_bytes() == ts.to_bytes()
