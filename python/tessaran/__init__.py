"""Fractal image compression of 8-bit grey pictures, for numpy arrays.

The encoders, the decoder and the compressed files (.tsi, and .tsq for
"Quadtree compression") of tessaran-cli, without files or subprocesses in
between::

    import numpy as np, tessaran
    picture = tessaran.read_picture("camera-512x512.bmp")   # or any 2-D uint8 array
    ts = tessaran.encode(picture, method="fast")
    ts.save("camera.tsi")                                   # the CLI's bytes
    decoded = tessaran.decode(ts, iterations=20)
    print(ts.bpp, ts.psnr, tessaran.metrics(picture, decoded))
    qt = tessaran.encode(picture, method="quadtree", bpp=0.5)  # a QuadtreeSet
    qt.save("camera.tsq")

Pictures are 2-D numpy arrays of uint8, rows from the top, at least
256 x 256 (64 x 64 for the quadtree) and at most 65535 on a side. Colour or 16-bit pictures are
refused unless ``grey=True`` asks for the program's grey rule (to_grey).

An encoding releases the GIL while it runs, so other Python threads go on;
Ctrl+C (KeyboardInterrupt) stops it, as does an exception raised by the
progress callback. A picture can also be encoded in parts by rows of range
blocks (encode_part, merge), which give the file of one whole encoding;
tessaran.distributed runs sweeps and parts on a Dask cluster.
"""

import errno
import math
import os
import secrets
import stat

import numpy as np

from . import _core

__all__ = [
    "METHODS",
    "QUADTREE",
    "TransformSet",
    "QuadtreeSet",
    "encode",
    "encode_part",
    "merge",
    "load",
    "decode",
    "iterate",
    "metrics",
    "rd",
    "rd_point",
    "codecs",
    "to_grey",
    "read_picture",
    "part_count_limit",
]

#: The fixed-grid encoders' names, as tessaran-cli's --method takes them;
#: the adaptive partition, whose files are .tsq, is QUADTREE.
METHODS = tuple(_core.method_names())

#: The adaptive partition's method name, "Quadtree compression": its sets
#: are QuadtreeSet, its files .tsq.
QUADTREE = "quadtree"

#: The fields of TransformSet.blocks, one record per 8 x 8 range block.
BLOCK_DTYPE = np.dtype(
    [
        ("x", np.uint16),  # the range block's left column
        ("y", np.uint16),  # and top row
        ("domain_x", np.uint16),  # the 16 x 16 domain block's left column
        ("domain_y", np.uint16),  # and top row
        ("isometry", np.uint8),  # 0..7
        ("scale", np.int8),  # index: S = scale * scale_step
        ("offset", np.uint8),  # index: O = offset * offset_step
        ("error", np.int64),  # squared error of the map; -1 when not known
    ]
)


class _CompressedSet:
    """What the fixed grid's and the quadtree's sets have alike: their file's
    bytes and its header's figures. Two sets are equal when their files are."""

    __slots__ = ("_set",)

    def __init__(self, core_set):
        self._set = core_set

    def to_bytes(self):
        """The file's bytes (.tsi or .tsq), as tessaran-cli writes them."""
        return self._set.to_bytes()

    def save(self, path, force=False):
        """Writes the file at path (through a temporary file beside it). A
        file already there is replaced only when it is a file of the same
        kind (.tsi or .tsq), or with force=True; otherwise FileExistsError."""
        _save_bytes(self.to_bytes(), path, force)

    @property
    def width(self):
        return self._set.width

    @property
    def height(self):
        return self._set.height

    @property
    def shape(self):
        """(height, width) of the picture, as numpy gives it."""
        return (self._set.height, self._set.width)

    @property
    def contrast_bits(self):
        return self._set.contrast_bits

    @property
    def brightness_bits(self):
        return self._set.brightness_bits

    @property
    def scale_step(self):
        """S = scale index * scale_step."""
        return 2.0 / (2 ** self.contrast_bits - 2)

    @property
    def offset_step(self):
        """O = offset index * offset_step."""
        return 256.0 / 2 ** self.brightness_bits

    @property
    def psnr(self):
        """PSNR in dB of the file's error figure (inf for 0)."""
        return _psnr(self.mse)

    @property
    def nbytes(self):
        """Length of the file."""
        return self._set.file_bytes

    @property
    def bpp(self):
        """Bits of the file per pixel."""
        return self.nbytes * 8.0 / (self.width * self.height)

    @property
    def encoding_seconds(self):
        """The CPU seconds the file records (modulo 65536)."""
        return self._set.encoding_seconds

    def __eq__(self, other):
        return type(other) is type(self) and self.to_bytes() == other.to_bytes()

    __hash__ = None


