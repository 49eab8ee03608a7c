"""What help() and an editor show: a docstring on every public name, and a
type stub that declares exactly what the module has."""

import ast
import pathlib

import quorvane


def public(names):
    return {n for n in names if not n.startswith("_") or n in ("__len__",)}


def stub_names():
    stub = pathlib.Path(quorvane.__file__).with_name("_core.pyi")
    tree = ast.parse(stub.read_text())
    module = set()
    grid = set()
    for node in tree.body:
        if isinstance(node, ast.AnnAssign):
            module.add(node.target.id)
        elif isinstance(node, ast.ClassDef) and node.name == "Grid":
            module.add("Grid")
            grid = {item.name for item in node.body if isinstance(item, ast.FunctionDef)}
    return module, grid


def test_every_public_name_has_a_docstring():
    assert quorvane.__doc__ and quorvane.Grid.__doc__
    for name in public(dir(quorvane.Grid)):
        assert getattr(quorvane.Grid, name).__doc__, name


def test_the_stub_declares_the_module():
    module, grid = stub_names()
    assert module == set(quorvane.__all__)
    has = public(dir(quorvane.Grid))
    if not quorvane.RASTER_SUPPORT:
        has |= {"from_raster", "write_raster"}  # declared for builds with GDAL
    assert grid == has
