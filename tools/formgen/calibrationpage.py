"""Page `calibration`: calibrations and battery identification."""

from uiwriter import widget

# Class messages of this page's classes, by context, in messages.py's form.
MESSAGES = {}


def page():
    return widget("QWidget", "calibration", attributes=[("title", ("校准", "Calibration"))])
