#!/usr/bin/python3
"""Fails when forms/mainwindow.ui or the translation sources were edited by hand
or not regenerated."""

import os
import subprocess
import sys

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
sys.exit(subprocess.call([sys.executable, "-B", os.path.join(root, "tools", "formgen", "formgen.py"),
                          "--check"]))