class TransformSet(_CompressedSet):
    """One compressed picture: the affine map of every 8 x 8 range block.

    Made by encode(), merge(), load() or TransformSet.from_bytes(). Its
    bytes (to_bytes, save) are the .tsi file tessaran-cli writes.
    """

    __slots__ = ()

    @classmethod
    def from_bytes(cls, data):
        """The set a .tsi file's bytes hold; ValueError when they are not one."""
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("from_bytes takes bytes, not %s" % type(data).__name__)
        return cls(_core.set_from_bytes(bytes(data)))

    @property
    def mse(self):
        """The file's error figure: the mean squared error of 20 passes from
        black against the source, integer quotient (low 16 bits)."""
        return self._set.mean_squared_error

    @property
    def blocks(self):
        """The maps as a numpy structured array (BLOCK_DTYPE), grid order."""
        columns = self._set.block_columns()
        out = np.empty(len(columns["x"]), dtype=BLOCK_DTYPE)
        for name in BLOCK_DTYPE.names:
            out[name] = columns[name]
        return out

    def __repr__(self):
        return "<TransformSet %d x %d, bits %d/%d, %d bytes, mse %d>" % (
            self.width,
            self.height,
            self.contrast_bits,
            self.brightness_bits,
            self.nbytes,
            self.mse,
        )


#: The fields of QuadtreeSet.blocks, one record per leaf of the partition.
QUADTREE_BLOCK_DTYPE = np.dtype(
    [
        ("tile", np.uint32),  # the 32 x 32 tile's number, row by row
        ("x", np.uint16),  # the range block's left column
        ("y", np.uint16),  # and top row
        ("size", np.uint8),  # its side: 32, 16, 8 or 4
        ("domain_x", np.uint16),  # the domain block (twice the side) left column
        ("domain_y", np.uint16),  # and top row
        ("isometry", np.uint8),  # 0..7
        ("scale", np.int8),  # index: S = scale * scale_step
        ("offset", np.uint8),  # index: O = offset * offset_step
    ]
)


def _save_bytes(data, path, force=False):
    # A file already at path is replaced only when it is a file of the same
    # kind (it starts with the signature data does), or with force; the bytes
    # go through a temporary file of a fresh name beside path, made anew
    # (never through a link), so a file there is replaced whole or not at all.
    path = os.fspath(path)
    if not force:
        try:
            status = os.lstat(path)
        except FileNotFoundError:
            status = None
        if status is not None:
            ours = False
            if stat.S_ISREG(status.st_mode):
                with open(path, "rb") as f:
                    ours = f.read(4) == data[:4]
            if not ours:
                raise FileExistsError(
                    errno.EEXIST, "exists and is not a file of this kind (force=True replaces it)", path
                )
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_NOFOLLOW", 0) | getattr(os, "O_CLOEXEC", 0)
    for _ in range(100):
        temporary = "%s.%d.%s.part" % (path, os.getpid(), secrets.token_hex(4))
        try:
            descriptor = os.open(temporary, flags, 0o666)
            break
        except FileExistsError:
            continue
    else:
        raise FileExistsError(errno.EEXIST, "no free temporary name beside it", path)
    try:
        with os.fdopen(descriptor, "wb") as f:
            f.write(data)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise


