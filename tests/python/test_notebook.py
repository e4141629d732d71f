"""The example notebook of the docs: a well-formed nbformat 4 notebook,
kept without outputs, whose code cells run in order as they are, without
Jupyter (plots on matplotlib's Agg backend)."""

import json
import os
import pathlib

import pytest

NOTEBOOK = pathlib.Path(__file__).resolve().parents[2] / "docs" / "python-tour.ipynb"


def test_notebook_is_well_formed():
    notebook = json.loads(NOTEBOOK.read_text(encoding="utf-8"))
    assert notebook["nbformat"] == 4 and notebook["nbformat_minor"] >= 5
    assert notebook["metadata"]["kernelspec"]["language"] == "python"
    ids = [cell["id"] for cell in notebook["cells"]]
    assert len(set(ids)) == len(ids)
    for cell in notebook["cells"]:
        assert cell["cell_type"] in ("markdown", "code") and isinstance(cell["metadata"], dict)
        assert all(isinstance(line, str) for line in cell["source"])
        if cell["cell_type"] == "code":
            # Shipped clean: no outputs of whoever ran it last.
            assert cell["outputs"] == [] and cell["execution_count"] is None


def test_notebook_runs(tmp_path, monkeypatch):
    pytest.importorskip("matplotlib")
    monkeypatch.setenv("MPLBACKEND", "Agg")
    monkeypatch.chdir(tmp_path)
    notebook = json.loads(NOTEBOOK.read_text(encoding="utf-8"))
    namespace = {"__name__": "__main__"}
    for n, cell in enumerate(c for c in notebook["cells"] if c["cell_type"] == "code"):
        exec(compile("".join(cell["source"]), "%s, code cell %d" % (NOTEBOOK.name, n + 1), "exec"), namespace)
    # What the tour saves and shows.
    assert os.path.getsize("tour.tsi") > 0 and os.path.getsize("tour.tsq") > 0
    assert namespace["qt"].nbytes <= namespace["ts"].nbytes
    assert {r["codec"] for r in namespace["rows"]} == set(namespace["chosen"])
