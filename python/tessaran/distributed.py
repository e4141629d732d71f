"""Sweeps and split encodings as tasks on a Dask cluster.

    from distributed import Client, LocalCluster
    import tessaran.distributed as td
    client = Client(LocalCluster(n_workers=4, threads_per_worker=1))
    rows = td.rd(["/shared/a.bmp", "/shared/b.bmp"], client, table="rd.jsonl")
    ts = td.encode_split(picture, client, parts=16)

Pictures given as paths are read by the workers (shared storage); arrays are
sent to the cluster once each and shared by their tasks (held as the result
of a task, so a copy lost with its worker is made again). Every task is a
pure function of its inputs, so a task lost with its worker is run again
elsewhere and gives the same row or part; the results are those of a local
run (tessaran.rd, tessaran.encode).

Dask moves tasks and results between the client and the workers as pickles:
run the scheduler and the workers only where everything that can reach
their ports is trusted. The result table is JSON Lines and the parts are
tessaran's own checked part files, so neither is ever unpickled.
"""

import builtins
import json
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


def _row_task(picture, name, method, bits, threads, seed, range, iterations):
    array = tessaran.read_picture(picture) if isinstance(picture, str) else picture
    return tessaran.rd_row(array, name, method, tuple(bits), threads, seed, range, iterations)


def _part_task(picture, index, count, settings):
    array = tessaran.read_picture(picture) if isinstance(picture, str) else picture
    return tessaran.encode_part(array, index, count, **settings)


def read_table(path):
    """The rows of a result table (JSON Lines, one row a line); a last line
    cut short by an interrupted write is left out. [] when there is none."""
    rows = []
    try:
        with open(path, "r", encoding="utf-8") as f:
            lines = f.read().split("\n")
    except FileNotFoundError:
        return rows
    for number, line in enumerate(lines):
        if not line.strip():
            continue
        try:
            rows.append(json.loads(line))
        except ValueError:
            if number == len(lines) - 1:
                break  # the row being written when the run stopped
            raise ValueError("%s:%d: not a row of a result table" % (path, number + 1)) from None
    return rows


def _resume_table(path):
    # The rows of the table; a last line cut short is cut off the file, so
    # the rows added next begin on a line of their own.
    rows = read_table(path)
    try:
        with open(path, "rb+") as f:
            data = f.read()
            end = data.rfind(b"\n") + 1
            if end != len(data):
                f.truncate(end)
    except FileNotFoundError:
        pass
    return rows


def _append(path, row):
    with open(path, "a", encoding="utf-8") as f:
        f.write(json.dumps(row, sort_keys=True) + "\n")
        f.flush()
        os.fsync(f.fileno())


def _key(row):
    return (row["picture"], row["codec"], row["setting"])


def rd(
    pictures,
    client,
    methods=tessaran.METHODS,
    bits=tessaran.BIT_PAIRS,
    threads=None,
    seed=0,
    range=10,
    iterations=20,
    table=None,
):
    """tessaran.rd() with every (picture, method, bits) a task on client.

    pictures: paths (read by the workers), arrays or (name, array) pairs
    (sent once each). threads: search threads of each task (default 1).
    table: path of a result table (JSON Lines); the rows already in it are
    kept and not run again, and every new row is added to it as it comes,
    so a run stopped anywhere goes on from where it was. Returns the rows in
    tessaran.rd()'s order, the same rows it gives.
    """
    from distributed import as_completed

    threads = _worker_threads(threads)
    done = {_key(r): r for r in _resume_table(table)} if table else {}
    named = tessaran._named_pictures(pictures)
    sent = {}
    order = []
    futures = {}
    for name, picture in named:
        for method in methods:
            for pair in bits:
                key = (name, method, "%d/%d" % tuple(pair))
                order.append(key)
                if key in done or key in futures.values():
                    continue
                if not isinstance(picture, str) and name not in sent:
                    sent[name] = _send(client, picture)
                source = picture if isinstance(picture, str) else sent[name]
                future = client.submit(
                    _row_task, source, name, method, tuple(pair), threads, seed, range, iterations, pure=False
                )
                futures[future] = key
    rows = dict(done)
    for future in as_completed(list(futures)):
        row = future.result()
        rows[futures[future]] = row
        if table:
            _append(table, row)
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
):
    """Encodes a picture in parts (tessaran.encode_part), each a task on
    client, and merges them: the TransformSet of tessaran.encode() for the
    same picture and settings, the CPU seconds aside (the parts' sum).

    picture: a 2-D uint8 array (sent once) or the path of a picture the
    workers read. threads: search threads of each part (default 1).
    M.C. needs a seed.
    """
    settings = dict(
        method=method,
        contrast_bits=contrast_bits,
        brightness_bits=brightness_bits,
        threads=_worker_threads(threads),
        seed=seed,
        range=range,
    )
    if isinstance(picture, (str, os.PathLike)):
        source = os.fspath(picture)
        shape = tessaran.read_picture(source).shape
    else:
        tessaran._picture(picture, False)
        shape = picture.shape
        source = _send(client, picture)
    limit = tessaran._core.block_rows(shape[1], shape[0])
    count = tessaran._integer("parts", parts, 1, limit)
    if tessaran._core.method_uses_range(method) and seed is None:
        raise ValueError("parts of an %s encoding need a seed, so that every part draws the same positions" % method)
    futures = [client.submit(_part_task, source, i, count, settings, pure=False) for i in builtins.range(count)]
    results = client.gather(futures)
    return tessaran.merge([("part %d/%d" % (i + 1, count), data) for i, data in enumerate(results)])

