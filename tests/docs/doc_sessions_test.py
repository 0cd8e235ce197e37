"""The Python sessions of the pages, run as they are written.

    python3 tests/docs/doc_sessions_test.py SOURCE_DIR    (the module on PYTHONPATH)

Every run of `>>>` lines in a page (a fenced python block or an indented block)
is a doctest: each statement runs, and what it prints must be what the page
shows. Sessions of one page share their names, as a reader's would.
"""
import doctest
import pathlib
import re
import sys

PAGES = ["README.md", "docs/guide.md", "docs/python.md"]


def sessions(text):
    """The blocks of a Markdown page that hold >>> lines, dedented, in order."""
    blocks, current, fenced = [], [], False
    for line in text.splitlines() + [""]:
        if re.match(r"^\s*```", line):
            fenced = not fenced
            if not fenced and current:
                blocks.append(current)
            current = []
            continue
        if fenced or line.startswith("    ") or (current and not line.strip()):
            current.append(line[4:] if not fenced else line)
        else:
            if current:
                blocks.append(current)
            current = []
    return ["\n".join(b) + "\n" for b in blocks if any(x.lstrip().startswith(">>>") for x in b)]


def main(argv):
    root = pathlib.Path(argv[1])
    failed = tried = 0
    for page in PAGES:
        globs = {}
        for number, block in enumerate(sessions((root / page).read_text(encoding="utf-8")), 1):
            test = doctest.DocTestParser().get_doctest(block, globs, f"{page} session {number}", page, 0)
            runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
            runner.run(test, clear_globs=False)
            globs.update(test.globs)  # the test ran on a copy
            failed += runner.failures
            tried += runner.tries
    print(f"doc_sessions_test: {tried} examples, {failed} failed", file=sys.stderr)
    return 1 if failed or not tried else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