class QuadtreeSet(_CompressedSet):
    """One picture compressed by "Quadtree compression": 32 x 32 tiles, each
    split into square range blocks of 32, 16, 8 or 4 pixels, one map each.

    Made by encode(method="quadtree"), merge() of quadtree parts, load() or
    QuadtreeSet.from_bytes(). Its bytes (to_bytes, save) are the .tsq file
    tessaran-cli encode --method quadtree writes.
    """

    __slots__ = ("_tolerance",)

    def __init__(self, core_set, tolerance=None):
        super().__init__(core_set)
        self._tolerance = tolerance

    @classmethod
    def from_bytes(cls, data):
        """The set a .tsq file's bytes hold; ValueError when they are not one
        or are damaged (the message says what is wrong)."""
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("from_bytes takes bytes, not %s" % type(data).__name__)
        return cls(_core.quadtree_from_bytes(bytes(data)))

    @property
    def domain_step(self):
        """The lattice of domain positions: 0 for half the block's side (4
        at least), else every this many pixels."""
        return self._set.domain_step

    @property
    def tolerance(self):
        """The tolerance the set was encoded with (with bytes or bpp, the one
        the search chose); None for a set read from a file, which does not
        keep it."""
        return self._tolerance

    @property
    def mse(self):
        """The file's error figure: the mean squared error of 20 passes from
        black against the source, integer quotient (at most 65535)."""
        return self._set.mean_squared_error

    @property
    def fixed_width_bytes(self):
        """The bytes the same set would take with every field at a fixed
        width (one bit per split decision), as tessaran-cli info gives them."""
        return self._set.fixed_width_bytes

    @property
    def blocks(self):
        """The leaves as a numpy structured array (QUADTREE_BLOCK_DTYPE), in
        the file's order: tile by tile, each depth first (quarters top left,
        top right, bottom left, bottom right). The offset of the sets this
        version encodes (file versions 3 and 4) is the block's mean: a block
        decodes as scale * (domain - its mean) + offset, in steps; in files
        of versions 1 and 2 it is added as it is: scale * domain + offset.
        A decoding shows its last iterate through the set's restoration
        filter (version 4), which these columns do not hold."""
        columns = self._set.leaf_columns()
        out = np.empty(self._set.leaf_count, dtype=QUADTREE_BLOCK_DTYPE)
        for name in QUADTREE_BLOCK_DTYPE.names:
            out[name] = columns[name]
        return out

    def __repr__(self):
        return "<QuadtreeSet %d x %d, bits %d/%d, %d blocks, %d bytes, mse %d>" % (
            self.width,
            self.height,
            self.contrast_bits,
            self.brightness_bits,
            self._set.leaf_count,
            self.nbytes,
            self.mse,
        )


def _psnr(mse):
    return math.inf if mse <= 0 else 10.0 * math.log10(255.0 * 255.0 / mse)


def _integer(name, value, low, high):
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise TypeError("%s must be an integer, not %s" % (name, type(value).__name__))
    if not low <= value <= high:
        raise ValueError("%s must be %d..%d, not %d" % (name, low, high, value))
    return int(value)


def to_grey(array):
    """A picture as the codec's 8-bit grey, by the program's one grey rule.

    Takes uint8 or uint16 samples, shape (H, W) or (H, W, C) with C = 1
    (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA). Samples are taken to 16
    bits (v * 257 for uint8), Y = (19595 R + 38470 G + 7471 B + 32768) >> 16,
    alpha lays the pixel over white, and Y8 = (Y + 128) // 257; a uint8 grey
    picture comes through unchanged. The same rule as tessaran-cli's for
    PNG, JPEG and colour files.
    """
    if not isinstance(array, np.ndarray):
        raise TypeError("a picture is a numpy array, not %s" % type(array).__name__)
    return _core.to_grey(array)


def _grey_array(array, grey=False):
    # A 2-D uint8 array, C-contiguous, of any size.
    if not isinstance(array, np.ndarray):
        raise TypeError("a picture is a numpy array, not %s" % type(array).__name__)
    if grey:
        array = to_grey(array)
    if array.ndim == 3:
        raise ValueError(
            "a colour picture (shape %s): the encoders take 2-D grey; pass grey=True to convert "
            "by the grey rule (tessaran.to_grey)" % (array.shape,)
        )
    if array.ndim != 2:
        raise ValueError("a picture is a 2-D array (rows, columns), not of shape %s" % (array.shape,))
    if array.dtype != np.uint8:
        raise TypeError(
            "a picture is of uint8 samples, not %s; pass grey=True to convert uint16 by the grey rule" % array.dtype
        )
    return np.ascontiguousarray(array)


