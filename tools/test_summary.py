#!/usr/bin/env python3
"""Counts the tests of one or more ctest runs: `test_summary.py <build dir>...`.

Each build folder holds ctest's own report (Testing/ctest-results.xml, from
`ctest --output-junit`) and, for the test programs that run in shards, each
shard's Google Test report (test-results/<ctest name>.xml). A shard counts
its tests; a ctest entry without a report of its own (a fuzz run) counts as
one test. A shard that failed with no failed test in its report (a crash, a
leak found at exit) counts one failure more, and so does a shard that
failed before writing its report. Prints "N passed, N failed".
"""
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path


def count_build(folder: Path):
    passed = failed = 0
    ctest_report = folder / "Testing" / "ctest-results.xml"
    try:
        cases = ElementTree.parse(ctest_report).getroot().iter("testcase")
    except (OSError, ElementTree.ParseError) as error:
        print(f"{ctest_report}: no test report ({error})", file=sys.stderr)
        return 0, 1
    for case in cases:
        entry_failed = case.get("status") == "fail" or case.find("failure") is not None
        if case.get("status") in ("notrun", "disabled") or case.find("skipped") is not None:
            entry_failed = True
        report = folder / "test-results" / f"{case.get('name')}.xml"
        try:
            root = ElementTree.parse(report).getroot()
        except (OSError, ElementTree.ParseError):
            root = None
        if root is None:
            if entry_failed:
                failed += 1
            else:
                passed += 1
            continue
        tests = int(root.get("tests", 0))
        bad = int(root.get("failures", 0)) + int(root.get("errors", 0))
        passed += tests - bad - int(root.get("disabled", 0))
        failed += bad
        if entry_failed and bad == 0:
            failed += 1
    return passed, failed


def main(folders):
    passed = failed = 0
    for folder in folders:
        p, f = count_build(Path(folder))
        passed += p
        failed += f
    print(f"{passed} passed, {failed} failed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
