"""Page `log` (tab 3): the board's event log and the battery information box."""

import xml.etree.ElementTree as ET

from uiwriter import (CENTER, RIGHT, align, boolean, geometry, grid, label, layout, layout_widget,
                      led_label, max_size, min_size, point_size, policy, style, text, widget)

# Class messages of this page's classes, by context, in messages.py's form.
# Texts without an entry for a language are shown as written.
MESSAGES = {
    "LogView": [
        # Table headers and the read button.
        ("Date(Year-Month-Day Hour)", None, "时间  (年-月-日  时)"),
        ("Event", None, "事件"),
        ("Value", None, "值"),
        ("Event location", None, "事件位置"),
        ("Read all", None, "读取全部"),
        ("Stop read", None, "停止读取"),
        # Event texts.
        ("Over voltage", None, "过压"),
        ("Under voltage", None, "欠压"),
        ("Charge over current", None, "充电过流"),
        ("Discharge over current", None, "放电过流"),
        ("Discharge overload", None, "放电过载"),
        ("Charge short circuit", None, "充电短路"),
        ("Discharge short circuit", None, "放电短路"),
        ("Charge high temperature", None, "充电高温"),
        ("Discharge high temperature", None, "放电高温"),
        ("Effective charging", None, "有效充电"),
        ("Effective discharging", None, "有效放电"),
        ("SPI error", None, "SPI错误"),
        ("Test code", None, None),
        ("Charge low temperature", None, "充电低温"),
        ("Discharge low temperature", None, "放电低温"),
        ("MOS high temperature", None, "MOS高温"),
        ("Total over voltage", None, "总电压过压"),
        ("Insulation impedance low", None, "绝缘阻抗低"),
        ("MOS damage", None, "MOS损坏"),
        ("Permanent protection", None, "永久保护"),
        ("Pack line open circuit", None, "PACK线开路"),
        ("Temperature line open circuit", None, "温度探头开路"),
        ("Unknown", None, "未知"),
        # Value texts.
        (" ℃", None, " ℃"),
        ("charge mos damage", None, "充电MOS损坏"),
        ("discharge mos damage", None, "放电MOS损坏"),
        ("percharge mos damage", None, "预充MOS损坏"),
        ("predischarge mos damage", None, "预放MOS损坏"),
        ("Over temperature", None, "过温"),
        ("MOS failure", None, None),
        ("Over current", None, "过流"),
        ("AFE failure", None, None),
        ("Voltage acquisition failure", None, None),
        ("Temperature acquisition failure", None, None),
        # Log workbook.
        ("Save", None, "保存"),
        ("Log file(*.xlsx)", None, None),
        ("Warning", None, "警告"),
        ("File path is empty", None, "文件路径为空"),
        ("Save log file error", None, "保存日志失败"),
        ("Serial Number", None, "串号"),
        ("Hardware Version", None, "硬件版本"),
        ("Software Version", None, "软件版本"),
        ("Recording Time", None, "记录日期"),
        ("Time", None, "时间"),
    ],
}

# Items of the filter combo box, in index order.
FILTER_ITEMS = [
    ("全部", "ALL"), ("过压", "OverVoltage"), ("欠压", "UnderVoltage"), ("充电过流", "COC"),
    ("放电过载", "DOL"), ("充电短路", "CHG Short-circuit"), ("放电短路", "DSG Short-circuit"),
    ("高温异常", "Over-Temp"), ("低温异常", "Low-Temp"), ("有效充电", "Effactive charge"),
]

# Battery information grid: name -> (row, column, text); captions in column 0.
INFO_CELLS = {
    "label_63": (0, 0, ("电池串号:", "S/N of BMS:")),
    "serial_number_view": (0, 1, "-" * 13),
    "label_65": (1, 0, ("硬件版本:", "Hardware Version:")),
    "hardware_version_view": (1, 1, "-" * 10),
    "label_68": (2, 0, ("软件版本:", "Firmware Version:")),
    "software_version_view": (2, 1, "-" * 10),
    "label_29": (3, 0, ("循环次数:", "Cycle Count:")),
    "log_cycles": (3, 1, "-" * 4),
    "label_61": (4, 0, ("最大未充电时间:", "L-UCHG:")),
    "log_max_no_charge_time": (4, 1, "-" * 4),
    "label_83": (5, 0, ("BMS具体型号:", "BMS type:")),
    "BMS_model_number_display": (5, 1, "-" * 24),
    "battery_manufacturer_display_name": (6, 0, ("电池生产厂商:", "Battery manufacturer:")),
    "battery_manufacturer_display": (6, 1, "-" * 24),
    "battery_model_display_name": (7, 0, ("电池型号:", "Battery type:")),
    "battery_model_display": (7, 1, "-" * 24),
    "label_78": (8, 0, ("电池生产日期:", "Battery production date:")),
    "battery_production_time_display": (8, 1, "-" * 8),
}