def _picture(array, grey, method=None):
    # A picture the encoders take.
    array = _grey_array(array, grey)
    height, width = array.shape
    low = _core.minimum_quadtree_side() if method == QUADTREE else _core.minimum_side()
    if width < low or height < low or width > 65535 or height > 65535:
        raise ValueError("a picture is %d..65535 on each side, not %d x %d" % (low, width, height))
    return np.ascontiguousarray(array)


def _settings(method, contrast_bits, brightness_bits, threads, seed, range, progress):
    if method not in METHODS:
        raise ValueError("method must be one of %s, not %r" % (", ".join(METHODS + (QUADTREE,)), method))
    contrast_bits = _integer("contrast_bits", contrast_bits, 5, 6)
    brightness_bits = _integer("brightness_bits", brightness_bits, 7, 8)
    range = _integer("range", range, 10, 100)
    threads = 0 if threads is None else _integer("threads", threads, 0, 1024)
    if seed is not None:
        seed = _integer("seed", seed, 0, 2**32 - 1)
    if progress is not None and not callable(progress):
        raise TypeError("progress must be callable (it is called with the percentage done)")
    return dict(
        method=method,
        contrast_bits=contrast_bits,
        brightness_bits=brightness_bits,
        range=range,
        seed=seed,
        threads=threads,
        progress=progress,
    )


def _number(name, value, low, high):
    if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
        raise TypeError("%s must be a number, not %s" % (name, type(value).__name__))
    value = float(value)
    if not low <= value <= high:  # NaN fails too
        raise ValueError("%s must lie in %g..%g, not %r" % (name, low, high, value))
    return value


_QUADTREE_ONLY = ("tolerance", "bytes", "bpp", "domain_step", "classes")


def _quadtree_settings(contrast_bits, brightness_bits, threads, seed, range, progress, tolerance, domain_step, classes):
    # The quadtree's settings, checked, as _core.encode_quadtree takes them.
    if seed is not None:
        raise ValueError("seed is a setting of M.C., not of the quadtree")
    if range != 10:
        raise ValueError("range is a setting of M.C., not of the quadtree")
    low, high, default = _core.tolerance_bounds()
    checked = _settings(METHODS[0], contrast_bits, brightness_bits, threads, None, 10, progress)
    return dict(
        contrast_bits=checked["contrast_bits"],
        brightness_bits=checked["brightness_bits"],
        tolerance=default if tolerance is None else _number("tolerance", tolerance, low, high),
        domain_step=0 if domain_step is None else _integer("domain_step", domain_step, 1, _core.maximum_domain_step()),
        classes=bool(classes),
        threads=checked["threads"],
        progress=checked["progress"],
    )


