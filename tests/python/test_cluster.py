"""tessaran.distributed on a real cluster: a LocalCluster of three worker
processes runs a small sweep and a split encoding while one worker is
killed in each, and a quadtree split by rows of tiles, and the results are those of a local run, complete, with
nothing lost or doubled. Every wait is bounded."""

import os
import signal
import threading

import pytest

import tessaran
import tessaran.distributed as td
from conftest import natural_picture

distributed = pytest.importorskip("distributed")

WAIT = 240  # seconds any one wait may take on a loaded machine


def killer(marker, prefix):
    # A worker plugin that kills its own worker process, once across the
    # cluster (the first to create marker), just after a task whose key
    # begins with prefix has finished there and before the result is sent:
    # the work is lost with the worker and must be done again elsewhere.
    # Made in a function, so the workers get the class by value.
    class KillOnce(distributed.WorkerPlugin):
        name = "kill-once-" + prefix

        def transition(self, key, start, finish, **kwargs):
            if finish != "memory" or not str(key).startswith(prefix):
                return
            try:
                os.close(os.open(marker, os.O_CREAT | os.O_EXCL | os.O_WRONLY))
            except FileExistsError:
                return
            os.kill(os.getpid(), signal.SIGKILL)

    return KillOnce()


def bounded(call):
    # Runs call on a thread and waits at most WAIT seconds for it.
    out = {}

    def run():
        try:
            out["value"] = call()
        except BaseException as e:  # handed to the test below
            out["error"] = e

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    thread.join(WAIT)
    assert not thread.is_alive(), "the cluster did not finish within %d s" % WAIT
    if "error" in out:
        raise out["error"]
    return out["value"]


def same_rows(a, b):
    # Equal but for the times, the figures to the table's six decimals.
    assert len(a) == len(b)
    for x, y in zip(a, b):
        assert x.keys() == y.keys()
        for k in x:
            if k in tessaran.RD_TIMES:
                continue
            assert x[k] == (pytest.approx(y[k], abs=1e-6) if isinstance(y[k], float) else y[k]), (key(x), k)


def key(row):
    return (row["picture"], row["codec"], row["setting"])


def without_seconds(tsi):
    return tsi[:12] + tsi[16:]


def test_a_lost_worker_loses_nothing(tmp_path):
    pictures = [("a", natural_picture(256, 256, seed=11)), ("b", natural_picture(264, 256, seed=12))]
    path = tmp_path / "c.bmp"
    split_picture = natural_picture(256, 288, seed=13)
    settings = dict(codecs=("fast", "mc", "jpeg"), sweep={"jpeg": ["q30", "q70"]}, threads=1)
    local_rows = tessaran.rd(pictures, **settings)
    local_set = tessaran.encode(split_picture, method="classical", threads=1)
    local_quadtree = tessaran.encode(split_picture, method="quadtree", tolerance=5, threads=1)

    # The table of a run stopped after its first row, in the middle of the second.
    table = tmp_path / "rd.jsonl"
    table.write_text(
        tessaran._core.format_rd_row(local_rows[0], "jsonl") + tessaran._core.format_rd_row(local_rows[1], "jsonl")[:25]
    )

    with distributed.LocalCluster(
        n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None, silence_logs=40
    ) as cluster, distributed.Client(cluster, timeout=WAIT) as client:
        client.wait_for_workers(3, timeout=WAIT)
        client.register_worker_plugin(killer(str(tmp_path / "killed-rd"), "_row_task"))
        client.register_worker_plugin(killer(str(tmp_path / "killed-part"), "_part_task"))
        rows = bounded(lambda: td.rd(pictures, client, table=str(table), **settings))
        split = bounded(lambda: td.encode_split(split_picture, client, parts=6, method="classical"))
        quadtree = bounded(lambda: td.encode_split(split_picture, client, parts=4, method="quadtree", tolerance=5))

    assert os.path.exists(tmp_path / "killed-rd") and os.path.exists(tmp_path / "killed-part")
    same_rows(rows, local_rows)
    # Every row once in the table: the one kept, the torn one done again.
    kept = td.read_table(table)
    assert sorted(map(key, kept)) == sorted(map(key, local_rows))
    same_rows(sorted(kept, key=key), sorted(rows, key=key))
    assert without_seconds(split.to_bytes()) == without_seconds(local_set.to_bytes())
    # The quadtree's parts by rows of tiles, merged: the local .tsq.
    assert isinstance(quadtree, tessaran.QuadtreeSet)
    assert tessaran._core.quadtree_with_seconds(quadtree.to_bytes(), 0) == tessaran._core.quadtree_with_seconds(
        local_quadtree.to_bytes(), 0
    )
