"""Page `monitoring` (tab 0): cell strip, status flags, temperatures, cycles, logo.

No one class owns this tab: CellVoltageView works the cell strip,
SystemStatusView the status flags and temperatures, LogView the cycle figures
and CapacityVATemperatureTimeView the logo; the module is named after the tab.
"""

from uiwriter import (CENTER, LEFT, QWIDGETSIZE_MAX, RIGHT, align, boolean, enum, geometry, grid,
                      hbox, hspacer, label, layout_widget, max_size, min_size, number, policy,
                      status_cell, style, text, title_row, tool_tip, viewport_cursor, widget)

# Generic status grid: label -> (row, column, text, tool tip), texts as
# (Chinese, English[, Chinese rendering]). The LED of each flag goes one
# column to its left.
GENERIC_FLAGS = {
    "label_165": (0, 1, ("放电MOS", "D-MOS"), ("放电MOS", "Discharge MOS")),
    "label_36": (0, 3, ("单体欠压", "UV"), ("单体欠压", "Under Voltage")),
    "label_38": (0, 5, ("放电过流", "DOC"), ("放电过流", "Discharge Over Current")),
    "label_42": (0, 7, ("放电过载", "DOL"), ("放电过载", "Discharge Overload")),
    "label_45": (0, 9, ("短路", "SC"), ("短路", "Short Circuit ")),
    "label_14": (0, 11, ("永久错误", "PF"), ("永久错误", "Permanent Fault")),
    "label_167": (1, 1, ("充电MOS", "C-MOS"), ("充电MOS", "Charge MOS")),
    "label_47": (1, 3, ("单体过压", "OV"), ("单体过压", "Over Voltage")),
    "label_41": (1, 5, ("充电过流", "COC"), ("充电过流", "Charge Over Current")),
    "label_53": (1, 7, ("总电压过高", "TOV"), ("总电压过高", "Total Over Voltage")),
    "label_32": (1, 9, ("总电压过低", "TUV"), ("总电压过低", "Total Under Voltage")),
    "label_35": (1, 11, ("压差大", "ODV"), ("压差过大", "Over Difference Voltage")),
    "label_37": (2, 1, ("放电高温", "DOT"), ("放电高温", "Discharge Over Temperature")),
    "label_34": (2, 3, ("放电低温", "DUT"), ("放电低温", "Discharge Under Temperature")),
    "label_31": (2, 5, ("充电高温", "COT"), ("充电高温", "Charge Over Temperature")),
    "label_15": (2, 7, ("充电低温", "CUT", "充电低温:"), ("充电低温", "Charge Under Temperature")),
    "label_33": (2, 9, ("MOS高温", "MOS-OT"), ("MOS高温", "MOS Over Temperature")),
    "label_46": (2, 11, ("绝缘电阻低", "LR"), ("绝缘电阻低", "Low Resistance")),
    "label_168": (3, 1, ("预充MOS", "P-MOS"), ("预充MOS", "Precharge MOS")),
    "label_55": (3, 3, ("E2PROM通讯错误", "E2-E"), ("E2通讯错误", "E2 Error")),
    "label_43": (3, 5, ("模拟前端通讯错误", "AFE-E"), ("模拟前端通讯异常", "SPI Error")),
    "label_99": (3, 7, ("RTC错误", "RTC-E"), ("RTC通讯错误", "RTC Error")),
    "label_170": (3, 9, ("二级高温", "2nd-OT"), ("二级高温", "2nd Over Temperature")),
    "label_171": (3, 11, ("二级高压", "2nd-OV"), ("二级高压", "2nd Over Voltage")),
    "label_155": (4, 1, ("放电MOS损坏", "D-MOS-E"), ("放电MOS异常", "Discharge MOS Error")),
    "label_156": (4, 3, ("充电MOS损坏", "C-MOS-E"), ("充电MOS异常", "Charge MOS Error")),
    "label_157": (4, 5, ("预充MOS损坏", "P-MOS-E"), ("预充MOS异常", "Precharge MOS Error")),
}

# The few LED cells the form itself puts into the generic grid; the status
# view adds the others.
GENERIC_CELLS = {
    "label_80": (0, 0), "label_52": (0, 2), "label_56": (0, 4), "label_57": (0, 6),
    "label_59": (0, 8), "label_60": (0, 10), "label_81": (1, 0), "label_79": (2, 0),
    "label_166": (3, 0), "label_174": (4, 0),
}

GENERIC_ORDER = [
    "label_33", "label_59", "label_36", "label_46", "label_56", "label_79", "label_174",
    "label_43", "label_168", "label_53", "label_155", "label_41", "label_35", "label_42",
    "label_165", "label_57", "label_38", "label_32", "label_52", "label_55", "label_170",
    "label_157", "label_60", "label_14", "label_81", "label_15", "label_99", "label_171",
    "label_166", "label_80", "label_47", "label_37", "label_34", "label_45", "label_156",
    "label_167", "label_31",
]

