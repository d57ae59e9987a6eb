"""Page `create_file_tab`: packaged-file creation."""

from uiwriter import widget

# Class messages of this page's classes, by context, in messages.py's form.
MESSAGES = {}


def page():
    return widget("QWidget", "create_file_tab", attributes=[("title", ("生成文件", "Makefile"))])
