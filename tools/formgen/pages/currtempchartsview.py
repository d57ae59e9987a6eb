"""Page `current_line`: current and temperature chart."""

from uiwriter import (boolean, enum, geometry, label, layout, layout_widget, min_size, number, policy,
                      style, text, tool_tip, widget)

# Class messages of this page's classes, by context, in messages.py's form.
MESSAGES = {
    "CurrTempChartsView": [
        # Save dialog and its outcome.
        ("Save", None, "保存"),
        ("Data file(*.xlsx)", None, "数据文件(*.xlsx)"),
        ("save error", None, "保存错误"),
        ("save success", None, "保存成功"),
    ],
}

CURRENT_TIP = ("放电红色，充电绿色", "DCG:RED，CHG:GREEN")

# Zoom, reset and clear buttons: name, text, y, extra properties.
BUTTONS = [
    ("current_charts_enlarge", ("放大", "Enlarge"), 370, []),
    ("current_charts_shrink", ("缩小", "Narrow"), 400, []),
    ("current_charts_reset", ("重置坐标", "Reset"), 430, []),
    ("current_charts_clear", ("清除所有数据", "Clear All Data"), 460,
     [tool_tip(("会删除包括电压曲线在内的所有曲线", "Delate all curve include Voltage curve"))]),
]

# The record row: caption label and line edit per field.
RECORD_FIELDS = [
    ("label_58", ("充电设备:", "Charger:"), "line_edit_charger"),
    ("label_64", ("放电设备:", "Discharge Device:"), "line_edit_discharge"),
    ("label_75", ("其他:", "Other:"), "line_edit_other"),
    ("label_66", ("记录人员:", "Staff:"), "line_edit_staff"),
]


def page():
    # The horizontal bar below the chart is the "v" one, the vertical bar the "h" one.
    children = [widget("QScrollBar", "current_charts_v_bar", geometry(0, 570, 871, 20), style(""),
                       number("maximum", 0), enum("orientation", "Qt::Horizontal"))]
    record = []
    for label_name, caption, edit in RECORD_FIELDS:
        record.append(label(label_name, caption))
        record.append(widget("QLineEdit", edit))
    record.append(widget("QPushButton", "charts_save_file", policy("Minimum", "Fixed"), min_size(80, 0),
                         tool_tip(("保存时本程序不会响应，数据量多时保存较慢，请耐心等待保存完成。",
                                   "Saving...(It is normal that there would be no answer!)")),
                         style(""), text(("保存文件", "Save"))))
    children.append(layout_widget("horizontalLayoutWidget_7", (0, 590, 1011, 31),
                                  layout("QHBoxLayout", "horizontalLayout_7", record)))
    children += [widget("QPushButton", name, geometry(900, y, 111, 25), min_size(0, 0), *extra, style(""),
                        text(caption))
                 for name, caption, y, extra in BUTTONS]
    children.append(widget("QCheckBox", "line_check_box_current", geometry(900, 30, 51, 20),
                           tool_tip(CURRENT_TIP), style("color: rgb(255, 0, 0);"), text("-----"),
                           boolean("checkable", True), boolean("checked", True)))
    children.append(widget(
        "QScrollArea", "scrollArea_4", geometry(890, 110, 121, 241),
        enum("verticalScrollBarPolicy", "Qt::ScrollBarAlwaysOn"),
        enum("horizontalScrollBarPolicy", "Qt::ScrollBarAlwaysOff"), boolean("widgetResizable", True),
        children=[widget("QWidget", "scroll_area_widget_contents_temp_chart", geometry(0, 0, 102, 239),
                         policy("Preferred", "Preferred"),
                         children=[layout_widget("verticalLayoutWidget_9", (10, 0, 91, 31),
                                                 layout("QVBoxLayout", "temp_chart_color_layout",
                                                        fixed_size=True))])]))
    children.append(widget("QScrollBar", "current_charts_h_bar", geometry(870, 0, 17, 571), number("maximum", 0),
                           enum("orientation", "Qt::Vertical")))
    children.append(layout_widget("verticalLayoutWidget_8", (0, 0, 871, 571),
                                  layout("QVBoxLayout", "current_chart_layout", spacing=0)))
    children.append(label("label_69", ("电流:", "Current:"), geometry(900, 10, 81, 16)))
    children.append(label("label_70", ("MOS温度:", "MOS Temp:"), geometry(900, 50, 91, 16)))
    children.append(widget("QCheckBox", "line_check_box_mos_temp", geometry(900, 70, 91, 20),
                           style("color: rgb(0, 0, 255);"), text("----------"), boolean("checkable", True),
                           boolean("checked", True)))
    children.append(label("label_71", "-----", geometry(943, 30, 51, 20), tool_tip(CURRENT_TIP),
                          style("color: rgb(0, 255, 0);")))
    children.append(label("label_72", ("温度点温度:", "Temp:"), geometry(900, 90, 91, 16)))
    # Two lines high, down to the interval box: the English caption breaks at its blank.
    children.append(label("label_176", ("记录间隔：", "Record the Interval:"), geometry(903, 488, 101, 42)))
    children.append(label("label_177", "S", geometry(970, 530, 31, 20)))
    children.append(widget("QSpinBox", "take_interval", geometry(910, 530, 51, 22),
                           tool_tip(("最小为1S,最大为120S", "Min:1S,Max:120S"))))
    return widget("QWidget", "current_line", attributes=[("title", ("电流和温度曲线", "I-T Curve"))],
                  children=children)
