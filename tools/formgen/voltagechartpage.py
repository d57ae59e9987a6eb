"""Page `voltage_line`: cell voltage chart."""

from uiwriter import widget

# Class messages of this page's classes, by context, in messages.py's form.
MESSAGES = {}


def page():
    return widget("QWidget", "voltage_line", attributes=[("title", ("电压曲线", "Voltage Curve"))])
