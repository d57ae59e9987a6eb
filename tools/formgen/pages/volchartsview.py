"""Page `voltage_line`: cell voltage chart."""

from uiwriter import (boolean, enum, geometry, label, layout, layout_widget, number, style, text, tool_tip,
                      widget)

# Class messages of this page's classes, by context, in messages.py's form.
MESSAGES = {
    "ChartsData": [
        # Information block of the record workbook.
        ("Serial Number", None, "串号"),
        ("Hardware Version", None, "硬件版本"),
        ("Software Version", None, "软件版本"),
        ("Cell Count", None, "串数"),
        ("Temperature Count", None, "温度点数量"),
        ("Design Capacity", None, "设计容量"),
        ("Charger", None, "充电设备"),
        ("Discharge Device", None, "放电设备"),
        ("Other", None, "其他"),
        ("Staff", None, "人员"),
        # Column titles of the record workbook.
        ("Time", None, "时间"),
        ("Total Voltage (mV)", None, "总电压 (mV)"),
        ("Current (mA)", None, "电流 (mA)"),
        ("RSOC (%)", None, "电池电量 (%)"),
        ("R-Cap (mah)", None, "剩余容量 (mah)"),
        ("Full Capacity (mah)", None, "满充容量 (mah)"),
        ("Highest Temp (℃)", None, "最高温度 (℃)"),
        ("Lowest Temp (℃)", None, "最低温度 (℃)"),
        ("MOS Temp (℃)", None, "MOS温度 (℃)"),
        ("System Status (hex)", None, "系统状态 (hex)"),
        ("Balanced (hex)", None, "均衡 (hex)"),
    ],
}

# Buttons beside the page's visible part that nothing works.
UNWORKED = [
    ("pushButton_2", ("保存数据", "Save Data"), 470),
    ("pushButton_3", ("保存图片", "Save Picture"), 510),
    ("pushButton_7", ("清除", "Clear"), 430),
    ("pushButton_8", ("复位", "Reset"), 390),
    ("pushButton_9", ("缩小", "Narrow"), 350),
    ("pushButton_10", ("放大", "Enlarge"), 310),
]

# Zoom, reset and clear buttons: name, text, y, extra properties.
BUTTONS = [
    ("voltage_charts_enlarge", ("放大", "Enlarge"), 500, []),
    ("voltage_charts_shrink", ("缩小", "Narrow"), 530, []),
    ("voltage_charts_reset", ("重置坐标", "Reset"), 560, []),
    ("voltage_charts_clear", ("清除所有数据", "Clear All Data"), 590,
     [tool_tip(("会删除包括电流和温度曲线在内的所有曲线", "Delate all curve including current and temp curve"))]),
]


def page():
    children = [widget("QPushButton", name, geometry(1030, y, 61, 31), text(caption))
                for name, caption, y in UNWORKED]
    # The horizontal bar below the chart is the "v" one, the vertical bar the "h" one.
    children.append(widget("QScrollBar", "voltage_charts_v_bar", geometry(10, 600, 871, 20), style(""),
                           number("maximum", 0), enum("orientation", "Qt::Horizontal")))
    children.append(widget("QScrollBar", "voltage_charts_h_bar", geometry(870, 0, 20, 601), style(""),
                           number("minimum", 0), number("maximum", 0), number("singleStep", 1),
                           number("value", 0), boolean("tracking", True), enum("orientation", "Qt::Vertical"),
                           boolean("invertedAppearance", False), boolean("invertedControls", True)))
    children += [widget("QPushButton", name, geometry(900, y, 106, 26), *extra, style(""), text(caption))
                 for name, caption, y, extra in BUTTONS]
    children.append(layout_widget("verticalLayoutWidget_6", (0, 0, 871, 601),
                                  layout("QVBoxLayout", "vol_charts_layout", spacing=0)))
    children.append(widget(
        "QScrollArea", "scrollArea_3", geometry(900, 50, 111, 441),
        enum("verticalScrollBarPolicy", "Qt::ScrollBarAlwaysOn"),
        enum("horizontalScrollBarPolicy", "Qt::ScrollBarAlwaysOff"), boolean("widgetResizable", True),
        children=[widget("QWidget", "scroll_area_widget_contents_vol_chart", geometry(0, 0, 92, 439),
                         children=[layout_widget("verticalLayoutWidget_7", (10, 0, 81, 431),
                                                 layout("QVBoxLayout", "vol_chart_color_layout",
                                                        fixed_size=True))])]))
    children.append(widget("QCheckBox", "line_check_box_all", geometry(910, 30, 81, 16),
                           text(("全选", "All")), boolean("checked", True)))
    children.append(label("label_74", ("显示选择:", "Selection:"), geometry(903, 10, 91, 20)))
    return widget("QWidget", "voltage_line", style(""), attributes=[("title", ("电压曲线", "Voltage Curve"))],
                  children=children)
