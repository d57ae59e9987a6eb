#!/usr/bin/python3
"""Writes forms/mainwindow.ui, the main form "MainWindow", from the page tables,
and the translation sources resources/translations/voltaro_{en,zh}.ts from the
same tables and the class messages of messages.py.

    tools/formgen/formgen.py          rewrite the form and the translations
    tools/formgen/formgen.py --check  exit 1 if a committed file is stale
"""

import os
import sys
import xml.etree.ElementTree as ET

import messages
import sidepanel
import translations
from pages import (calibrationview, configview, createfileview, currtempchartsview, downloadfileview, logview,
                   monitoring, volchartsview)
from uiwriter import (boolean, name_spacers, font_family, geometry, max_size, min_size, number, policy, text,
                      widget)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FORM = os.path.join(ROOT, "forms", "mainwindow.ui")
TS = os.path.join(ROOT, "resources", "translations", "voltaro_%s.ts")

WIDTH, HEIGHT = 1180, 660

# The tabs in order; each page module builds its own tab and is named after
# the class that works it.
PAGES = [monitoring, configview, calibrationview, logview, volchartsview, currtempchartsview, downloadfileview,
         createfileview]

CUSTOM_WIDGETS = [
    ("ClickQLabel", "QLabel", "clickqlabel.h"),
    ("ClickComboBox", "QComboBox", "clickcombobox.h"),
    ("WrapAnywhereLabel", "QLabel", "wrapanywherelabel.h"),
]


def tab_widget():
    pages = [module.page() for module in PAGES]
    return widget("QTabWidget", "set_and_version", boolean("enabled", True),
                  geometry(160, 5, 1180, 660), policy("Fixed", "Fixed"), font_family(),
                  text("asasf", "accessibleName"), number("currentIndex", 0), children=pages)


def form():
    """The form's .ui text and its texts' translations by language."""
    ui = ET.Element("ui", version="4.0")
    ET.SubElement(ui, "class").text = "MainWindow"
    central = widget("QWidget", "centralWidget", min_size(WIDTH, 600),
                     children=[tab_widget()] + sidepanel.widgets())
    ui.append(widget("QMainWindow", "MainWindow", geometry(0, 0, WIDTH, HEIGHT),
                     min_size(WIDTH, HEIGHT), max_size(WIDTH, HEIGHT), text("MainWindow", "windowTitle"),
                     children=[central]))
    custom = ET.SubElement(ui, "customwidgets")
    for cls, base, header in CUSTOM_WIDGETS:
        entry = ET.SubElement(custom, "customwidget")
        ET.SubElement(entry, "class").text = cls
        ET.SubElement(entry, "extends").text = base
        ET.SubElement(entry, "header").text = header
    ET.SubElement(ui, "resources")
    ET.SubElement(ui, "connections")
    name_spacers(ui)
    texts = translations.collect(ui)
    ET.indent(ui, space=" ")
    return ('<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(ui, encoding="unicode") + "\n",
            texts)


def outputs():
    """Each generated file's path and text."""
    ui, texts = form()
    files = {FORM: ui}
    for lang in translations.LANGUAGES:
        files[TS % lang] = translations.ts_file(lang, texts[lang], messages.MESSAGES)
    return files


def main():
    files = outputs()
    if sys.argv[1:] == ["--check"]:
        stale = []
        for path, generated in files.items():
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != generated:
                        stale.append(path)
            except FileNotFoundError:
                stale.append(path)
        for path in stale:
            print("%s differs from tools/formgen output; run tools/formgen/formgen.py"
                  % os.path.relpath(path, ROOT))
        return 1 if stale else 0
    for path, generated in files.items():
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(generated)
    return 0


if __name__ == "__main__":
    sys.exit(main())
