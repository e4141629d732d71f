"""Fixtures of the Python package's tests: pictures made in code, the
command-line tool the build made (TESSARAN_CLI), and files in a temporary
folder."""

import os
import subprocess

import numpy as np
import pytest


def natural_picture(width, height, seed=1):
    """A smooth picture with edges and some texture, 2-D uint8."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width].astype(np.float64)
    v = 90 + 60 * np.sin(x / 23.0) * np.cos(y / 31.0) + 0.25 * x - 0.1 * y
    v += 70 * (((x - width * 0.6) ** 2 + (y - height * 0.4) ** 2) < (min(width, height) * 0.2) ** 2)
    v += rng.normal(0, 6, size=v.shape)
    return np.clip(np.rint(v), 0, 255).astype(np.uint8)


def write_pgm(path, picture):
    height, width = picture.shape
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (width, height))
        f.write(np.ascontiguousarray(picture).tobytes())


def read_pgm(path):
    data = open(path, "rb").read()
    fields = data.split(maxsplit=4)
    assert fields[0] == b"P5" and fields[3] == b"255"
    width, height = int(fields[1]), int(fields[2])
    return np.frombuffer(data[len(data) - width * height :], dtype=np.uint8).reshape(height, width)


class Cli:
    def __init__(self, path):
        self.path = path

    def __call__(self, *args, check=True):
        return subprocess.run([self.path, *map(str, args)], check=check, capture_output=True, text=True)


@pytest.fixture(scope="session")
def cli():
    path = os.environ.get("TESSARAN_CLI")
    if not path:
        pytest.fail("TESSARAN_CLI names the tessaran-cli the tests compare with (ctest sets it)")
    return Cli(path)


@pytest.fixture(scope="session")
def picture():
    # Sides not multiples of 8: the last block row and column overlap.
    return natural_picture(268, 260, seed=3)
