#!/usr/bin/python3
"""Counts the entries of each context in both translation sources, read with
an XML reader of its own, against the figures the program is built to.

Every context must hold its figure, or exactly the count that DIFFERS gives
with its reason.
"""

import os
import sys
from xml.dom import minidom

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
FORM = "MainWindow"

FINAL = {
    "zh": {FORM: 2, "LogView": 43, "ChartsData": 21, "DownloadFileView": 17, "CreateFileView": 6,
           "BMS_Window": 5, "CurrTempChartsView": 4, "ConfigView": 3, "CapacityVATemperatureTimeView": 1,
           "CalibrationView": 0},
    "en": {FORM: 227, "LogView": 12, "BMS_Window": 2},
}

# Where the program holds another count than its figure, and why.
DIFFERS = {
    ("zh", "LogView"): (44, "a workbook that cannot be written is reported: \"Save log file error\""),
    ("zh", "CreateFileView"): (9, "a header refused before writing: \"File header error\", "
                                  "\"Data start address error\"; and the question before a description "
                                  "the file cannot carry is saved"),
    ("zh", "DownloadFileView"): (21, "16 messages of the page's steps, four refusals or a stall reported: "
                                     "\"File header error\", \"File does not match the BMS\", "
                                     "\"Please connect the BMS first\", \"Download failed\", and the question "
                                     "before the window closes during a download"),
    ("zh", "CalibrationView"): (1, "a model that is not printable ASCII gets no barcode: "
                                   "\"Barcode needs an ASCII model\""),
    ("en", "LogView"): (0, "the page's messages are written in English, and no English rendering is given "
                           "that differs from its source"),
    ("en", FORM): (226, "every form text given an English rendering has its entry; no 227th is given"),
}


def text_of(element):
    return "".join(n.data for n in element.childNodes if n.nodeType in (n.TEXT_NODE, n.CDATA_SECTION_NODE))


def contexts(lang):
    """{context: [(source, translation), ...]} of one .ts file."""
    dom = minidom.parse(os.path.join(ROOT, "resources", "translations", "voltaro_%s.ts" % lang))
    out = {}
    for ctx in dom.getElementsByTagName("context"):
        name = text_of(ctx.getElementsByTagName("name")[0])
        entries = out.setdefault(name, [])
        for message in ctx.getElementsByTagName("message"):
            entries.append((text_of(message.getElementsByTagName("source")[0]),
                            text_of(message.getElementsByTagName("translation")[0])))
    return out


def main():
    failures, notes = [], []
    found = {lang: contexts(lang) for lang in FINAL}
    for lang, figures in FINAL.items():
        for context, entries in sorted(found[lang].items()):
            sources = [s for s, _ in entries]
            if len(set(sources)) != len(sources):
                failures.append("%s %s: a source is listed twice" % (lang, context))
            if any(not t for _, t in entries):
                failures.append("%s %s: an entry without a translation" % (lang, context))
            if context not in figures:
                failures.append("%s: context %s is not expected" % (lang, context))
                continue
            held, why = DIFFERS.get((lang, context), (figures[context], None))
            if len(entries) != held:
                failures.append("%s %s: %d entries, %d expected" % (lang, context, len(entries), held))
            elif why:
                notes.append("%s %s: %d entries against %d: %s" % (lang, context, held, figures[context], why))
        for context in sorted(set(figures) - set(found[lang])):
            held, why = DIFFERS.get((lang, context), (figures[context], None))
            if held:
                failures.append("%s %s absent, %d expected" % (lang, context, held))
            else:
                notes.append("%s %s absent against %d: %s" % (lang, context, figures[context], why))
    # The Chinese file renders only the form texts that differ from their source.
    for source, translation in found["zh"].get(FORM, []):
        if source == translation:
            failures.append("zh %s renders %r as itself" % (FORM, source))
    for line in notes:
        print(line)
    for line in failures:
        print("FAIL " + line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
