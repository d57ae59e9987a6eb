"""Page `config`: parameter rows from the maps."""

from uiwriter import widget

# Class messages of this page's classes, by context, in messages.py's form.
MESSAGES = {}


def page():
    return widget("QWidget", "config", attributes=[("title", ("配置", "Configuration"))])
