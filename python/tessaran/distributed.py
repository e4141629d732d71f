"""Sweeps and split encodings as tasks on a Dask cluster.

    from distributed import Client, LocalCluster
    import tessaran.distributed as td
    client = Client(LocalCluster(n_workers=4, threads_per_worker=1))
    rows = td.rd(["/shared/a.bmp", "/shared/b.bmp"], client, table="rd.jsonl")
    # pandas.DataFrame(rows); the table is tessaran-cli rd --json's
    ts = td.encode_split(picture, client, parts=16)

Pictures given as paths are read by the workers (shared storage); arrays are
sent to the cluster once each and shared by their tasks (held as the result
of a task, so a copy lost with its worker is made again). Every task is a
pure function of its inputs, so a task lost with its worker is run again
elsewhere and gives the same row or part; the results are those of a local
run (tessaran.rd, tessaran.encode).

Dask moves tasks and results between the client and the workers as pickles:
run the scheduler and the workers only where everything that can reach
their ports is trusted. The result table is tessaran-cli rd's (CSV or JSON
Lines) and the parts are tessaran's own checked part files, so neither is
ever unpickled.
"""

import builtins
import os

import tessaran

__all__ = ["rd", "encode_split", "read_table"]


def _worker_threads(threads):
    # One search thread per task by default: the cluster's tasks run side by
    # side, one per worker thread.
    return 1 if threads is None else threads


def _hold(picture):
    return picture


def _send(client, picture):
    # The picture as a task of its own, so it goes to the cluster once and
    # every task that reads it shares it; unlike scattered data, a copy lost
    # with its worker is made again from the task.
    return client.submit(_hold, picture, pure=False)


def _row_task(picture, name, codec, setting, threads):
    array = tessaran.read_picture(picture) if isinstance(picture, str) else picture
    return tessaran.rd_point(array, name, codec, setting, threads)


def _part_task(picture, index, count, settings):
    array = tessaran.read_picture(picture) if isinstance(picture, str) else picture
    return tessaran.encode_part(array, index, count, **settings)


def _format_of(path):
    return "csv" if os.fspath(path).endswith(".csv") else "jsonl"


def read_table(path):
    """The rows of a result table of tessaran-cli rd (CSV for a name ending
    in .csv, else JSON Lines); a last row cut short by a run that was killed
    is left out. [] when there is no file; ValueError when it is not a table."""
    try:
        with open(path, "rb") as f:
            data = f.read()
    except FileNotFoundError:
        return []
    content = tessaran._core.read_rd_table(data, _format_of(path))
    if not content["is_table"]:
        raise ValueError("%s: %s" % (os.fspath(path), content["refusal"]))
    return content["rows"]


class _Table:
    # Appends rows to a result table of tessaran-cli rd's: a header for a new
    # CSV table, one write a row. A row cut short by a run that was killed is
    # cut off the file first, so the table stays whole for every later run.
    def __init__(self, path):
        self.path = os.fspath(path)
        self.format = _format_of(self.path)
        self.rows = read_table(self.path)
        with open(self.path, "ab+") as f:
            f.seek(0)
            data = f.read()
            if data and not data.endswith(b"\n"):
                data = data[: data.rfind(b"\n") + 1]
                f.truncate(len(data))
            if not data:
                f.write(tessaran._core.rd_table_header(self.format).encode())

    def append(self, row):
        line = tessaran._core.format_rd_row(row, self.format).encode()
        with open(self.path, "ab") as f:
            f.write(line)
            f.flush()
            os.fsync(f.fileno())


def _key(row):
    return (row["picture"], row["codec"], row["setting"])


def rd(pictures, client, codecs=None, sweep=None, threads=None, table=None):
    """tessaran.rd() with every point (picture, codec, setting) a task on
    client; the same rows, in the same order.

    pictures: paths (read by the workers), arrays or (name, array) pairs
    (sent once each). threads: threads of each fractal search (default 1:
    the tasks run side by side). table: a result table of tessaran-cli rd
    (CSV when its name ends in .csv, else JSON Lines); its measured rows are
    kept and not run again, and every new row is added to it as it comes,
    so a run stopped anywhere goes on where it stopped, here or with
    tessaran-cli rd --json/--csv on the same table.
    """
    from distributed import as_completed

    threads = _worker_threads(threads)
    plan = tessaran._sweep_plan(codecs, sweep)
    writer = _Table(table) if table else None
    done = {_key(r): r for r in writer.rows if not r["error"]} if writer else {}
    sent = {}
    order = []
    futures = {}
    for name, picture in tessaran._named_pictures(pictures):
        for codec, settings in plan:
            for setting in settings:
                key = (name, codec, setting)
                order.append(key)
                if key in done or key in futures.values():
                    continue
                if not isinstance(picture, str) and name not in sent:
                    sent[name] = _send(client, tessaran._grey_array(picture))
                source = picture if isinstance(picture, str) else sent[name]
                future = client.submit(_row_task, source, name, codec, setting, threads, pure=False)
                futures[future] = key
    rows = dict(done)
    for future in as_completed(list(futures)):
        row = future.result()
        rows[futures[future]] = row
        if writer:
            writer.append(row)
    return [rows[key] for key in order]


def encode_split(
    picture,
    client,
    parts,
    method="classical",
    contrast_bits=5,
    brightness_bits=7,
    threads=None,
    seed=None,
    range=10,
    tolerance=None,
    domain_step=None,
    classes=False,
):
    """Encodes a picture in parts (tessaran.encode_part), each a task on
    client, and merges them: the TransformSet of tessaran.encode() for the
    same picture and settings (the QuadtreeSet for method="quadtree"), the
    CPU seconds aside (the parts' sum).

    picture: a 2-D uint8 array (sent once) or the path of a picture the
    workers read. threads: search threads of each part (default 1).
    M.C. needs a seed; the quadtree takes tolerance, domain_step and classes
    as tessaran.encode does, and is split by rows of 32 x 32 tiles.
    """
    settings = dict(
        method=method,
        contrast_bits=contrast_bits,
        brightness_bits=brightness_bits,
        threads=_worker_threads(threads),
        seed=seed,
        range=range,
    )
    if method == tessaran.QUADTREE:
        settings.update(tolerance=tolerance, domain_step=domain_step, classes=classes)
    if isinstance(picture, (str, os.PathLike)):
        source = os.fspath(picture)
        shape = tessaran.read_picture(source).shape
    else:
        tessaran._picture(picture, False, method)
        shape = picture.shape
        source = _send(client, picture)
    count = tessaran._integer("parts", parts, 1, tessaran.part_count_limit(shape, method))
    if tessaran._core.method_uses_range(method) and seed is None:
        raise ValueError("parts of an %s encoding need a seed, so that every part draws the same positions" % method)
    futures = [client.submit(_part_task, source, i, count, settings, pure=False) for i in builtins.range(count)]
    results = client.gather(futures)
    return tessaran.merge([("part %d/%d" % (i + 1, count), data) for i, data in enumerate(results)])

