"""Page `download`: download through the boot loader."""

from uiwriter import widget

# Class messages of this page's classes, by context, in messages.py's form.
MESSAGES = {}


def page():
    return widget("QWidget", "download", attributes=[("title", ("下载文件", "ISP"))])
