"""Page `current_line`: current and temperature chart."""

from uiwriter import widget

# Class messages of this page's classes, by context, in messages.py's form.
MESSAGES = {}


def page():
    return widget("QWidget", "current_line", attributes=[("title", ("电流和温度曲线", "I-T Curve"))])
