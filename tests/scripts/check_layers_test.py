#!/usr/bin/env python3
"""Cases for scripts/check-layers: each makes a small tree with one including file and the file
it includes, runs the check over it and compares whether it fails, and on a failure that the
report names the including file and line."""

import os
import subprocess
import sys
import tempfile

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                     "check-layers")

# (including file, its include line, the file that exists to be included, fails)
CASES = [
    # Layers: downwards and sideways inside a layer are allowed, upwards is not.
    ("media/A.cpp", '#include "imaging/B.h"', "imaging/B.h", False),
    ("imaging/A.cpp", '#include "imaging/B.h"', "imaging/B.h", False),
    ("imaging/A.cpp", '#include "media/B.h"', "media/B.h", True),
    ("app/A.cpp", '#include "swf/B.h"', "swf/B.h", False),
    ("swf/A.h", '#include "app/B.h"', "app/B.h", True),
    ("foundation/A.h", '#include "ui/B.h"', "ui/B.h", True),
    ("capture/A.cpp", '#include "media/B.h"', "media/B.h", False),
    ("media/A.cpp", '#include "capture/B.h"', "capture/B.h", True),
    # Every platform area is below every other layer; no platform area includes a layer.
    ("foundation/A.h", '#include "platform/nav/B.h"', "platform/nav/B.h", False),
    ("platform/quickdraw/A.h", '#include "foundation/B.h"', "foundation/B.h", True),
    # Platform areas follow their own order.
    ("platform/files/A.cpp", '#include "platform/process/B.h"', "platform/process/B.h", False),
    ("platform/process/A.cpp", '#include "platform/files/B.h"', "platform/files/B.h", True),
    ("platform/quickdraw/A.cpp", '#include "platform/resources/B.h"', "platform/resources/B.h",
     False),
    ("platform/resources/A.h", '#include "platform/quickdraw/B.h"', "platform/quickdraw/B.h",
     True),
    ("platform/base/A.h", '#include "platform/text/B.h"', "platform/text/B.h", True),
    ("platform/nav/A.cpp", '#include "platform/base/B.h"', "platform/base/B.h", False),
    # An area the order does not know may include every area; no known area may include it.
    ("platform/newarea/A.cpp", '#include "platform/nav/B.h"', "platform/nav/B.h", False),
    ("platform/nav/A.cpp", '#include "platform/newarea/B.h"', "platform/newarea/B.h", True),
    # Relative includes are found as the compiler finds them.
    ("imaging/A.cpp", '#include "B.h"', "imaging/B.h", False),
    ("ui/A.cpp", '#include "../app/B.h"', "app/B.h", True),
    ("app/A.cpp", '#include "../ui/B.h"', "ui/B.h", False),
    # Spacing inside the directive does not hide an include; a comment is not one.
    ("imaging/A.cpp", '#  include "media/B.h"', "media/B.h", True),
    ("imaging/A.cpp", '// #include "media/B.h"', "media/B.h", False),
    # Tests, benchmarks, fuzz targets and tools may include anything.
    ("tests/x/A.cpp", '#include "app/B.h"', "app/B.h", False),
    ("bench/A.cpp", '#include "app/B.h"', "app/B.h", False),
    # A system include is not the project's.
    ("platform/base/A.h", "#include <app/B.h>", "app/B.h", False),
]


def run_case(including, line, included, fails):
    with tempfile.TemporaryDirectory() as root:
        for path, text in ((included, "#pragma once\n"), (including, "// a file\n" + line + "\n")):
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        result = subprocess.run([sys.executable, CHECK, "--root", root], capture_output=True,
                                text=True)
    problems = []
    if (result.returncode != 0) != fails:
        problems.append(f"exit status {result.returncode}")
    if fails and f"{including}:2: " not in result.stdout:
        problems.append(f"report does not name {including}:2: {result.stdout!r}")
    if not fails and result.stdout:
        problems.append(f"reports {result.stdout!r}")
    return problems


def main():
    failed = 0
    for case in CASES:
        problems = run_case(*case)
        if problems:
            failed += 1
            print(f"FAIL {case[0]} with {case[1]!r} (expected to "
                  f"{'fail' if case[3] else 'pass'}): {'; '.join(problems)}")
    if failed:
        print(f"{failed} of {len(CASES)} cases failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
