"""Page `download` (tab 6): a packaged file, its password, its facts and the download."""

from uiwriter import (CENTER, align, enum, geometry, grid, hbox, hspacer, label, layout_widget, number,
                      policy, text, widget)

# Class messages of this page's classes, by context, in messages.py's form.
MESSAGES = {
    "DownloadFileView": [
        ("Open", None, "打开"),
        ("Warning", None, "警告"),
        ("Open file error", None, "打开文件失败"),
        ("Password error", None, "密码错误"),
        ("Please confirm password first", None, "请先确定密码"),
        ("Clear...", None, "清除..."),
        ("Clear ok", None, "清除成功"),
        ("Download...", None, "下载..."),
        ("check...", None, "检查..."),
        ("Finish", None, "完成"),
        ("Check Error", None, "校验错误"),
        ("downloading..", None, "正在下载.."),
        ("ok", None, "完成"),
        ("save ing", None, "正在保存"),
        ("save ok", None, "保存成功"),
        ("save error", None, "保存错误"),
        # Refusals before anything goes to the board, and a stalled download.
        ("File header error", None, "文件头错误"),
        ("File does not match the BMS", None, "文件与BMS不匹配"),
        ("Please connect the BMS first", None, "请先连接BMS"),
        ("Download failed", None, "下载失败"),
        # Asked before the window closes during a firmware download.
        ("A download is running. Closing now leaves the board in its boot loader. Close anyway?", None,
         "正在下载。现在关闭会使BMS停留在引导程序中。仍然关闭？"),
    ],
}

ROW_X, ROW_W, ROW_H = 20, 961, 31


def _row(index, y, entries):
    return layout_widget("horizontalLayoutWidget_%d" % index, (ROW_X, y, ROW_W, ROW_H),
                         hbox("horizontalLayout_%d" % index, entries))


def _line(name):
    return widget("QFrame", name, enum("frameShadow", "QFrame::Sunken"), enum("frameShape", "QFrame::VLine"))


def _value(name):
    return label(name, "---")


def _info_group():
    cells = [
        (0, 2, _line("line_4")),
        (0, 6, label("download_file_hardware_version_name", ("硬件版本", "Hardware Version"))),
        (0, 3, label("label_97", ("硬件类型:", "Hardware Type:"))),
        (1, 0, label("download_file_software_version_name", ("软件版本:", "Firmware Version:"))),
        (0, 7, _value("download_file_hardware_version")),
        (1, 1, _value("download_file_software_version")),
        (0, 0, label("label_89", ("规格版本:", "Spec Version:"))),
        (1, 4, _value("download_file_data_length")),
        (1, 2, _line("line_5")),
        (0, 1, _value("download_file_file_version")),
        (0, 5, _line("line_6")),
        (1, 3, label("label_98", ("数据长度", "Data Length"))),
        (0, 4, _value("download_file_hardware_type")),
        (1, 5, _line("line_7")),
        (1, 6, label("label_9", ("文件日期", "File date"))),
        (1, 7, _value("download_file_file_time")),
        (2, 0, label("label_67", ("说明:", "Description:"))),
        (2, 1, _value("download_file_explain")),
    ]
    inner = layout_widget("gridLayoutWidget_10", (10, 20, 951, 111), grid("gridLayout_6", cells))
    return widget("QGroupBox", "groupBox_6", geometry(10, 90, 971, 131), text(("文件信息", "File Info"), "title"),
                  align(CENTER), children=[inner])


def page():
    children = [
        _row(16, 10, [
            label("label_82", ("路径:", "Filepath:"), policy("Maximum", "Preferred")),
            label("download_view_path", ""),
            widget("QPushButton", "download_view_open", policy("Maximum", "Fixed"), text(("打开", "Open"))),
        ]),
        _row(17, 50, [
            label("label_88", ("请输入密码:", "Pleasr enter the password:"), policy("Maximum", "Preferred")),
            widget("QLineEdit", "download_view_password", enum("echoMode", "QLineEdit::Password")),
            widget("QPushButton", "download_view_password_check", text(("确认密码", "Ensure"))),
        ]),
        _row(18, 270, [
            label("label_87", ("当前状态:", "Current status:")),
            label("download_view_state", ("等待下载", "WAITING")),
            widget("QProgressBar", "download_view_progress", number("minimum", 0), number("maximum", 100),
                   number("value", 0)),
        ]),
        _row(20, 310, [
            hspacer(),
            widget("QPushButton", "download_view_download", text(("下载", "Download"))),
        ]),
        _info_group(),
    ]
    return widget("QWidget", "download", attributes=[("title", ("下载文件", "ISP"))], children=children)
