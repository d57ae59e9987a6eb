"""Page `calibration`: calibrations and battery identification."""

from uiwriter import (CENTER, LEFT, QWIDGETSIZE_MAX, RIGHT, align, boolean, enum, font_family,
                      geometry, hbox, hspacer, label, layout, layout_widget, led_label, max_size,
                      min_size, number, policy, style, text, tool_tip, vspacer, widget, grid)

# Class messages of this page's classes, by context, in messages.py's form.
MESSAGES = {
    "CalibrationView": [
        # In place of the barcode: Code 128 carries printable ASCII only.
        ("Barcode needs an ASCII model", None, "条码只支持ASCII型号"),
    ],
}


def _group(name, height, title, children, *props, own_font=True):
    """A group box of fixed height whose contents sit at fixed rectangles."""
    font = (font_family(), text(title, "title"), align(LEFT)) if own_font else (text(title, "title"),)
    return widget("QGroupBox", name, *props, min_size(0, height), max_size(QWIDGETSIZE_MAX, height),
                  *font, children=children)


def _button(name, caption, *props, enabled=False):
    return widget("QPushButton", name, *props, boolean("enabled", enabled), text(caption))


def _fixed():
    return policy("Fixed", "Fixed")


def _voltage_group():
    contents = widget(
        "QWidget", "scroll_area_widget_contents_calibration", geometry(0, 0, 909, 42),
        policy("Fixed", "Preferred"), min_size(500, 0), max_size(99999, 99999),
        children=[layout_widget("gridLayoutWidget_8", (0, 0, 111, 41),
                                grid("cell_voltage_calibration", [], spacing=2, margin=2,
                                     fixed_size=True))])
    # Below the title, and as high as a row of edits and their numbers above
    # the scroll bar.
    strip = widget("QScrollArea", "scrollArea_2", geometry(10, 26, 901, 70), min_size(400, 0),
                   enum("verticalScrollBarPolicy", "Qt::ScrollBarAlwaysOff"),
                   enum("horizontalScrollBarPolicy", "Qt::ScrollBarAlwaysOn"),
                   boolean("widgetResizable", True), children=[contents])
    return _group("voltage_cali_group", 130, ("电压校准(mV)", "Voltage Calibration(mV)"), [
        strip,
        label("label_25", ("全部更改", "Change ALL"), geometry(914, 26, 84, 20), align(CENTER)),
        widget("QLineEdit", "cell_voltage_calibration_all", geometry(940, 56, 41, 20),
               boolean("enabled", False), text("3800"), number("maxLength", 4),
               align(CENTER), boolean("dragEnabled", False), boolean("readOnly", False)),
        layout_widget("horizontalLayoutWidget_23", (0, 96, 981, 31), hbox(
            "horizontalLayout_23",
            [hspacer(), _button("voltage_calibration_button", ("电压校准", "Calibrate")),
             led_label("voltage_calibration_led")], spacing=10)),
    ], policy("Preferred", "Minimum"))


def _current_group():
    return _group("current_cali_group", 100, ("电流校准(mA)", "Current Calibration(mV)"), [
        widget("QLabel", "current_calibration_led", geometry(960, 50, 20, 20), max_size(20, 20),
               style("image: url(:/Voltaro/Resources/gray_round.png);"), text("")),
        layout_widget("horizontalLayoutWidget_24", (0, 20, 951, 27), hbox("horizontalLayout_24", [
            label("label_22", ("电流偏置,请确认无负载接入！",
                               "Current bias,pleasr operate it without any load!"), align(RIGHT)),
            _button("current_zero_button", ("电流偏置", "Current Bias"), _fixed()),
        ])),
        layout_widget("horizontalLayoutWidget_25", (0, 60, 951, 31), hbox("horizontalLayout_25", [
            hspacer(),
            label("label_26", ("当前电流(mA)：", "Actual Current(mA):"), align(RIGHT)),
            widget("QLineEdit", "current_calibration_edit", _fixed(), boolean("enabled", False)),
            _button("current_calibration_button", ("电流校准", "Calibrate")),
        ])),
    ])


