#!/usr/bin/python3
"""Writes forms/mainwindow.ui, the main form "MainWindow", from the page tables.

    tools/formgen/formgen.py          rewrite the form
    tools/formgen/formgen.py --check  exit 1 if the committed form is stale
"""

import os
import sys
import xml.etree.ElementTree as ET

import monitoring
import sidepanel
from uiwriter import (boolean, name_spacers, font_family, geometry, max_size, min_size, number, policy, text,
                      widget)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FORM = os.path.join(ROOT, "forms", "mainwindow.ui")

WIDTH, HEIGHT = 1180, 660

# Pages whose contents are not laid out yet stay as empty tabs.
EMPTY_PAGES = [
    ("config", "配置"),
    ("calibration", "校准"),
    ("log", "日志"),
    ("voltage_line", "电压曲线"),
    ("current_line", "电流和温度曲线"),
    ("download", "下载文件"),
    ("create_file_tab", "生成文件"),
]

CUSTOM_WIDGETS = [
    ("ClickQLabel", "QLabel", "app/clickqlabel.h"),
    ("ClickComboBox", "QComboBox", "app/clickcombobox.h"),
]


def tab_widget():
    pages = [monitoring.page()]
    pages += [widget("QWidget", name, attributes=[("title", title)]) for name, title in EMPTY_PAGES]
    return widget("QTabWidget", "set_and_version", boolean("enabled", True),
                  geometry(160, 5, 1180, 660), policy("Fixed", "Fixed"), font_family(),
                  text("asasf", "accessibleName"), number("currentIndex", 0), children=pages)


def form():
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
    ET.indent(ui, space=" ")
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(ui, encoding="unicode") + "\n"


def main():
    generated = form()
    if sys.argv[1:] == ["--check"]:
        with open(FORM, encoding="utf-8") as f:
            if f.read() != generated:
                print("forms/mainwindow.ui differs from tools/formgen output; run tools/formgen/formgen.py")
                return 1
        return 0
    with open(FORM, "w", encoding="utf-8") as f:
        f.write(generated)
    return 0


if __name__ == "__main__":
    sys.exit(main())