def encode(
    array,
    method="classical",
    contrast_bits=5,
    brightness_bits=7,
    threads=None,
    seed=None,
    range=10,
    progress=None,
    grey=False,
    tolerance=None,
    bytes=None,
    bpp=None,
    domain_step=None,
    classes=False,
):
    """Compresses a picture; returns its TransformSet (QuadtreeSet for
    method="quadtree").

    array: 2-D uint8 numpy array, at least 256 x 256, or 64 x 64 for the
    quadtree (grey=True converts colour and uint16 pictures by to_grey's rule
    first).
    method: one of METHODS ("classical", "fast", "mc", ...) or QUADTREE.
    contrast_bits (5 or 6), brightness_bits (7 or 8): bits of a map's scale
    and offset indices.
    threads: search threads; None for one per usable CPU.
    seed, range: M.C.'s generator seed (None: the clock's seconds) and the
    percentage 10..100 of domain positions it draws.
    progress: called with the percentage done (0..100) as it moves, from the
    calling thread; an exception it raises stops the encoding and leaves
    encode.

    The quadtree ("Quadtree compression", tessaran-cli encode --method
    quadtree) takes, besides the bits, threads and progress:
    tolerance: the root mean squared error per pixel above which a block is
    split into quarters, 0.1..64 (default 6); or instead
    bytes: the best file of at most this many bytes, or
    bpp: the best file of at most this many bits per pixel, found by
    bisection on the tolerance (progress then runs once per tolerance tried;
    ValueError when even the largest tolerance gives a larger file);
    domain_step: domain positions every this many pixels, 1..64 (None: half
    the block's side, 4 at least); classes: compare only blocks of the same
    histogram class.

    The maps are those tessaran-cli finds for the same picture and settings,
    and to_bytes() gives its file but for the CPU seconds it records. The
    GIL is released while the encoder runs; KeyboardInterrupt stops it.
    """
    if method == QUADTREE:
        picture = _picture(array, grey, QUADTREE)
        settings = _quadtree_settings(
            contrast_bits, brightness_bits, threads, seed, range, progress, tolerance, domain_step, classes
        )
        targets = [name for name, value in (("tolerance", tolerance), ("bytes", bytes), ("bpp", bpp)) if value is not None]
        if len(targets) > 1:
            raise ValueError("tolerance, bytes and bpp exclude each other (given: %s)" % ", ".join(targets))
        target_bytes = 0 if bytes is None else _integer("bytes", bytes, 1, 2147483647)
        target_bpp = 0.0 if bpp is None else _number("bpp", bpp, 0.001, 8.0)
        core_set, chosen = _core.encode_quadtree(picture, target_bytes=target_bytes, bpp=target_bpp, **settings)
        return QuadtreeSet(core_set, chosen)
    for name, value in (("tolerance", tolerance), ("bytes", bytes), ("bpp", bpp), ("domain_step", domain_step)):
        if value is not None:
            raise ValueError("%s is a setting of the quadtree (method=%r), not of %s" % (name, QUADTREE, method))
    if classes:
        raise ValueError("classes is a setting of the quadtree (method=%r), not of %s" % (QUADTREE, method))
    picture = _picture(array, grey)
    return TransformSet(_core.encode(picture, **_settings(method, contrast_bits, brightness_bits, threads, seed, range, progress)))


def part_count_limit(array, method="classical"):
    """The most parts a picture of array's shape (or of that shape, given
    as a tuple) can be encoded in: its rows
    of range blocks, ceil(height / 8), or for the quadtree its rows of
    tiles, ceil(height / 32)."""
    height, width = (array if isinstance(array, tuple) else array.shape)[:2]
    if method == QUADTREE:
        return _core.tile_rows(width, height)
    return _core.block_rows(width, height)


def encode_part(
    array,
    index,
    count,
    method="classical",
    contrast_bits=5,
    brightness_bits=7,
    threads=None,
    seed=None,
    range=10,
    progress=None,
    grey=False,
    tolerance=None,
    domain_step=None,
    classes=False,
):
    """Encodes part index (0..count-1) of count of a picture; returns the
    part file's bytes (tessaran-cli's encode --part index+1/count writes the
    same, its CPU seconds aside).

    The part searches its share of the rows of range blocks (for the
    quadtree: of 32 x 32 tiles) over the whole domain pool; merge() puts the
    parts together into the set of one whole encoding. M.C. needs a seed, so
    that every part draws the same positions. The quadtree takes a tolerance
    (a target size needs the whole file, so bytes and bpp have no parts).
    Otherwise as encode().
    """
    if method == QUADTREE:
        picture = _picture(array, grey, QUADTREE)
        settings = _quadtree_settings(
            contrast_bits, brightness_bits, threads, seed, range, progress, tolerance, domain_step, classes
        )
        count = _integer("count", count, 1, part_count_limit(picture, QUADTREE))
        index = _integer("index", index, 0, count - 1)
        return _core.encode_quadtree_part(picture, index=index, count=count, **settings)
    for name, value in (("tolerance", tolerance), ("domain_step", domain_step)):
        if value is not None:
            raise ValueError("%s is a setting of the quadtree (method=%r), not of %s" % (name, QUADTREE, method))
    if classes:
        raise ValueError("classes is a setting of the quadtree (method=%r), not of %s" % (QUADTREE, method))
    picture = _picture(array, grey)
    settings = _settings(method, contrast_bits, brightness_bits, threads, seed, range, progress)
    count = _integer("count", count, 1, part_count_limit(picture))
    index = _integer("index", index, 0, count - 1)
    if _core.method_uses_range(method) and seed is None:
        raise ValueError("parts of an %s encoding need a seed, so that every part draws the same positions" % method)
    return _core.encode_part(picture, index=index, count=count, **settings)


