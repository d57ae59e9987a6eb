"""The column of group boxes left of the tab widget and the top strip.

Texts are (Chinese source, English) as uiwriter describes.
"""

from uiwriter import (CENTER, LEFT, QWIDGETSIZE_MAX, boolean, font_family, geometry, grid, hbox,
                      hspacer, label, layout_widget, led_label, max_size, min_size, policy,
                      align, text, widget)


def _box(name, rect, title, *children):
    return widget("QGroupBox", name, geometry(*rect), font_family(), text(title, "title"),
                  children=list(children))


def _pairs(rows):
    """Grid cells of caption/value label pairs: (row, caption name, caption, value name, value)."""
    cells = []
    for row, caption_name, caption, value_name, value in rows:
        cells.append((row, 0, label(caption_name, caption)))
        cells.append((row, 1, label(value_name, value)))
    return cells


def _connection_box():
    def narrow():
        return min_size(45, 0), max_size(45, QWIDGETSIZE_MAX)
    cells = [
        (0, 0, label("label", ("端口：", "COM:"), *narrow())),
        (0, 1, widget("ClickComboBox", "com_select")),
        # One point smaller: the Chinese caption is wider than the column.
        (1, 0, label("label_2", ("波特率：", "Baud:"), *narrow())),
        (1, 1, widget("QComboBox", "baud_select", boolean("enabled", True),
                      boolean("editable", False), boolean("frame", True))),
        (2, 0, led_label("com_connect_state_led", policy("Fixed", "Fixed"), align(CENTER),
                         style_sheet="image: url(:/Voltaro/Resources/gray_round.png);\n"), CENTER),
        (2, 1, widget("QPushButton", "open_off_com_button", text(("打开端口", "Open")))),
        (3, 0, led_label("bms_connect_state_led", align(CENTER)), "Qt::AlignHCenter"),
        (3, 1, widget("QPushButton", "connent_bms_button", boolean("enabled", False),
                      text(("连接BMS", "ConnectBMS")))),
        (4, 0, widget("QPushButton", "change_language_button", max_size(40, QWIDGETSIZE_MAX),
                      text(("EN", "中文", "英语")))),
        (4, 1, widget("QPushButton", "sleep_button", text(("休眠", "Sleep")))),
    ]
    return _box("groupBox", (10, 5, 151, 186), ("连接配置", "Connection"),
                layout_widget("gridLayoutWidget", (10, 20, 131, 151), grid("gridLayout", cells)))


def _top_strip():
    return layout_widget("horizontalLayoutWidget_32", (800, 0, 351, 31), hbox(
        "horizontalLayout_32",
        [label("software_level", ("最高权限", None)), hspacer(),
         widget("ClickQLabel", "Voltaro_version_name", text(("软件版本：", "Software Version:"))),
         widget("ClickQLabel", "Voltaro_version", text("V0.0.0")), hspacer(),
         label("label_180", ("发送：", "Send:")), label("write_package_count", "0"), hspacer(),
         label("label_182", ("接收：", "Receive:")), label("read_package_count", "0")]))


def _time_box():
    return _box("groupBox_7", (10, 490, 151, 96), ("时间信息", "Time Info"),
                label("label_4", ("本地时间：", "Local Time:"), geometry(10, 20, 141, 19), align(LEFT)),
                label("local_time", "1970-1-1 00:00:00", geometry(10, 38, 121, 19), align(CENTER)),
                label("label_6", ("BMS时间：", "BMS Time:"), geometry(10, 56, 141, 19), align(LEFT)),
                label("bms_time", "1970-1-1 00:00:00", geometry(10, 74, 121, 19), align(CENTER)))


def widgets():
    """The children of the central widget after the tab widget, in creation order."""
    return [
        _connection_box(),
        _box("groupBox_3", (10, 190, 151, 116), ("容量信息", "Capacity Info"),
             layout_widget("gridLayoutWidget_4", (10, 20, 141, 88), grid("gridLayout_3", _pairs([
                 (0, "label_8", ("电池电量：", "RSOC:"), "remaining_capacity_percent", "0%"),
                 (1, "label_10", ("剩余容量：", "R-Cap:"), "remaining_capacity", "0mAh"),
                 (2, "label_12", ("满充容量：", "FullCap:"), "full_change_capacity", "0mAh"),
                 (3, "designc_capacity_name", ("出厂容量：", "D-Cap:"), "designc_capacity", "0mAh"),
             ])))),
        _box("groupBox_4", (10, 310, 151, 71), ("电流电压", "Current-Voltage"),
             layout_widget("gridLayoutWidget_5", (6, 24, 141, 42), grid("gridLayout_4", _pairs([
                 (0, "label_17", ("实时电流：", "Current:"), "current", "0.000A"),
                 (1, "label_18", ("电池组电压：", "Voltage:"), "total_voltage", "0.000V"),
             ])))),
        _box("groupBox_5", (10, 385, 151, 101), ("温度信息", "Temp Info"),
             layout_widget("gridLayoutWidget_6", (10, 20, 141, 71), grid("gridLayout_5", _pairs([
                 (0, "label_21", ("最高温度：", "Highest-Temp:"), "temp_high", "---"),
                 (2, "label_23", ("最低温度：", "Lowest-Temp:"), "temp_low", "---"),
                 (3, "label_24", ("MOS温度：", "MOS Temp:"), "temp_mos", "---"),
             ])))),
        _top_strip(),
        _box("groupBox_8", (10, 590, 151, 71), ("外壳电阻信息", "Shell Resistance Info"),
             layout_widget("gridLayoutWidget_2", (10, 20, 131, 42), grid("gridLayout_7", _pairs([
                 (0, "label_92", ("到B+", "To B+"), "shell_to_battery_vcc_res", ("空", "Null")),
                 (1, "label_95", ("到B-", "To B-"), "shell_to_battery_gnd_res", ("空", "Null")),
             ])))),
        _time_box(),
    ]