def _save_group():
    return _group("save_cali_group", 80, ("保存校准至ROM", "Save the Calibration"), [
        layout_widget("horizontalLayoutWidget_21", (0, 20, 981, 41), hbox("horizontalLayout_21", [
            hspacer(),
            _button("save_calibration_button", ("保存校准至ROM", "Save the Calibration"), _fixed()),
            led_label("save_calibration_button_led", policy("Minimum", "Minimum")),
        ], spacing=10)),
    ])


def _time_group():
    return _group("groupBox_13", 60, ("时间校准", "Time Calibrate"), [
        layout_widget("horizontalLayoutWidget_22", (0, 20, 981, 31), hbox("horizontalLayout_22", [
            hspacer(),
            widget("QCheckBox", "auto_time_cal_check_box",
                   tool_tip(("串号发生改变时自动校准时间",
                             "Time is Automatically Calibrated When Series Number changed")),
                   text(("自动时间校准", "Auto Time Calibrate")), boolean("checked", False)),
            _button("time_calibration_button", ("时间校准", "Time Calibrate"), _fixed()),
            led_label("time_calibration_led"),
        ], spacing=10)),
    ])


def _serial_group():
    narrow = max_size(80, QWIDGETSIZE_MAX)
    return _group("set_serial_number_group", 60, ("串号", "Series Num"), [
        layout_widget("horizontalLayoutWidget_26", (0, 20, 981, 31), hbox("horizontalLayout_26", [
            hspacer(),
            label("label_27", ("前缀：", "Prefix:"), align(RIGHT)),
            widget("QLineEdit", "prefix_edit", boolean("enabled", False), _fixed(), narrow,
                   text("KQB")),
            label("label_28", ("序号：", "Serial Number:"), align(RIGHT)),
            widget("QLineEdit", "serial_number_edit", boolean("enabled", False), _fixed(), narrow,
                   text("1506200001")),
            _button("serial_number_calibration_button", ("设置串号", "Set the Serial Number"),
                    _fixed()),
            led_label("serial_number_calibration_led"),
        ], spacing=10)),
    ])


def _identification_group():
    return _group("battery_info_group", 100, ("电池组信息", "Battery information"), [
        layout_widget("horizontalLayoutWidget_29", (0, 20, 981, 31), hbox("horizontalLayout_29", [
            hspacer(),
            label("label_162", ("BMS具体型号:", "BMS type:")),
            widget("QLineEdit", "BMS_model_number_input", policy("Expanding", "Fixed"),
                   min_size(220, 0), max_size(220, QWIDGETSIZE_MAX), text(""),
                   number("maxLength", 24)),
            label("label_159", ("电池生产厂商:", "Battery manufacturer:"),
                  policy("Preferred", "Preferred")),
            widget("QLineEdit", "battery_manufacturer_input", policy("Minimum", "Fixed"),
                   min_size(220, 0), text(""), number("maxLength", 24)),
        ])),
        layout_widget("horizontalLayoutWidget_30", (0, 50, 981, 31), hbox("horizontalLayout_30", [
            hspacer(),
            label("label_160", ("电池型号:", "Battery type:")),
            widget("QLineEdit", "battery_model_input", max_size(220, QWIDGETSIZE_MAX),
                   number("maxLength", 24)),
            label("label_161", ("电池生产日期", "Battery production date:")),
            widget("QLineEdit", "battery_production_time_input", max_size(80, QWIDGETSIZE_MAX),
                   text(""), number("maxLength", 8)),
            _button("battery_info_download", ("下载", "Download")),
            led_label("battery_info_led"),
        ])),
    ], own_font=False)


def page():
    groups = [_voltage_group(), _current_group(), _save_group(), _time_group(), _serial_group(),
              _identification_group()]
    return widget("QWidget", "calibration", attributes=[("title", ("校准", "Calibration"))],
                  children=[layout_widget("verticalLayoutWidget", (10, 10, 1001, 611),
                                          layout("QVBoxLayout", "verticalLayout_4",
                                                 groups + [vspacer()]))])
