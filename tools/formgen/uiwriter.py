"""Building blocks of the main form, written as Qt Designer XML elements.

Each page module builds its widgets from these helpers; formgen.py puts the
pages, the side panel and the top strip together into forms/mainwindow.ui.

A translatable text is either a plain string (shown as written in both
languages) or a tuple (source, English[, Chinese]): the English file renders
the source as English, the Chinese file as Chinese; None means that file has
no entry. Every source with Chinese characters must be given as a tuple, so
that no form text is forgotten in the English file.
"""

import xml.etree.ElementTree as ET

QWIDGETSIZE_MAX = 16777215
FONT_FAMILY = "微软雅黑"
LED_STYLE = "image: url(:/Voltaro/Resources/gray_round.png);"

LEFT = "Qt::AlignLeading|Qt::AlignLeft|Qt::AlignVCenter"
RIGHT = "Qt::AlignRight|Qt::AlignTrailing|Qt::AlignVCenter"
CENTER = "Qt::AlignCenter"


def _prop(name, child, stdset=True):
    prop = ET.Element("property", name=name)
    if not stdset:
        prop.set("stdset", "0")
    prop.append(child)
    return prop


def _value(tag, text):
    el = ET.Element(tag)
    el.text = str(text)
    return el


# Private attributes of a <string> element that carry its translations until
# translations.collect() takes them off before the form is written.
ENGLISH, CHINESE, DECIDED = "_en", "_zh", "_tr"


def _string(text, translatable=True):
    el = ET.Element("string")
    if not translatable:
        el.set("notr", "true")
    if isinstance(text, tuple):
        text, english, chinese = (text + (None,))[:3]
        el.set(DECIDED, "")
        if english is not None:
            el.set(ENGLISH, english)
        if chinese is not None:
            el.set(CHINESE, chinese)
    if text:
        el.text = text
    return el


def _size(tag, w, h):
    el = ET.Element(tag)
    el.append(_value("width", w))
    el.append(_value("height", h))
    return el


def geometry(x, y, w, h):
    rect = ET.Element("rect")
    for tag, v in (("x", x), ("y", y), ("width", w), ("height", h)):
        rect.append(_value(tag, v))
    return _prop("geometry", rect)


def min_size(w, h):
    return _prop("minimumSize", _size("size", w, h))


def max_size(w, h):
    return _prop("maximumSize", _size("size", w, h))


def policy(horizontal, vertical):
    el = ET.Element("sizepolicy", hsizetype=horizontal, vsizetype=vertical)
    el.append(_value("horstretch", 0))
    el.append(_value("verstretch", 0))
    return _prop("sizePolicy", el)


def boolean(name, value):
    return _prop(name, _value("bool", "true" if value else "false"))


def number(name, value):
    return _prop(name, _value("number", value))


def enum(name, value):
    return _prop(name, _value("enum", value))


def align(flags):
    return _prop("alignment", _value("set", flags))


def text(value, name="text"):
    return _prop(name, _string(value))


def rich(value):
    """A rich-text tool tip as Designer writes it; applies to each rendering of a tuple."""
    if isinstance(value, tuple):
        return tuple(None if v is None else rich(v) for v in value)
    return "<html><head/><body><p>%s</p></body></html>" % value


def tool_tip(value):
    return text(rich(value), "toolTip")


def style(value):
    return _prop("styleSheet", _string(value, translatable=False))


def font_family(family=FONT_FAMILY):
    font = ET.Element("font")
    font.append(_value("family", family))
    return _prop("font", font)


def point_size(points):
    """A font that sets only the point size; the family is inherited."""
    font = ET.Element("font")
    font.append(_value("pointsize", str(points)))
    return _prop("font", font)


def viewport_cursor(shape):
    return _prop("cursor", _value("cursorShape", shape), stdset=False)


def widget(cls, name, *props, children=(), layout=None, attributes=()):
    el = ET.Element("widget", {"class": cls, "name": name})
    for attr_name, value in attributes:
        attr = ET.SubElement(el, "attribute", name=attr_name)
        attr.append(_string(value))
    el.extend(props)
    if layout is not None:
        el.append(layout)
    el.extend(children)
    return el


def label(name, value, *props):
    return widget("QLabel", name, text(value), *props)


def item(child, row=None, column=None, alignment=None):
    """A layout cell; row and column only in grids."""
    el = ET.Element("item")
    if row is not None:
        el.set("row", str(row))
        el.set("column", str(column))
    if alignment:
        el.set("alignment", alignment)
    el.append(child)
    return el


def layout(cls, name, items=(), spacing=6, margin=0, fixed_size=False, stretch=None):
    """stretch: the stretch factor of each item, as Designer writes it ("2,0,3,0")."""
    el = ET.Element("layout", {"class": cls, "name": name})
    if stretch:
        el.set("stretch", stretch)
    if fixed_size:
        el.append(enum("sizeConstraint", "QLayout::SetFixedSize"))
    el.append(number("spacing", spacing))
    for side in ("left", "top", "right", "bottom"):
        el.append(number(side + "Margin", margin))
    for entry in items:
        el.append(entry if entry.tag == "item" else item(entry))
    return el


def layout_widget(name, rect, layout_el, *props):
    """A plain widget at a fixed rectangle that holds exactly one layout."""
    return widget("QWidget", name, geometry(*rect), *props, layout=layout_el)


def grid(name, cells, **options):
    """cells: (row, column, widget[, alignment]) in creation order."""
    return layout("QGridLayout", name, [item(c[2], c[0], c[1], c[3] if len(c) > 3 else None)
                                       for c in cells], **options)


def hbox(name, entries, **options):
    return layout("QHBoxLayout", name, entries, **options)


def _spacer(orientation, w, h):
    el = ET.Element("spacer")
    el.append(enum("orientation", orientation))
    el.append(_prop("sizeHint", _size("size", w, h), stdset=False))
    return el


def name_spacers(root):
    """Numbers the spacers in document order, as Designer does."""
    counts = {}
    for el in root.iter("spacer"):
        horizontal = el.find("property/enum").text == "Qt::Horizontal"
        base = "horizontalSpacer" if horizontal else "verticalSpacer"
        counts[base] = counts.get(base, 0) + 1
        el.set("name", base if counts[base] == 1 else "%s_%d" % (base, counts[base]))


def hspacer():
    return _spacer("Qt::Horizontal", 40, 20)


def vspacer():
    return _spacer("Qt::Vertical", 20, 40)


def led_label(name, *props, style_sheet=LED_STYLE):
    """An LED that shows the grey image until a page changes it."""
    return widget("QLabel", name, min_size(20, 20), max_size(20, 20), style(style_sheet),
                  text(""), *props)


def status_cell(name):
    """An LED cell of the status grids; the status view puts the image in."""
    return widget("QLabel", name, max_size(20, 20), text(""))


def title_row(index, rect, label_name, caption):
    """A centred caption between two spacers above a page area."""
    return layout_widget("horizontalLayoutWidget_%d" % index, rect,
                         hbox("horizontalLayout_%d" % index,
                              [hspacer(), label(label_name, caption, align(CENTER)), hspacer()]))
