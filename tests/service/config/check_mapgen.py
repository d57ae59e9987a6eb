"""The committed parameter maps are what tools/mapgen/mapgen.py writes."""

import filecmp
import os
import subprocess
import sys
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))


def main():
    with tempfile.TemporaryDirectory() as out:
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "mapgen", "mapgen.py"), out],
                       check=True, stdout=subprocess.DEVNULL)
        names = ["config_limit_%d.xml" % n for n in range(1, 11)]
        match, mismatch, errors = filecmp.cmpfiles(out, os.path.join(ROOT, "resources", "Voltaro"), names,
                                                   shallow=False)
        if mismatch or errors:
            print("maps out of date with their generator:", " ".join(mismatch + errors))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
