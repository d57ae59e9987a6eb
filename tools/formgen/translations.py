"""Qt Linguist sources of the two translation files.

The form's texts (context "MainWindow") are collected from the form tree as it
is written; the messages of classes come from messages.py.
"""

import xml.etree.ElementTree as ET

from uiwriter import CHINESE, DECIDED, ENGLISH

FORM_CONTEXT = "MainWindow"
LANGUAGES = {"en": ("en_US", ENGLISH, 1), "zh": ("zh_CN", CHINESE, 2)}


def _has_chinese(value):
    return any(ord(c) > 127 for c in value)


def collect(root):
    """Takes the translations off the form's <string> elements.

    Returns {language: {source: rendering}} for "en" and "zh"; raises
    ValueError for a Chinese text without an English decision or for one
    source rendered two ways.
    """
    found = {lang: {} for lang in LANGUAGES}
    for el in root.iter("string"):
        attributes = {k: el.attrib.pop(k) for k in (DECIDED, ENGLISH, CHINESE) if k in el.attrib}
        source = el.text or ""
        if not source or el.get("notr") == "true":
            continue
        if DECIDED not in attributes and _has_chinese(source):
            raise ValueError("no English text given for %r" % source)
        for lang, (_, key, _) in LANGUAGES.items():
            if key not in attributes:
                continue
            known = found[lang].setdefault(source, attributes[key])
            if known != attributes[key]:
                raise ValueError("%r has two %s texts: %r and %r"
                                 % (source, lang, known, attributes[key]))
    return found


def ts_file(lang, form_texts, messages):
    """The .ts text of one language: the form's context, then the classes' contexts."""
    locale, _, column = LANGUAGES[lang]
    contexts = {FORM_CONTEXT: list(form_texts.items())}
    for context, entries in messages.items():
        sources = [e[0] for e in entries]
        if len(set(sources)) != len(sources):
            raise ValueError("a message of %s is listed twice" % context)
        contexts[context] = [(e[0], e[column]) for e in entries if e[column] is not None]
    ts = ET.Element("TS", version="2.1", language=locale)
    for context in sorted(contexts):
        if not contexts[context]:
            continue
        ctx = ET.SubElement(ts, "context")
        ET.SubElement(ctx, "name").text = context
        for source, translation in contexts[context]:
            message = ET.SubElement(ctx, "message")
            ET.SubElement(message, "source").text = source
            ET.SubElement(message, "translation").text = translation
    ET.indent(ts, space="    ")
    return ('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE TS>\n'
            "<!-- Written by tools/formgen/formgen.py; edit its tables, not this file. -->\n"
            + ET.tostring(ts, encoding="unicode") + "\n")
