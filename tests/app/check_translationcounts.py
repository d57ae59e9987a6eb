#!/usr/bin/python3
"""Counts the entries of each context in both translation sources, read with
an XML reader of its own, against the figures the program is built to.

A context present must hold its full count. The English form context reaches
its figure only when every page's form exists, that is when every class
context is present; until then its count is printed. Contexts of pages still
being built (STILL_BUILT) are printed, not failed, while they differ.
"""

import os
import sys
from xml.dom import minidom

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FORM = "MainWindow"

FINAL = {
    "zh": {FORM: 2, "LogView": 43, "ChartsData": 21, "DownloadFileView": 17, "CreateFileView": 6,
           "BMS_Window": 5, "CurrTempChartsView": 4, "ConfigView": 3, "CapacityVATemperatureTimeView": 1},
    "en": {FORM: 227, "LogView": 12, "BMS_Window": 2},
}

STILL_BUILT = {"LogView", "DownloadFileView", "CreateFileView"}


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
    class_contexts = {c for lang in FINAL for c in FINAL[lang] if c != FORM}
    every_page_done = class_contexts <= set(found["zh"]) | set(found["en"]) and not STILL_BUILT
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
            line = "%s %s: %d entries, %d expected" % (lang, context, len(entries), figures[context])
            if len(entries) == figures[context]:
                continue
            if context in STILL_BUILT or (context == FORM and lang == "en" and not every_page_done):
                notes.append("not yet: " + line)
            else:
                failures.append(line)
        for context in sorted(set(figures) - set(found[lang])):
            notes.append("not yet: %s %s absent, %d expected" % (lang, context, figures[context]))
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
