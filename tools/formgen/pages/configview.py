"""Page `config`: parameter rows from the maps."""

import xml.etree.ElementTree as ET

from uiwriter import (boolean, enum, geometry, grid, hbox, hspacer, item, layout, layout_widget, led_label,
                      number, policy, text, vspacer, widget)

# Class messages of this page's classes, by context, in messages.py's form.
MESSAGES = {
    "ConfigView": [
        # File dialogs of the save and open buttons.
        ("Save", None, "保存"),
        ("Open", None, "打开"),
        ("Config File (*.xml);;Config file (*.json)", None, "配置文件 (*.xml);;配置文件 (*.json)"),
    ],
}


def _gap(w, h):
    """A horizontal spacer of fixed width."""
    spacer = hspacer()
    size = spacer.find("property/size")
    size.find("width").text = str(w)
    size.find("height").text = str(h)
    size_type = ET.Element("property", name="sizeType")
    size_type.append(ET.Element("enum"))
    size_type[0].text = "QSizePolicy::Fixed"
    spacer.insert(1, size_type)
    return spacer


def _button(name, caption, enabled=True):
    props = [] if enabled else [boolean("enabled", False)]
    return widget("QPushButton", name, *props, text(caption))


def _vline(name):
    return widget("QFrame", name, enum("frameShape", "QFrame::VLine"), enum("frameShadow", "QFrame::Sunken"))


def _column(name, grid_name):
    """A parameter grid above a spacer that takes the rest of the height."""
    return layout("QVBoxLayout", name, [grid(grid_name, []), vspacer()])


def _scroll_column():
    third = grid("config_grid_layout_3", [])
    constraint = enum("sizeConstraint", "QLayout::SetMinimumSize")
    third.insert(0, constraint)
    contents = widget("QWidget", "config_scroll_area", geometry(0, 0, 299, 545), policy("Preferred", "Minimum"),
                      children=[layout_widget("layoutWidget2", (7, -2, 291, 31), third)])
    area = widget("QScrollArea", "scroll_area_config", policy("Preferred", "Minimum"),
                  enum("verticalScrollBarPolicy", "Qt::ScrollBarAlwaysOn"),
                  enum("horizontalScrollBarPolicy", "Qt::ScrollBarAlwaysOff"),
                  boolean("widgetResizable", True), children=[contents])
    return layout("QVBoxLayout", "verticalLayout_3", [area])


def page():
    buttons = layout_widget("horizontalLayoutWidget", (10, 570, 991, 41), hbox("horizontalLayout", [
        hspacer(),
        _button("download_config_button", ("下载配置", "Download"), enabled=False),
        led_label("download_config_led", number("margin", 0), number("indent", -1)),
        _gap(10, 10),
        _button("upload_config_button", ("上载配置", "Upload"), enabled=False),
        led_label("upload_config_led"),
        _gap(10, 20),
        _button("open_config_button", ("加载配置", "Select")),
        _button("save_config_button", ("保存配置", "Save")),
        _button("reset_mcu_button", ("重启MCU", "Restart MCU"), enabled=False),
        led_label("reset_mcu_led"),
    ]))
    parameters = layout_widget("horizontalLayoutWidget_19", (10, 10, 991, 551), hbox("horizontalLayout_19", [
        _column("verticalLayout", "config_grid_layout_1"),
        _vline("line"),
        _column("verticalLayout_2", "config_grid_layout_2"),
        _vline("line_2"),
        _scroll_column(),
    ]))
    return widget("QWidget", "config", attributes=[("title", ("配置", "Configuration"))],
                  children=[buttons, parameters])
