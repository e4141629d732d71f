import os
from typing import Any, Iterable, Mapping, Optional, Sequence, Tuple, Union

from . import AnySet, Picture, RdRow

def read_table(path: Union[str, os.PathLike[str]]) -> list[RdRow]: ...
def rd(
    pictures: Iterable[Union[Picture, str, Tuple[str, Picture]]],
    client: Any,
    codecs: Optional[Sequence[str]] = ...,
    sweep: Optional[Mapping[str, Sequence[str]]] = ...,
    threads: Optional[int] = ...,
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
    tolerance: Optional[float] = ...,
    domain_step: Optional[int] = ...,
    classes: bool = ...,
) -> AnySet: ...