# Labels that carry an explicit property equal to its default, kept so that
# the form reads back the same in Designer.
EXPLICIT_ENABLED = {"label_38", "label_1_1"}
EXPLICIT_UNLIMITED = {"label_168", "label_155", "label_32", "label_170", "label_157",
                      "label_99", "label_171", "label_156", "label_167"}

# Status grid of the KQB29 board: text label -> (row, column, text, LED cell);
# the LED cell sits one column to the right of its text.
KQB29_FLAGS = {
    "label_1_1": (0, 0, ("一级放电高温", "1st DCG Overtemp"), "label_120"),
    "label_1_2": (0, 2, ("一级充电高温", "1st CHG Overtemp"), "label_121"),
    "label_1_3": (0, 4, ("一级总电压过压", "1st Total-Overvoltage"), "label_122"),
    "label_1_4": (0, 6, ("一级总电压过低", "1st Total Undervoltage"), "label_123"),
    "label_100": (0, 8, ("一级单体过压", "1st Cell Overvoltage"), "label_137"),
    "label_101": (0, 10, ("一级单体过低", "1st Cell Undervoltage"), "label_141"),
    "label_102": (0, 12, ("一级放电过流", "1st DCG Overcurrent"), "label_144"),
    "label_103": (0, 14, ("一级充电过流", "1st CHG Overcurrent"), "label_124"),
    "label_94": (1, 0, ("一级放电低温", "1st DSG Undertemp"), "label_152"),
    "label_104": (1, 2, ("一级充电低温", "1st CHG Undertemp"), "label_127"),
    "label_148": (1, 4, ("一级阻抗过低", "1st Impedance Lower"), "label_130"),
    "label_105": (1, 6, ("二级放电高温", "2nd DSG Overtemp"), "label_133"),
    "label_106": (1, 8, ("二级充电高温", "2nd CHG Overtemp"), "label_138"),
    "label_107": (1, 10, ("二级放电低温", "2nd DSG Undertemp"), "label_142"),
    "label_108": (1, 12, ("二级充电低温", "2nd CHG Undertemp"), "label_145"),
    "label_109": (1, 14, ("二级单体高", "2nd Cell Overvoltage"), "label_153"),
    "label_110": (2, 0, ("二级单体低", "2nd Cell UnderVoltage"), "label_125"),
    "label_111": (2, 2, ("二级放电过流", "2nd DSG Overcurrent"), "label_128"),
    "label_112": (2, 4, ("二级充电过流", "2nd CHG Overcurrent"), "label_131"),
    "label_113": (2, 6, ("二级温差大", "2nd High Diff-temp"), "label_134"),
    "label_114": (2, 8, ("二级压差大", "2nd High Diff-voltage"), "label_139"),
    "label_115": (2, 10, ("二级BMS故障", "2nd BMS Error"), "label_143"),
    "label_116": (2, 12, ("二级SOC低", "2nd SOC Lower"), "label_147"),
    "label_149": (2, 14, ("三级容量低", "3rd Capacity Low"), "label_154"),
    "label_150": (3, 0, ("三级压差大", "3rd High Diff-voltage"), "label_126"),
    "label_151": (3, 2, ("三级温差大", "3rd High Diff-temp"), "label_129"),
    "label_117": (3, 4, ("继电器1状态", "State of Relay1"), "label_132"),
    "label_118": (3, 6, ("继电器2状态", "Relay2 status"), "label_135"),
    "label_119": (3, 8, ("继电器3状态", "Relay3 status"), "label_140"),
}

KQB29_ORDER = [
    "label_126", "label_100", "label_1_3", "label_1_1", "label_127", "label_132", "label_128",
    "label_130", "label_131", "label_129", "label_134", "label_135", "label_133", "label_138",
    "label_137", "label_120", "label_141", "label_140", "label_101", "label_139", "label_143",
    "label_144", "label_142", "label_147", "label_145", "label_118", "label_119", "label_1_4",
    "label_121", "label_123", "label_125", "label_122", "label_102", "label_1_2", "label_103",
    "label_124", "label_94", "label_104", "label_148", "label_105", "label_106", "label_107",
    "label_108", "label_109", "label_110", "label_111", "label_112", "label_113", "label_114",
    "label_115", "label_116", "label_117", "label_149", "label_150", "label_151", "label_152",
    "label_153", "label_154",
]


def _flag_props(name):
    props = []
    if name in EXPLICIT_ENABLED:
        props.append(boolean("enabled", True))
    if name in EXPLICIT_UNLIMITED:
        props.append(max_size(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX))
    return props


