import os
from typing import Callable, Iterable, Iterator, Literal, Mapping, Optional, Sequence, Tuple, TypedDict, Union, overload

import numpy as np
import numpy.typing as npt

Picture = npt.NDArray[np.uint8]
PathLike = Union[str, os.PathLike[str]]

METHODS: Tuple[str, ...]
QUADTREE: str
BLOCK_DTYPE: np.dtype
QUADTREE_BLOCK_DTYPE: np.dtype
RD_COLUMNS: Tuple[str, ...]
RD_TIMES: Tuple[str, ...]

class Metrics(TypedDict):
    mse: float
    psnr: float
    ssim: float

class RdRow(TypedDict):
    picture: str
    codec: str
    setting: str
    width: int
    height: int
    bytes: int
    bpp: float
    psnr: float
    ssim: float
    mse: float
    encode_seconds: float
    decode_seconds: float
    error: str

class Codec(TypedDict):
    name: str
    label: str
    fractal: bool
    settings: list[str]

class _CompressedSet:
    def to_bytes(self) -> bytes: ...
    def save(self, path: PathLike, force: bool = False) -> None: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def shape(self) -> Tuple[int, int]: ...
    @property
    def contrast_bits(self) -> int: ...
    @property
    def brightness_bits(self) -> int: ...
    @property
    def scale_step(self) -> float: ...
    @property
    def offset_step(self) -> float: ...
    @property
    def psnr(self) -> float: ...
    @property
    def nbytes(self) -> int: ...
    @property
    def bpp(self) -> float: ...
    @property
    def encoding_seconds(self) -> int: ...

class TransformSet(_CompressedSet):
    @classmethod
    def from_bytes(cls, data: Union[bytes, bytearray, memoryview]) -> TransformSet: ...
    @property
    def mse(self) -> int: ...
    @property
    def blocks(self) -> np.ndarray: ...

class QuadtreeSet(_CompressedSet):
    @classmethod
    def from_bytes(cls, data: Union[bytes, bytearray, memoryview]) -> QuadtreeSet: ...
    @property
    def domain_step(self) -> int: ...
    @property
    def tolerance(self) -> Optional[float]: ...
    @property
    def mse(self) -> int: ...
    @property
    def fixed_width_bytes(self) -> int: ...
    @property
    def blocks(self) -> np.ndarray: ...

AnySet = Union[TransformSet, QuadtreeSet]

def to_grey(array: np.ndarray) -> Picture: ...
@overload
def encode(
    array: np.ndarray,
    method: Literal["quadtree"],
    contrast_bits: int = ...,
    brightness_bits: int = ...,
    threads: Optional[int] = ...,
    seed: None = ...,
    range: int = ...,
    progress: Optional[Callable[[int], object]] = ...,
    grey: bool = ...,
    tolerance: Optional[float] = ...,
    bytes: Optional[int] = ...,
    bpp: Optional[float] = ...,
    domain_step: Optional[int] = ...,
    classes: bool = ...,
) -> QuadtreeSet: ...
@overload
def encode(
    array: np.ndarray,
    method: str = ...,
    contrast_bits: int = ...,
    brightness_bits: int = ...,
    threads: Optional[int] = ...,
    seed: Optional[int] = ...,
    range: int = ...,
    progress: Optional[Callable[[int], object]] = ...,
    grey: bool = ...,
) -> TransformSet: ...
def part_count_limit(array: Union[np.ndarray, Tuple[int, ...]], method: str = ...) -> int: ...
def encode_part(
    array: np.ndarray,
    index: int,
    count: int,
    method: str = ...,
    contrast_bits: int = ...,
    brightness_bits: int = ...,
    threads: Optional[int] = ...,
    seed: Optional[int] = ...,
    range: int = ...,
    progress: Optional[Callable[[int], object]] = ...,
    grey: bool = ...,
    tolerance: Optional[float] = ...,
    domain_step: Optional[int] = ...,
    classes: bool = ...,
) -> bytes: ...
def merge(parts: Iterable[Union[bytes, PathLike, Tuple[str, bytes]]]) -> AnySet: ...
def load(path: PathLike) -> AnySet: ...
def read_picture(path: PathLike) -> Picture: ...
def decode(ts: AnySet, iterations: int = ..., scale: float = ..., start: Optional[Picture] = ...) -> Picture: ...
def iterate(ts: AnySet, iterations: int = ..., scale: float = ..., start: Optional[Picture] = ...) -> Iterator[Picture]: ...
def metrics(a: np.ndarray, b: np.ndarray) -> Metrics: ...
def codecs() -> list[Codec]: ...
def rd_point(picture: Picture, name: str, codec: str, setting: str, threads: Optional[int] = ...) -> RdRow: ...
def rd(
    pictures: Iterable[Union[Picture, PathLike, Tuple[str, Picture]]],
    codecs: Optional[Sequence[str]] = ...,
    sweep: Optional[Mapping[str, Sequence[str]]] = ...,
    threads: Optional[int] = ...,
    done: Iterable[RdRow] = ...,
) -> list[RdRow]: ...