# The identification texts a board sends.
BOARD_TEXTS = {"BMS_model_number_display", "battery_manufacturer_display", "battery_model_display",
               "battery_production_time_display"}

INFO_ORDER = [
    "label_68", "label_61", "battery_manufacturer_display_name", "battery_model_display_name",
    "label_29", "hardware_version_view", "log_cycles", "log_max_no_charge_time", "label_78",
    "serial_number_view", "battery_manufacturer_display", "battery_production_time_display",
    "label_63", "battery_model_display", "software_version_view", "label_65", "label_83",
    "BMS_model_number_display",
]


def _combo_item(value):
    el = ET.Element("item")
    el.append(text(value))
    return el


def _info_grid():
    assert sorted(INFO_ORDER) == sorted(INFO_CELLS)
    cells = []
    for name in INFO_ORDER:
        row, column, value = INFO_CELLS[name]
        props = []
        if column == 0:
            props.append(align(RIGHT))
        if name == "label_61":
            props.append(policy("Preferred", "Preferred"))
        if name in BOARD_TEXTS:
            # Board texts of 24 characters break anywhere in the narrow column.
            cells.append((row, column, widget("WrapAnywhereLabel", name, text(value), *props)))
        else:
            cells.append((row, column, label(name, value, *props)))
    return grid("gridLayout_2", cells)


def _battery_box():
    barcode = layout_widget("verticalLayoutWidget_2", (10, 260, 301, 123), layout(
        "QVBoxLayout", "verticalLayout_5",
        [widget("QLabel", "serial_1D", policy("Minimum", "Minimum"), min_size(299, 90),
                max_size(299, 90), style(""), text(""), align(CENTER)),
         widget("QLabel", "barcode_text", policy("Minimum", "Maximum"), point_size(12),
                text("-" * 24), align(CENTER))]))
    return widget("QGroupBox", "groupBox_2", geometry(700, 230, 311, 391),
                  text(("电池信息", "Battery Info"), "title"), align(CENTER),
                  children=[layout_widget("gridLayoutWidget_7", (10, 24, 291, 236), _info_grid()),
                            barcode])


def _button(name, rect, caption, *props):
    return widget("QPushButton", name, geometry(*rect), *props, text(caption))


def page():
    combo = widget("QComboBox", "comboBox", boolean("enabled", False), geometry(860, 10, 141, 22),
                   children=[_combo_item(entry) for entry in FILTER_ITEMS])
    return widget("QWidget", "log", attributes=[("title", ("日志", "LOG"))], children=[
        widget("QTableView", "log_table_view", geometry(10, 10, 691, 611)),
        _button("read_log_button", (750, 40, 111, 31), ("读取全部", "Read all"), boolean("enabled", False)),
        _button("clear_log_view", (750, 80, 111, 31), ("清空显示", "Clear")),
        _button("save_log", (750, 120, 111, 31), ("保存日志", "Save")),
        led_label("log_read_led", geometry(890, 45, 20, 20)),
        combo,
        _button("erasure_log", (750, 170, 111, 21), ("擦除日志", "Erase"), boolean("enabled", False)),
        led_label("log_erasure_led", geometry(890, 170, 20, 20)),
        _button("factory_reset_button", (750, 200, 111, 21), ("恢复出厂", "Factory Reset"),
                boolean("enabled", False)),
        led_label("factery_reset_led", geometry(890, 200, 20, 20)),
        label("label_90", ("筛选:", "Screen:"), geometry(800, 12, 54, 20)),
        _battery_box(),
    ])
