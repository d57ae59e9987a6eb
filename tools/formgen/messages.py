"""Messages that classes pass to tr(), by translation context.

Each entry is (source, English, Chinese) with the source exactly as the code
passes it to tr(); None where that language's file has no entry, so the text
is shown as written. Contexts are class names; add a class as a new key.
"""

MESSAGES = {
    "BMS_Window": [
        # Connection buttons, set when the engine reports on the link.
        ("Open", None, "打开端口"),
        ("Close", None, "关闭端口"),
        ("ConnectBMS", None, "连接BMS"),
        ("Disconnect", None, "断开BMS"),
        # Access-code dialog.
        ("请输入密码", "Please enter the password", None),
        ("确认", "Ensure", None),
        ("Password Error", None, "密码错误"),
    ],
    "CapacityVATemperatureTimeView": [
        # An insulation resistance the board does not report.
        ("NULL", None, "空"),
    ],
}


def _gather():
    """The pages' own contexts join the shared ones."""
    from pages import (calibrationview, configview, createfileview, currtempchartsview, downloadfileview, logview,
                       volchartsview)
    for module in (configview, calibrationview, logview, volchartsview, currtempchartsview, downloadfileview,
                   createfileview):
        for context, entries in module.MESSAGES.items():
            if context in MESSAGES:
                raise ValueError("context %s is listed twice" % context)
            MESSAGES[context] = entries


_gather()