def merge(parts):
    """Merges part files into the TransformSet of one whole encoding (the
    QuadtreeSet for the parts of a quadtree encoding).

    parts: an iterable of part file bytes, paths of part files, or
    (name, bytes) pairs. Every part 1..N must be there once, all of the same
    picture, kind and settings; otherwise, or when one is damaged,
    ValueError names the part at fault. The merged set's CPU seconds are the
    parts' sum.
    """
    named = []
    for i, part in enumerate(parts):
        if isinstance(part, tuple) and len(part) == 2:
            name, data = part
        elif isinstance(part, (bytes, bytearray, memoryview)):
            name, data = "part #%d" % (i + 1), part
        elif isinstance(part, (str, os.PathLike)):
            name = os.fspath(part)
            with open(name, "rb") as f:
                data = f.read()
        else:
            raise TypeError("a part is bytes, a path or a (name, bytes) pair, not %s" % type(part).__name__)
        named.append((str(name), bytes(data)))
    if named and _core.part_kind(named[0][1]) == "quadtree":
        return QuadtreeSet(_core.merge_quadtree(named))
    return TransformSet(_core.merge(named))


def load(path):
    """The set of the compressed file at path, known by its content: a
    TransformSet for a .tsi file, a QuadtreeSet for a .tsq file; ValueError
    for anything else or a damaged file."""
    with open(os.fspath(path), "rb") as f:
        data = f.read()
    try:
        if _core.is_quadtree_file(data):
            return QuadtreeSet.from_bytes(data)
        return TransformSet.from_bytes(data)
    except ValueError as e:
        message = str(e)
        if message.startswith("not a compressed file"):
            message = "not a compressed file (.tsi) or quadtree file (.tsq) of this program"
        raise ValueError("%s: %s" % (os.fspath(path), message)) from None


def read_picture(path):
    """An 8-bit grey BMP or TIFF of the kind tessaran-cli writes (at least
    256 x 256), as a 2-D uint8 array."""
    return _core.read_picture(os.fspath(path))


def _decoding(ts, scale, start):
    if not isinstance(ts, (TransformSet, QuadtreeSet)):
        raise TypeError("decode takes a TransformSet or a QuadtreeSet, not %s" % type(ts).__name__)
    if scale not in (1, 2, 0.5):
        raise ValueError("scale must be 1, 2 or 0.5, not %r" % (scale,))
    if start is not None:
        if not isinstance(start, np.ndarray) or start.dtype != np.uint8 or start.ndim != 2:
            raise TypeError("start is a 2-D uint8 array")
        if start.shape[0] < 256 or start.shape[1] < 256:
            raise ValueError("start is at least 256 x 256 (its top-left 256 x 256 square is repeated)")
        start = np.ascontiguousarray(start)
    return _core.Decoding(ts._set, float(scale), start)


def decode(ts, iterations=20, scale=1, start=None):
    """Decodes a set (TransformSet or QuadtreeSet): iterations passes of its
    maps over a start picture.

    scale: 1, 2 or 0.5, the output picture's size against the set's.
    start: None for black, or a 2-D uint8 array whose top-left 256 x 256
    square is repeated over the output (tessaran-cli decode --start).
    Returns a 2-D uint8 array, the picture tessaran-cli decode writes (of a
    .tsi or a .tsq file alike).
    """
    iterations = _integer("iterations", iterations, 0, 100000)
    decoding = _decoding(ts, scale, start)
    decoding.next(iterations)
    return decoding.picture()


def iterate(ts, iterations=20, scale=1, start=None):
    """Yields the picture after each pass 1..iterations of decode()."""
    iterations = _integer("iterations", iterations, 0, 100000)
    decoding = _decoding(ts, scale, start)
    for _ in range(iterations):
        decoding.next(1)
        yield decoding.picture()


