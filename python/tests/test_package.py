"""The package follows Python's conventions: its version is the library's
and its metadata says so, it is typed, and it gives the extension's names."""

import importlib.metadata
import os
import pathlib

import tessarilkex as t


def test_version_is_the_library_version_and_in_the_metadata() -> None:
    assert t.__version__ == os.environ["TESSARILKEX_VERSION"]
    assert importlib.metadata.version("tessarilkex") == t.__version__ == t.version()
    metadata = importlib.metadata.metadata("tessarilkex")
    assert metadata["Name"] == "tessarilkex"
    assert metadata["License"] == "MIT"
    assert "broken" in metadata["Summary"]


def test_typed_with_its_stubs_beside_it() -> None:
    package = pathlib.Path(t.__file__).parent
    assert (package / "py.typed").is_file()
    assert (package / "_tessarilkex.pyi").is_file()


def test_package_gives_every_public_name_of_the_extension() -> None:
    public = {name for name in vars(t._tessarilkex) if not name.startswith("_")}
    assert set(t.__all__) == public
    assert all(getattr(t, name) is getattr(t._tessarilkex, name) for name in public)
    assert t.Record.__module__ == "tessarilkex" and t.__doc__ and "broken" in t.__doc__
