"""Page `log`: the board's event log."""

from uiwriter import widget

# Class messages of this page's classes, by context, in messages.py's form.
MESSAGES = {}


def page():
    return widget("QWidget", "log", attributes=[("title", ("日志", "LOG"))])