def metrics(a, b):
    """{"mse", "psnr", "ssim"} of two 2-D uint8 pictures of one shape, as
    tessaran-cli compare and rd measure them.

    mse: mean of the squared differences (not rounded); psnr: 10 log10(255^2
    / mse) dB, inf for identical pictures; ssim: the mean, over every
    11 x 11 window inside the picture, of the structural similarity with
    Gaussian weights of sigma 1.5, C1 = (0.01 * 255)^2, C2 = (0.03 * 255)^2
    (NaN for a picture under 11 pixels on a side).
    """
    for name, x in (("a", a), ("b", b)):
        if not isinstance(x, np.ndarray) or x.ndim != 2 or x.dtype != np.uint8:
            raise TypeError("%s is a 2-D uint8 numpy array" % name)
    if a.shape != b.shape:
        raise ValueError("the pictures differ in shape: %s and %s" % (a.shape, b.shape))
    return _core.measure(np.ascontiguousarray(a), np.ascontiguousarray(b))


def codecs():
    """What rd() compares: every fractal method and the codecs of other
    formats of this build, each a dict of name, label, fractal and its
    default settings."""
    return _core.contenders()


#: The columns of rd()'s rows, in the order of tessaran-cli rd's tables.
RD_COLUMNS = tuple(_core.rd_columns())
#: The columns that hold times, which differ from run to run.
RD_TIMES = ("encode_seconds", "decode_seconds")


def _sweep_plan(codec_names, sweep):
    known = {c["name"]: c for c in codecs()}
    names = list(known) if codec_names is None else list(codec_names)
    sweep = dict(sweep or {})
    for name in list(names) + list(sweep):
        if name not in known:
            raise ValueError("unknown codec %r (this build has %s)" % (name, ", ".join(known)))
    return [(name, list(sweep.get(name, known[name]["settings"]))) for name in names]


def rd_point(picture, name, codec, setting, threads=None):
    """One row of rd(): picture coded with codec at setting, decoded and
    measured; name is its picture column."""
    picture = _grey_array(picture)
    threads = 0 if threads is None else _integer("threads", threads, 0, 1024)
    return _core.measure_rd_point(picture, str(name), codec, setting, threads)


def rd(pictures, codecs=None, sweep=None, threads=None, done=()):
    """The comparison of tessaran-cli rd as rows: every setting of every
    codec on every picture, coded, decoded and measured.

    pictures: arrays, paths of pictures (read_picture), or (name, array)
    pairs; a path's name is the path, an array's its index.
    codecs: names (default: every one of codecs(), fractal methods first).
    sweep: {name: [settings]} in place of a codec's default settings, as
    rd --sweep 'NAME=S1,S2' ("5/7", "6/8/30" for M.C., "q50" for JPEG).
    threads: threads of one fractal search (None: one per usable CPU).
    done: rows of an earlier run; those are kept, not run again.
    Returns a list of dicts with the columns RD_COLUMNS (picture, codec,
    setting, width, height, bytes, bpp, psnr, ssim, mse, encode_seconds,
    decode_seconds, error), in the order picture, codec, setting; M.C. runs
    with a fixed seed, so every column but RD_TIMES repeats exactly.
    pandas.DataFrame(rows) takes them as they are.
    """
    plan = _sweep_plan(codecs, sweep)
    known = {(r["picture"], r["codec"], r["setting"]): r for r in done if not r.get("error")}
    rows = []
    for name, picture in _named_pictures(pictures):
        array = None
        for codec, settings in plan:
            for setting in settings:
                key = (name, codec, setting)
                if key in known:
                    rows.append(known[key])
                    continue
                if array is None:
                    array = read_picture(picture) if isinstance(picture, str) else picture
                rows.append(rd_point(array, name, codec, setting, threads))
    return rows


def _named_pictures(pictures):
    out = []
    for i, p in enumerate(pictures):
        if isinstance(p, tuple) and len(p) == 2:
            out.append((str(p[0]), p[1]))
        elif isinstance(p, (str, os.PathLike)):
            out.append((os.fspath(p), os.fspath(p)))
        else:
            out.append((str(i), p))
    return out
