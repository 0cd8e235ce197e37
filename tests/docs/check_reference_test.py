"""scripts/check-reference against copies of the tree, each with one fault made in it.

    python3 tests/docs/check_reference_test.py SOURCE_DIR
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else __file__).resolve()
if SOURCE.is_file():
    SOURCE = SOURCE.parents[2]
FILES = ["include/tessarilkex", "cmake/version.hpp.in", "docs", "man", "python/package/__init__.py",
         "README.md", "BENCHMARKS.md", "CHANGELOG.md"]

# (what is done, file, text replaced or None to append, new text, a fault line to expect)
FAULTS = [
    ("a new exported call", "include/tessarilkex/agreement.hpp", "}  // namespace tessarilkex",
     "TESSARILKEX_API int newCall(int s);\n}  // namespace tessarilkex",
     "docs/library.md: tessarilkex::newCall() with 1 argument is in no row"),
    ("a new overload", "include/tessarilkex/agreement.hpp", "}  // namespace tessarilkex",
     "TESSARILKEX_API bool isAgreeingSize(std::int64_t s, std::int64_t p);\n}  // namespace tessarilkex",
     "man/tessarilkex.3: tessarilkex::isAgreeingSize() with 2 arguments is not in the SYNOPSIS"),
    ("a new public member of the record", "include/tessarilkex/tessarilkex.hpp",
     "  std::optional<mpz_class> PeerD;", "  std::optional<mpz_class> PeerD;\n  int Extra() const { return 0; }",
     "tessarilkex::TessarilKEx::Extra() with 0 arguments is in no row"),
    ("a new struct with a field", "include/tessarilkex/eavesdrop.hpp", "}  // namespace tessarilkex",
     "struct Odds {\n  double mantissa;\n};\n}  // namespace tessarilkex",
     "tessarilkex::Odds::mantissa (member) is in no row"),
    ("a new macro", "cmake/version.hpp.in", None, "#define TESSARILKEX_NEW_MACRO 1\n",
     "man/tessarilkex.3: TESSARILKEX_NEW_MACRO (macro) is not in the SYNOPSIS"),
    ("a call in the synopsis only", "man/tessarilkex.3", ".BR parseHex ()\n", "The reader\n",
     "tessarilkex::parseHex() with 1 argument is not described below the SYNOPSIS"),
    ("a Python name undocumented", "python/package/__init__.py", '    "Record",', '    "Record",\n    "extra",',
     "docs/python.md: tessarilkex.extra is in no row"),
    ("a new program", "man/tessaril-new.1", None, ".TH TESSARIL-NEW 1\n",
     "docs/building.md: the package table names no `tessaril-new`"),
    ("a research page missing from another's SEE ALSO", "man/tessaril-sizes.1",
     ".BR tessaril\\-analyze (1),\n", "", "man/tessaril-sizes.1: SEE ALSO does not name tessaril-analyze(1)"),
    ("a page without a summary", "docs/server.md", "<!-- summary:", "<!-- about:",
     "docs/server.md: no '<!-- summary: ... -->' line"),
    ("two pages of one title", "docs/benchmarks.md", "# Measuring speed", "# Benchmarks",
     "BENCHMARKS.md: the title 'Benchmarks' is also docs/benchmarks.md's"),
    ("a quote in a code span", "docs/guide.md", None, "\nrun `x --f='*A*'` here\n",
     "breaks the code span in Doxygen"),
    ("mathematics in bold", "docs/guide.md", None, "\n**Where $x = 1$.** text\n", "mathematics in bold"),
    ("a code span over two lines", "docs/guide.md", None, "\nsee `a\nb` here\n",
     "docs/guide.md:"),
]


class CheckReference(unittest.TestCase):
    def tree(self):
        root = pathlib.Path(self.enterContext(tempfile.TemporaryDirectory()))
        for name in FILES:
            source, target = SOURCE / name, root / name
            target.parent.mkdir(parents=True, exist_ok=True)
            if source.is_dir():
                shutil.copytree(source, target)
            elif source.exists():
                shutil.copy(source, target)
        return root

    def run_check(self, root):
        return subprocess.run([sys.executable, str(SOURCE / "scripts/check-reference"), str(root)],
                              capture_output=True, text=True, check=False)

    def test_the_tree_passes(self):
        result = self.run_check(self.tree())
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_each_fault_is_named(self):
        for what, name, old, new, expected in FAULTS:
            with self.subTest(what):
                root = self.tree()
                path = root / name
                text = path.read_text() if path.exists() else ""
                if old is None:
                    text += new
                else:
                    self.assertIn(old, text)
                    text = text.replace(old, new, 1)
                path.write_text(text)
                result = self.run_check(root)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(expected, result.stderr)


if __name__ == "__main__":
    unittest.main()
