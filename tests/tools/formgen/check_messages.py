#!/usr/bin/python3
"""Fails when a text the code gives to tr() is neither among the generator's
messages (tools/formgen/messages.py) nor on the list below of texts shown as
written, or when messages.py lists a text no code translates. lupdate reads
the sources, so a text reaching tr() through a variable must be marked with
QT_TR_NOOP to be seen."""

import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
SOURCES = ["app", "link", "monitor", "service"]

# Texts given to tr() that no translation file renders: both languages show them as written.
UNTRANSLATED = {
    "CalibrationView": [
        # Warning boxes and the barcode caption.
        "warning", "test", "Input Error: length 1 ~ 16", "Input Error: ASCII characters only",
        "Input Error: at most %1 bytes", "Input Number Error: Limit ", "PC Clock Error",
        "ZBarcode_Create create failed!", "S/N of BT ",
    ],
    "CellVoltageView": [
        # The cell strip's tool tip.
        "最高串:", "最低串:", "电压:", "mV",
    ],
    "CreateFileView": [
        # File dialog filters.
        "Config File (*.kqc)", "Program file (*.bin *.hex);;Config file (*.xml *.json)",
    ],
    "DownloadFileView": [
        "Program file (*.kqp);;Config file (*.kqc)",
    ],
}


def lupdate():
    for candidate in (shutil.which("lupdate"), "/usr/lib/qt5/bin/lupdate"):
        if candidate and os.path.exists(candidate):
            return candidate
    sys.exit("lupdate not found (qttools5-dev-tools)")


def translated_in_code():
    """(context, source) of every text lupdate finds in the sources."""
    with tempfile.TemporaryDirectory() as out:
        ts = os.path.join(out, "code.ts")
        subprocess.run([lupdate(), "-silent", "-no-obsolete", "-locations", "none", "-extensions", "cpp,h"]
                       + [os.path.join(ROOT, d) for d in SOURCES] + ["-ts", ts], check=True)
        found = set()
        for context in ET.parse(ts).getroot().iter("context"):
            name = context.find("name").text
            for message in context.iter("message"):
                found.add((name, message.find("source").text))
        return found


def main():
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.join(ROOT, "tools", "formgen"))
    import messages
    listed = {(context, entry[0]) for context, entries in messages.MESSAGES.items() for entry in entries}
    as_written = {(context, text) for context, texts in UNTRANSLATED.items() for text in texts}
    found = translated_in_code()
    failed = False
    for context, text in sorted(found - listed - as_written):
        print("tr() text in no table: %s %r" % (context, text))
        failed = True
    for context, text in sorted((listed | as_written) - found):
        print("listed text no code translates: %s %r" % (context, text))
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
