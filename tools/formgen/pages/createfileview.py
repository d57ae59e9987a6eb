"""Page `create_file_tab` (tab 7): packaged-file creation from a firmware image or a configuration file."""

import xml.etree.ElementTree as ET

from uiwriter import (CENTER, LEFT, align, boolean, enum, geometry, hbox, hspacer, label, layout_widget,
                      number, policy, text, tool_tip, widget)

# Class messages of this page's classes, by context, in messages.py's form.
MESSAGES = {
    "CreateFileView": [
        ("Open", None, "打开"),
        ("Save", None, "保存"),
        ("Warning", None, "警告"),
        ("User Cancelled", None, "用户取消"),
        ("Path is empty", None, "路径为空"),
        ("Program File (*.kqp)", None, "程序文件 (*.kqp)"),
        # Refusals at save.
        ("Data start address error", None, "数据起始地址错误"),
        ("File header error", None, "文件头错误"),
        # Asked before saving a description the file cannot carry.
        ("The description holds characters the file cannot store (only Latin-1 is kept); it will show cut "
         "or empty when downloaded. Create the file anyway?", None,
         "说明中含有文件无法保存的字符（只保留Latin-1字符），下载时将显示不全或为空。仍要生成文件吗？"),
    ],
}

PAGE_LENGTHS = ["1024", "2048", "4096"]
PACKET_LENGTHS = ["64", "128", "256", "512", "1024", "2048"]
# Serial baud rates, then CAN bit rates in kbit/s.
SPEEDS = ["9600", "19200", "38400", "57600", "115200", "5K", "10K", "20K", "40K", "50K", "80K", "100K",
          "125K", "200K", "250K", "400K", "500K", "666K", "800K", "1000K"]

REFILL_TIP = ("需要重新打开文件", "Need to reopen file")
FIELD_X, FIELD_W, FIELD_H = 660, 331, 31


def _combo(name, items, *props):
    entries = []
    for value in items:
        entry = ET.Element("item")
        prop = ET.SubElement(entry, "property", name="text")
        ET.SubElement(prop, "string").text = value
        entries.append(entry)
    return widget("QComboBox", name, *props, *entries)


def _field_row(index, y, entries, height=FIELD_H, stretch=None):
    return layout_widget("horizontalLayoutWidget_%d" % index, (FIELD_X, y, FIELD_W, height),
                         hbox("horizontalLayout_%d" % index, entries, stretch=stretch))


def _edit(name, value, *props):
    return widget("QLineEdit", name, text(value), *props)


def page():
    maximum_fixed = policy("Maximum", "Fixed")
    maximum_preferred = policy("Maximum", "Preferred")
    left = align(LEFT)
    children = [
        layout_widget("horizontalLayoutWidget_6", (10, 10, 981, 31), hbox("horizontalLayout_6", [
            widget("QRadioButton", "hex_fill_0xff", policy("Maximum", "Fixed"), tool_tip(REFILL_TIP),
                   text(("填充0xFF", "Fill 0xFF")), boolean("checked", True)),
            widget("QRadioButton", "hex_fill_0x00", policy("Maximum", "Fixed"), tool_tip(REFILL_TIP),
                   text(("填充0x00", "Fill 0x00"))),
            label("label_5", ("路径:", "Filepath:"), policy("Maximum", "Preferred")),
            label("create_file_path", ""),
            widget("QPushButton", "create_file_open", boolean("enabled", True), maximum_fixed,
                   text(("打开", "Open"))),
            label("label_40", "CRC32:", maximum_preferred),
            label("create_file_crc", "0x00000000", policy("Maximum", "Preferred")),
        ])),
        _field_row(8, 50, [
            label("label_49", ("数据类型:", "Data Type:")),
            widget("QRadioButton", "create_file_type_program", text(("程序", "Program")), boolean("checked", True)),
            widget("QRadioButton", "create_file_type_data", text(("数据", "Data"))),
        ]),
        _field_row(9, 90, [
            label("label_19", ("硬件类型:", "Hardware Type:")),
            _edit("create_file_hardware_type", "KQB", left),
        ]),
        _field_row(10, 130, [
            label("label_20", ("硬件版本:", "Hardware Version:")),
            _edit("create_file_hardware_version", "1", left),
            label("label_11", ("软件版本:", "Firmware Version:")),
            _edit("create_file_software_version", "1", left),
        ]),
        _field_row(11, 170, [
            label("label_44", ("数据起始地址:", "DataStartAddress:")),
            _edit("create_file_data_start_address", "0x00000000"),
        ]),
        # Two lines high, centred on its place: the English captions break into
        # two lines; they share the room the combo boxes leave, two to three.
        _field_row(12, 246, [
            label("label_48", ("擦除页长度:", "ErasePageLength:"), policy("Ignored", "Preferred")),
            _combo("create_file_page_length", PAGE_LENGTHS),
            label("label_51", ("传输数据包长度:", "LengthOfPacketTransmitted:"), policy("Ignored", "Preferred")),
            _combo("create_file_packet", PACKET_LENGTHS),
        ], height=FIELD_H + 8, stretch="2,0,3,0"),
        _field_row(13, 290, [
            label("label_54", ("bootloader波特率:", "Bootloader Baud Rate:")),
            _combo("create_file_bootloader_speed", SPEEDS, policy("Expanding", "Fixed")),
        ]),
        _field_row(14, 410, [
            hspacer(),
            widget("QPushButton", "create_file_save", text(("生成", "Make"))),
        ]),
        widget("QTableView", "create_file_hex_view", geometry(10, 70, 641, 541),
               enum("verticalScrollBarPolicy", "Qt::ScrollBarAlwaysOn"),
               enum("horizontalScrollBarPolicy", "Qt::ScrollBarAlwaysOff")),
        layout_widget("horizontalLayoutWidget_15", (10, 40, 641, 31), hbox("horizontalLayout_15", [
            label("create_file_title", ("16进制查看", "Hexadecimal View"), align(CENTER)),
        ])),
        _field_row(27, 210, [
            label("label_39", ("Flash起始地址:", "FlashStartAddress:")),
            _edit("create_file_flash_start_address", "0x00000000", left, enum("echoMode", "QLineEdit::Normal")),
        ]),
        _field_row(31, 370, [
            label("label_50", ("文件密码:", "File password:")),
            widget("QLineEdit", "create_file_password", text(""), enum("echoMode", "QLineEdit::Password")),
        ]),
        _field_row(33, 330, [
            label("label_13", ("说明：", "Description:")),
            widget("QLineEdit", "create_file_explain", number("maxLength", 32),
                   boolean("readOnly", False)),
        ]),
    ]
    return widget("QWidget", "create_file_tab", boolean("enabled", True),
                  attributes=[("title", ("生成文件", "Makefile"))], children=children)
