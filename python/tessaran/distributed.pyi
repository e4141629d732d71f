import os
from typing import Any, Iterable, Optional, Sequence, Tuple, Union

from . import Picture, RdRow, TransformSet

def read_table(path: Union[str, os.PathLike[str]]) -> list[RdRow]: ...
def rd(
    pictures: Iterable[Union[Picture, str, Tuple[str, Picture]]],
    client: Any,
    methods: Sequence[str] = ...,
    bits: Sequence[Tuple[int, int]] = ...,
    threads: Optional[int] = ...,
    seed: int = ...,
    range: int = ...,
    iterations: int = ...,
    table: Optional[Union[str, os.PathLike[str]]] = ...,
) -> list[RdRow]: ...
def encode_split(
    picture: Union[Picture, str, os.PathLike[str]],
    client: Any,
    parts: int,
    method: str = ...,
    contrast_bits: int = ...,
    brightness_bits: int = ...,
    threads: Optional[int] = ...,
    seed: Optional[int] = ...,
    range: int = ...,
) -> TransformSet: ...