def _generic_grid():
    assert set(GENERIC_ORDER) == set(GENERIC_FLAGS) | set(GENERIC_CELLS)
    assert len(GENERIC_ORDER) == len(GENERIC_FLAGS) + len(GENERIC_CELLS)
    cells = []
    for name in GENERIC_ORDER:
        if name in GENERIC_CELLS:
            cells.append((*GENERIC_CELLS[name], status_cell(name)))
        else:
            row, column, caption, tip = GENERIC_FLAGS[name]
            cells.append((row, column, label(name, caption, *_flag_props(name), tool_tip(tip),
                                             align(LEFT))))
    return grid("system_status_layout", cells)


def _kqb29_grid():
    positions = {}
    for name, (row, column, caption, cell) in KQB29_FLAGS.items():
        positions[name] = (row, column, caption)
        positions[cell] = (row, column + 1, None)
    assert sorted(KQB29_ORDER) == sorted(positions)
    cells = []
    for name in KQB29_ORDER:
        row, column, caption = positions[name]
        if caption is None:
            cells.append((row, column, status_cell(name)))
        else:
            cells.append((row, column, label(name, caption, *_flag_props(name), align(RIGHT))))
    return grid("system_status_layout_KQB29", cells)


def _horizontal_strip(name, rect, contents, *props):
    """A scroll area that only ever scrolls sideways."""
    return widget("QScrollArea", name, geometry(*rect), *props,
                  enum("verticalScrollBarPolicy", "Qt::ScrollBarAlwaysOff"),
                  enum("horizontalScrollBarPolicy", "Qt::ScrollBarAlwaysOn"),
                  boolean("widgetResizable", True), children=[contents])


def page():
    # The grid starts at the top of the strip and ends above its scroll bar,
    # which is always on, so that the cell numbers under the bars show whole.
    cell_strip = _horizontal_strip(
        "scrollArea", (10, 20, 981, 303),
        widget("QWidget", "scroll_area_widget_contents", geometry(0, 0, 979, 282),
               policy("Fixed", "Preferred"), min_size(500, 0), max_size(99999, 99999),
               children=[layout_widget("gridLayoutWidget_3", (0, 0, 91, 271),
                                       grid("cell_voltage", [], spacing=2, margin=2,
                                            fixed_size=True))]),
        min_size(400, 0), viewport_cursor("ArrowCursor"))

    cell_title = layout_widget("horizontalLayoutWidget_3", (10, 0, 981, 22), hbox(
        "horizontalLayout_3",
        [hspacer(), label("label_16", ("电芯电压(mV)", "Cell Voltage(mV)"), align(CENTER)), hspacer(),
         label("max_voltage_diff_text", ("最大压差：", "Max Diff-voltage:")), label("max_voltage_diff", "0"),
         label("max_voltage_diff_uint", "mV"), label("label_62", "")]))

    status_area = layout_widget("horizontalLayoutWidget_28", (10, 350, 981, 161), hbox(
        "horizontalLayout_28",
        [widget("QWidget", "system_status_layout_widget", boolean("enabled", True),
                policy("Preferred", "Preferred"),
                children=[layout_widget("layoutWidget", (10, -2, 971, 161), _generic_grid())]),
         widget("QWidget", "system_status_layout_KQB29_widget", boolean("enabled", True),
                children=[layout_widget("layoutWidget1", (0, 0, 981, 161), _kqb29_grid())])]))

    temperature_strip = _horizontal_strip(
        "scrollArea_5", (10, 540, 351, 81),
        widget("QWidget", "scroll_area_widget_contents_temp", geometry(0, 0, 16, 62), style(""),
               policy("Fixed", "Preferred"),
               children=[layout_widget("gridLayoutWidget_9", (0, 10, 91, 41),
                                       grid("scroll_area_widget_contents_temp_view", [],
                                            fixed_size=True))]),
        style(""), number("lineWidth", 0))

    cycle_figures = layout_widget("gridLayoutWidget_11", (370, 550, 411, 61), grid(
        "gridLayout_8",
        [(0, 1, label("label_30", ("循环次数:", "Cycle Count:"), align(RIGHT))),
         (0, 2, label("cycles", "----")),
         (0, 3, label("label_91", ("最大未充电时间:", "L-UCHG:"),
                               tool_tip(("最大未充电的时间", "The Longest Time of Uncharge")), align(RIGHT))),
         (0, 4, label("max_no_charge_time", "----"))]))

    logo = widget("ClickQLabel", "logo", geometry(800, 520, 201, 91), tool_tip(("点击跳转至官网", None)),
                  style("image: url(:/Voltaro/Resources/logo1.png);"), text(""))

    return widget("QWidget", "monitoring", attributes=[("title", ("监控", "Monitor"))], children=[
        cell_strip,
        title_row(2, (10, 320, 981, 31), "label_3", ("系统状态", "System Status")),
        cell_title,
        title_row(4, (10, 510, 351, 31), "label_73", ("温度点温度", "Temperature")),
        status_area,
        temperature_strip,
        cycle_figures,
        title_row(34, (360, 510, 421, 31), "label_93", ("循环信息", "Cycle Info")),
        logo,
    ])
