/*
 * Presses the window's language button and compares the window before and after in three ways: by
 * its state (snapshot and checkSwitch), by its pixels (grabPage and differences) and by the room
 * its texts have (clippedTexts). The readers fill the shared Tables once in initTestCase;
 * startLanguage and checkSwitch work out from them what each widget should show. Snapshots are
 * matched by the keys that pathOf makes, grabs by widget pointer, so both need the widgets to
 * outlast a switch. Each test sets the default locale before building its window, because the
 * start language is taken from it, and main fixes the resolution and font that the measurements
 * depend on.
 */
#include <QtTest>
#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QScrollArea>
#include <QScopeGuard>
#include <QSettings>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextDocument>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include "bms_window.h"
#include "boardwindow.h"
#include "charlist.h"
#include "fontfallback.h"
#include "labelfitter.h"
#include "wrapanywherelabel.h"

// The language button through the real window: the start language from the
// locale, and a switch that changes the language of every text and nothing
// else. Expected texts come from the form description and the translation
// files as they are committed, not from the program.
namespace {

using Renderings = QHash<QString, QHash<QString, QString>>; // context -> source -> translation

// Form texts by widget: object name -> property ("text", "title", "toolTip",
// "tab", "item0", ...) -> source text.
using FormTexts = QHash<QString, QHash<QString, QString>>;

// The macro has to be a string literal, as it is joined with the slash at compile time.
QString sourcePath(const char *relative)
{
    return QStringLiteral(VOLTARO_SOURCE_DIR "/") + QLatin1String(relative);
}

// Walks the elements in document order and remembers the last context name and the last source, so
// it relies on a name coming before its messages and a source before its translation. A repeated
// source in one context keeps the last translation. A file that cannot be opened gives an empty
// table.
Renderings readTs(const QString &path)
{
    Renderings out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    while (!xml.atEnd()) {
        // False means that an end element was met, not that the file is over. Going on from there
        // takes the walk out of one message and into the next.
        if (!xml.readNextStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation"))
            out[context][source] = xml.readElementText();
    }
    return out;
}

// Collects a form's texts under the innermost open widget. Three stacks follow the open elements.
// For a string inside property "text" of widget "a", elements ends in "widget", "property" and
// property ends in "text", which gives out["a"]["text"]. An unreadable file gives an empty result.
FormTexts readForm(const QString &path)
{
    static const QStringList wanted = {QStringLiteral("text"), QStringLiteral("title"), QStringLiteral("toolTip"),
                                       QStringLiteral("windowTitle"), QStringLiteral("placeholderText")};
    FormTexts out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    QStringList elements;  // open elements
    QStringList widgets;   // names of the open <widget> elements
    QStringList property;  // name attribute of each open element
    // Counts the items met so far for each widget, so that a combo box's entries become item0,
    // item1 and so on, the same keys that snapshot() uses.
    QHash<QString, int> items;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString element = xml.name().toString();
            // Empty for an element without a name, but pushed all the same, so that property stays
            // exactly as long as elements.
            const QString name = xml.attributes().value(QLatin1String("name")).toString();
            if (element == QLatin1String("widget"))
                widgets << name;
            // The string element itself is not on the stack yet: the last entry is its parent and
            // the one before it its grandparent, hence the need for two open elements.
            if (element == QLatin1String("string") && elements.size() >= 2 && !widgets.isEmpty()) {
                const QString owner = elements.at(elements.size() - 2);
                const QString prop = property.last();
                const QString text = xml.readElementText();
                if (owner == QLatin1String("widget") && elements.last() == QLatin1String("property")
                    && wanted.contains(prop))
                    out[widgets.last()][prop] = text;
                else if (owner == QLatin1String("widget") && elements.last() == QLatin1String("attribute")
                         && prop == QLatin1String("title"))
                    out[widgets.last()][QStringLiteral("tab")] = text;
                else if (owner == QLatin1String("item") && prop == QLatin1String("text"))
                    out[widgets.last()][QStringLiteral("item%1").arg(items[widgets.last()]++)] = text;
                continue; // readElementText consumed the end element
            }
            elements << element;
            property << name;
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("widget"))
                widgets.removeLast();
            // Undoes the pushes of the matching start element. Strings whose text was read above
            // were neither pushed nor seen here, so the stacks stay in step.
            elements.removeLast();
            property.removeLast();
        }
    }
    return out;
}

// The English names and tips of a parameter map by their Chinese ones; a
// parameter without English keeps its Chinese text.
QHash<QString, QString> readMapEnglish(const QString &path)
{
    QHash<QString, QString> out;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    // The child texts of the parameter being read, by element name; emptied when the parameter
    // ends.
    QHash<QString, QString> fields;
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            // The root element has depth 1, a parameter depth 3 and each of its fields depth 4.
            if (depth == 4) {
                fields[xml.name().toString()] = xml.readElementText(QXmlStreamReader::SkipChildElements);
                // readElementText has already passed the field's end element, so the branch for
                // end elements will not count it.
                --depth;
            }
        } else if (xml.isEndElement()) {
            if (depth == 3) {
                // Pairs "name" with "english_name" and "tip" with "english_tip". Where two
                // parameters share a Chinese text, the later one decides.
                for (const char *key : {"name", "tip"}) {
                    const QString chinese = fields.value(QLatin1String(key));
                    const QString english = fields.value(QStringLiteral("english_") + QLatin1String(key));
                    if (!chinese.isEmpty())
                        out[chinese] = english.isEmpty() ? chinese : english;
                }
                fields.clear();
            }
            --depth;
        }
    }
    return out;
}

// The expected texts, filled once in initTestCase and only read after that.
struct Tables
{
    QHash<QString, Renderings> ts; // "zh" / "en"
    FormTexts form;
    QHash<QString, QString> mapEnglish; // the board's parameter map

    // An absent or empty translation falls back to the source text, as Qt does when it finds no
    // translation.
    QString render(const QString &lang, const QString &context, const QString &source) const
    {
        const QString t = ts.value(lang).value(context).value(source);
        return t.isEmpty() ? source : t;
    }
    // Renderings in `to` of the class messages shown as `shown` in `from`
    // whose rendering differs between the two; of one context when given.
    QStringList classRenderings(const QString &from, const QString &to, const QString &shown,
                                const QString &only = QString()) const
    {
        QStringList out;
        // Contexts, and further down sources, are gathered from both languages, as a message may
        // have an entry in just one of the two files.
        QSet<QString> contexts;
        for (const QString &lang : {from, to})
            for (auto it = ts.value(lang).cbegin(); it != ts.value(lang).cend(); ++it)
                contexts.insert(it.key());
        // The form's own texts are checked exactly, through the form table; this search is for the
        // messages that the classes set at run time.
        contexts.remove(QStringLiteral("MainWindow"));
        if (!only.isEmpty())
            contexts = {only};
        for (const QString &context : contexts) {
            QSet<QString> sources;
            for (const QString &lang : {from, to})
                for (auto it = ts.value(lang).value(context).cbegin(); it != ts.value(lang).value(context).cend(); ++it)
                    sources.insert(it.key());
            // Goes backwards from a shown text to the messages that could have produced it.
            // Several messages may read alike in one language and differ in the other, so the
            // result can hold more than one candidate.
            for (const QString &source : sources) {
                if (render(from, context, source) == shown && render(to, context, source) != shown)
                    out << render(to, context, source);
            }
        }
        // The map is keyed by Chinese, so coming from English needs the slower search by value. A
        // parameter without English maps to itself and adds no candidate.
        const QString mapped = from == QLatin1String("zh") ? mapEnglish.value(shown) : mapEnglish.key(shown);
        if (only.isEmpty() && !mapped.isEmpty() && mapped != shown)
            out << mapped;
        return out;
    }
};

// What the form shows, by "widget path|property". Images apart.
struct Snapshot
{
    // Sorted maps: the key lists of two snapshots can be compared directly to see whether a widget
    // or an entry came or went.
    QMap<QString, QString> texts;
    QMap<QString, QImage> pictures;
};

// Names a widget in a way that is the same before and after a switch. Its own object name is
// enough where it has one; otherwise the key is built from the parent, the class and the place
// among the siblings: an unnamed label that is the third child of "config" becomes
// "config/QLabel#2". Names starting with "qt_" belong to Qt's internal widgets and can occur many
// times, so they are treated as unnamed.
QString pathOf(const QWidget *widget, const QWidget *root)
{
    if (widget == root)
        return QStringLiteral("window");
    if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")))
        return widget->objectName();
    // The index counts all child objects, layouts included, so a sibling added or removed in front
    // changes the key.
    const QObject *parent = widget->parent();
    const QString index = QString::number(parent ? parent->children().indexOf(const_cast<QWidget *>(widget)) : 0);
    const QString up = parent && parent->isWidgetType() ? pathOf(static_cast<const QWidget *>(parent), root)
                                                        : QStringLiteral("?");
    return up + QLatin1Char('/') + QLatin1String(widget->metaObject()->className()) + QLatin1Char('#') + index;
}

// Every top-level widget of the application: the window and the pages.
Snapshot snapshot(QWidget *window)
{
    Snapshot s;
    // findChildren leaves out the window itself, so it is put in front.
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : qAsConst(widgets)) {
        if (w->window() != window)
            continue; // dialogs and menus of their own
        const QString key = pathOf(w, window) + QLatin1Char('|');
        const auto *fitted = qobject_cast<QLabel *>(w);
        // A fitted label's tool tip is its own text, checked with the text.
        if (!w->toolTip().isEmpty() && !(fitted && w->toolTip() == LabelFitter::unbroken(fitted->text())))
            s.texts[key + QStringLiteral("toolTip")] = w->toolTip();
        // Asks relative to the window, so the answer does not depend on whether the window is on
        // screen. Widgets on a tab page that is not current count as not shown.
        s.texts[key + QStringLiteral("shown")] = w->isVisibleTo(window) ? QStringLiteral("1") : QStringLiteral("0");
        s.texts[key + QStringLiteral("enabled")] = w->isEnabled() ? QStringLiteral("1") : QStringLiteral("0");
        if (const auto *label = qobject_cast<QLabel *>(w)) {
            // Labels are compared in their unbroken form, as that is how the form and the
            // translation files hold the text.
            s.texts[key + QStringLiteral("text")] = LabelFitter::unbroken(label->text());
            const QPixmap p = label->pixmap(Qt::ReturnByValue);
            if (!p.isNull())
                s.pictures[key + QStringLiteral("picture")] = p.toImage();
        } else if (const auto *button = qobject_cast<QAbstractButton *>(w)) {
            s.texts[key + QStringLiteral("text")] = button->text();
            s.texts[key + QStringLiteral("checked")] = QString::number(button->isChecked());
        } else if (const auto *edit = qobject_cast<QLineEdit *>(w)) {
            s.texts[key + QStringLiteral("text")] = edit->text();
            s.texts[key + QStringLiteral("placeholderText")] = edit->placeholderText();
        } else if (const auto *group = qobject_cast<QGroupBox *>(w)) {
            s.texts[key + QStringLiteral("title")] = group->title();
        } else if (const auto *combo = qobject_cast<QComboBox *>(w)) {
            // All entries are recorded, not just the current one, since a translation missing from
            // an unselected entry would otherwise go unnoticed.
            for (int i = 0; i < combo->count(); ++i)
                s.texts[key + QStringLiteral("item%1").arg(i)] = combo->itemText(i);
            s.texts[key + QStringLiteral("current")] = QString::number(combo->currentIndex());
        } else if (const auto *bar = qobject_cast<QProgressBar *>(w)) {
            s.texts[key + QStringLiteral("value")] = QString::number(bar->value());
            s.texts[key + QStringLiteral("format")] = bar->text();
            // The style sheet carries a bar's colour, which is state and has to survive a switch.
            s.texts[key + QStringLiteral("styleSheet")] = bar->styleSheet();
        } else if (const auto *tabs = qobject_cast<QTabWidget *>(w)) {
            // Stored under the page's name and not the tab widget's, because the form description
            // keeps a tab's title with its page.
            for (int i = 0; i < tabs->count(); ++i)
                s.texts[pathOf(tabs->widget(i), window) + QStringLiteral("|tab")] = tabs->tabText(i);
            s.texts[key + QStringLiteral("current")] = QString::number(tabs->currentIndex());
        } else if (const auto *table = qobject_cast<QTableView *>(w)) {
            const QAbstractItemModel *m = table->model();
            for (int c = 0; m && c < m->columnCount(); ++c)
                s.texts[key + QStringLiteral("header%1").arg(c)] = m->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; m && r < m->rowCount(); ++r)
                for (int c = 0; c < m->columnCount(); ++c)
                    s.texts[key + QStringLiteral("cell%1,%2").arg(r).arg(c)] = m->index(r, c).data().toString();
        }
    }
    s.texts[QStringLiteral("window|windowTitle")] = window->windowTitle();
    return s;
}

// With propertyOf, the two halves of a key: "log_table_view|cell0,1" splits into "log_table_view"
// and "cell0,1".
QString objectNameOf(const QString &key)
{
    return key.section(QLatin1Char('|'), 0, 0);
}

QString propertyOf(const QString &key)
{
    return key.section(QLatin1Char('|'), 1);
}

// Texts the program sets on widgets of the form before any switch.
const QStringList programTexts = {QStringLiteral("change_language_button|text"), QStringLiteral("window|windowTitle"),
                                  QStringLiteral("Voltaro_version|text")};

// Width a text needs in a font: its advance, as labels are sized, or less
// where its ink ends sooner (the blank half of a full-width colon).
int inkWidth(const QFontMetrics &metrics, const QString &text)
{
    // right() is the last inked pixel, hence the + 1: with an advance of 24 and ink ending at
    // pixel 17 the text needs 18. An empty text gives 0.
    return qMax(qMin(metrics.horizontalAdvance(text), metrics.boundingRect(text).right() + 1), 0);
}

// Width a text needs in a widget's font; rich text by its laid-out width.
int needed(const QWidget *w, const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return inkWidth(w->fontMetrics(), text);
    QTextDocument doc;
    doc.setDefaultFont(w->font());
    // The default margin around a document would be counted as text width.
    doc.setDocumentMargin(0);
    doc.setHtml(text);
    return qCeil(doc.idealWidth());
}

// What a table cuts: header texts and cell texts wider than their sections
// (the first rows), and columns that run past the view's right edge.
QStringList clippedInTable(QTableView *table)
{
    QStringList out;
    const QAbstractItemModel *m = table->model();
    QHeaderView *header = table->horizontalHeader();
    // An item view draws its text with this margin on both sides of a cell, so the room is the
    // column's width less twice the margin.
    const int cellMargin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
    // Keeps the search short on a log of thousands of rows. What nothingClipped puts in first, its
    // widest entries, has to lie within these rows.
    constexpr int rowsLooked = 200;
    for (int c = 0; c < m->columnCount(); ++c) {
        // A section as wide as the header says its title needs.
        const QString title = m->headerData(c, Qt::Horizontal).toString();
        // The header's own size hint includes the margins around the title, which the bare text
        // width would leave out.
        if (header->sectionSizeHint(c) > header->sectionSize(c))
            out << QStringLiteral("header '%1': %2 > %3").arg(title).arg(header->sectionSizeHint(c))
                       .arg(header->sectionSize(c));
        for (int r = 0; r < qMin(m->rowCount(), rowsLooked); ++r) {
            const QString cell = m->index(r, c).data().toString();
            const int cellRoom = table->columnWidth(c) - 2 * cellMargin;
            if (inkWidth(table->fontMetrics(), cell) > cellRoom)
                out << QStringLiteral("cell '%1': %2 > %3").arg(cell).arg(inkWidth(table->fontMetrics(), cell))
                           .arg(cellRoom);
        }
    }
    if (header->length() > table->viewport()->width())
        out << QStringLiteral("columns %1 wide in a view of %2").arg(header->length()).arg(table->viewport()->width());
    return out;
}

// Texts wider by their widget's font metrics than the widget's text area, on
// every page; the current page is left as it was.
QStringList clippedTexts(BMS_Window &w)
{
    // Goes through the pages one by one, as only the current page's widgets are visible and laid
    // out. Returns one line for each text that does not fit, and an empty list when all do.
    QTabWidget *tabs = w.form()->set_and_version;
    const int current = tabs->currentIndex();
    QMap<QString, QString> clipped; // by object name: the side panel shows on every page
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        // Lets the layouts and whatever follows a change of page finish before anything is
        // measured.
        QCoreApplication::processEvents();
        if (needed(tabs->tabBar(), tabs->tabText(page)) > tabs->tabBar()->tabRect(page).width())
            clipped[QStringLiteral("tab %1").arg(page)] = QStringLiteral("tab ") + tabs->tabText(page);
        for (QWidget *widget : w.findChildren<QWidget *>()) {
            if (!widget->isVisible())
                continue;
            // What a strip that only scrolls sideways holds must lie above its scroll bar.
            for (QWidget *up = widget->parentWidget(); up; up = up->parentWidget()) {
                // A strip is a scroll area whose vertical bar is turned off: what lies below its
                // viewport cannot be reached. This check has to come before the visibleRegion()
                // test further down, which would pass over a widget that is cut off completely.
                auto *strip = qobject_cast<QScrollArea *>(up);
                if (!strip || strip->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff || !strip->widget()
                    || !strip->widget()->isAncestorOf(widget))
                    continue;
                // Taken in viewport coordinates, so the position includes how far the strip is
                // scrolled.
                const QRect inView(widget->mapTo(strip->viewport(), QPoint(0, 0)), widget->size());
                if (!qobject_cast<QLabel *>(widget) && !qobject_cast<QLineEdit *>(widget))
                    break;
                // bottom() is the last row a widget covers: in a viewport 60 pixels high the rows
                // run from 0 to 59, and a bottom of 60 is already outside.
                if (inView.top() < 0 || inView.bottom() >= strip->viewport()->height())
                    clipped[pathOf(widget, &w) + QStringLiteral("strip")] = QStringLiteral("%1 in %2: rows %3 to %4 of %5")
                        .arg(pathOf(widget, &w), strip->objectName()).arg(inView.top()).arg(inView.bottom())
                        .arg(strip->viewport()->height());
                break;
            }
            // Widgets placed outside their page are never seen.
            if (widget->visibleRegion().isEmpty())
                continue;
            QString text;
            int room = 0;
            // Finished here, before the general label check: a text that may wrap at any character
            // can be too high for its place but not too wide.
            if (auto *wrapping = qobject_cast<WrapAnywhereLabel *>(widget)) {
                // Its lines at its width must fit its height.
                const int height = wrapping->heightForWidth(wrapping->width());
                if (height > wrapping->height())
                    clipped[wrapping->objectName()] = QStringLiteral("%1 '%2': lines %3 high in %4")
                        .arg(wrapping->objectName(), wrapping->text()).arg(height).arg(wrapping->height());
                continue;
            }
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                // A label showing a picture has no text to measure.
                if (!label->pixmap(Qt::ReturnByValue).isNull())
                    continue;
                text = label->text();
                // The margin counts on both sides, the indent on one. An indent of -1, the
                // default, stands for none set and is taken as 0.
                room = label->contentsRect().width() - 2 * label->margin() - qMax(label->indent(), 0);
                // Wrapped lines must fit the height as well.
                const int height = label->contentsRect().height() - 2 * label->margin();
                if (label->wordWrap() && !Qt::mightBeRichText(text)) {
                    // The height is left open, so the result tells how high the wrapped lines
                    // really get. Words are not broken, so a single word wider than the room shows
                    // up as too great a width.
                    const QRect lines = label->fontMetrics().boundingRect(QRect(0, 0, room, INT_MAX),
                                                                          Qt::TextWordWrap, text);
                    if (lines.width() > room || lines.height() > height)
                        clipped[pathOf(label, &w) + text] = QStringLiteral("%1 '%2': %3x%4 > %5x%6")
                            .arg(label->objectName(), text).arg(lines.width()).arg(lines.height())
                            .arg(room).arg(height);
                    continue;
                }
            } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
                // The style works out the text area from an option. Filling one by hand is needed
                // because the button's own initStyleOption() is protected.
                QStyleOptionButton opt;
                opt.initFrom(button);
                opt.text = button->text();
                text = button->text();
                // A check box or radio button loses room to its indicator, which the push button
                // area does not know of.
                const auto element = qobject_cast<QPushButton *>(button) ? QStyle::SE_PushButtonContents
                                                                         : QStyle::SE_CheckBoxContents;
                room = button->style()->subElementRect(element, &opt, button).width();
            } else if (auto *group = qobject_cast<QGroupBox *>(widget)) {
                text = group->title();
                room = group->width() - 12;
            } else if (auto *combo = qobject_cast<QComboBox *>(widget); combo && tabs->isAncestorOf(combo)) {
                // The side panel's port box is sized with the port list.
                QStyleOptionComboBox opt;
                opt.initFrom(combo);
                opt.editable = combo->isEditable();
                opt.currentText = combo->currentText();
                text = combo->currentText();
                // The edit field is the box without its frame and arrow. Only the entry now chosen
                // is measured, not the rest of the list.
                room = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo)
                           .width();
            } else if (auto *table = qobject_cast<QTableView *>(widget); table && table->model()) {
                // A table can have several texts that do not fit, so each gets an entry of its own
                // under the table's name.
                for (const QString &text : clippedInTable(table))
                    clipped[table->objectName() + text] = table->objectName() + QLatin1Char(' ') + text;
                continue;
            }
            // Rows built at run time have no names of their own.
            const QString key = widget->objectName().isEmpty() ? pathOf(widget, &w) + text : widget->objectName();
            // The key is the widget's name, so a widget seen on several pages is reported once,
            // with the last page's measurements.
            if (!text.isEmpty() && needed(widget, text) > room)
                clipped[key] = QStringLiteral("%1 '%2': %3 > %4").arg(widget->objectName(), text)
                                                  .arg(needed(widget, text)).arg(room);
        }
    }
    tabs->setCurrentIndex(current);
    return clipped.values();
}

// What each shown widget of the window displays as text, by widget.
QHash<QWidget *, QString> shownTexts(QWidget *window)
{
    // Widgets that display no text are kept with an empty one, so that grabPage records their
    // place and differences can notice that they moved.
    QHash<QWidget *, QString> out;
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : qAsConst(widgets)) {
        if (w->window() != window || !w->isVisible())
            continue;
        QStringList t;
        if (const auto *label = qobject_cast<QLabel *>(w))
            t << label->text();
        else if (const auto *button = qobject_cast<QAbstractButton *>(w))
            t << button->text();
        else if (const auto *edit = qobject_cast<QLineEdit *>(w))
            t << edit->text() << edit->placeholderText();
        else if (const auto *group = qobject_cast<QGroupBox *>(w))
            t << group->title();
        else if (const auto *combo = qobject_cast<QComboBox *>(w))
            t << combo->currentText();
        else if (const auto *bar = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < bar->count(); ++i)
                t << bar->tabText(i);
        else if (const auto *bar = qobject_cast<QProgressBar *>(w))
            t << bar->text();
        else if (const auto *header = qobject_cast<QHeaderView *>(w); header && header->model())
            for (int c = 0; c < header->count(); ++c)
                t << header->model()->headerData(c, header->orientation()).toString();
        // The separator is a control character, so that words passing from one piece of a widget's
        // text to the next still count as a change.
        out[w] = t.join(QLatin1Char('\x1f'));
    }
    return out;
}

// Where a widget draws its text in its window: a group box only its title.
QRect rectIn(QWidget *window, QWidget *w)
{
    // An empty rectangle: the window's own area would cover the whole picture and hide every
    // difference in it.
    if (w == window)
        return QRect();
    QRect r = w->rect();
    if (auto *group = qobject_cast<QGroupBox *>(w)) {
        QStyleOptionGroupBox opt;
        // Filled by hand, as with the buttons, because initStyleOption() is protected. Taking only
        // the title's rectangle keeps the contents of the box under comparison when its title
        // changes.
        opt.initFrom(group);
        opt.text = group->title();
        opt.subControls = QStyle::SC_GroupBoxLabel;
        opt.textAlignment = group->alignment();
        opt.lineWidth = 1;
        r = group->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, group);
    }
    // In window coordinates, the same as the grabbed picture's.
    return r.translated(w->mapTo(window, QPoint(0, 0)));
}

// One page as seen at one moment. The widget pointers are keys shared by two grabs, so both must
// come from the same window while it lives.
struct Grab
{
    QImage image;
    QHash<QWidget *, QString> texts;
    QHash<QWidget *, QRect> rects;
};

Grab grabPage(QWidget *window)
{
    // Delivers pending language changes and layout requests first, so that the picture shows the
    // finished state.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    Grab g;
    g.image = window->grab().toImage();
    g.texts = shownTexts(window);
    for (auto it = g.texts.cbegin(); it != g.texts.cend(); ++it)
        g.rects[it.key()] = rectIn(window, it.key());
    return g;
}

// Pixels that differ between two grabs outside the widgets whose text differs
// or whom their layout moved (where they were and where they are), and
// widgets that moved though nothing beside them changed its text; a few of
// them, named by the widget under them.
QStringList differences(QWidget *window, const Grab &a, const Grab &b)
{
    // Pixels can only be compared one to one when both pictures have the same size.
    if (a.image.size() != b.image.size())
        return {QStringLiteral("the window changed its size")};
    QRegion mask;
    QSet<QWidget *> changed;
    QSet<QWidget *> moved;
    for (auto it = a.texts.cbegin(); it != a.texts.cend(); ++it) {
        QWidget *w = it.key();
        // A changed text takes precedence over a move, so changed and moved have no widget in
        // common. A widget in neither set adds nothing to the mask, and its pixels are compared.
        if (b.texts.value(w) != it.value())
            changed.insert(w);
        else if (b.rects.value(w) != a.rects.value(w))
            moved.insert(w);
        else
            continue;
        // The united rectangle also covers what lies between the old place and the new one.
        mask += a.rects.value(w).united(b.rects.value(w));
    }
    QStringList out;
    for (QWidget *w : qAsConst(moved)) {
        QWidget *parent = w->parentWidget();
        // A move is explained when a sibling's text changed, as when a longer caption pushes its
        // neighbour aside, or when the parent itself moved or changed. Other moves are reported.
        const bool besideChange = std::any_of(changed.cbegin(), changed.cend(),
                                              [parent](QWidget *c) { return c->parentWidget() == parent; });
        if (!besideChange && !moved.contains(parent) && !changed.contains(parent))
            out << pathOf(w, window) + QStringLiteral(" moved");
    }
    QSet<QString> seen;
    for (int y = 0; y < a.image.height(); ++y) {
        for (int x = 0; x < a.image.width(); ++x) {
            // The pixels are compared first, because looking a point up in the region costs more
            // and most points are equal.
            if (a.image.pixel(x, y) == b.image.pixel(x, y) || mask.contains(QPoint(x, y)))
                continue;
            const QWidget *under = window->childAt(x, y);
            const QString name = under ? pathOf(under, window) : QStringLiteral("window");
            // One line for each widget, with the first differing pixel from the top left, instead
            // of one for each pixel.
            if (!seen.contains(name)) {
                seen.insert(name);
                out << QStringLiteral("%1 at %2,%3").arg(name).arg(x).arg(y);
            }
        }
    }
    return out;
}

} // namespace

class TstLanguageSwitch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startLanguage_data();
    void startLanguage();
    void switchKeepsStateAndTranslatesEveryText();
    void captionsFollowLinkState();
    void nothingClipped_data();
    void nothingClipped();
    void grabsChangeOnlyWhereTextsChange();
    void qtTextsFollowLanguage();

private:
    // The checks of one press from `from` to `to`; returns how many form texts changed.
    int checkSwitch(const Snapshot &before, const Snapshot &after, const QString &from, const QString &to);
    QTemporaryDir dir;
    Tables tables;
};

void TstLanguageSwitch::initTestCase()
{
    // As the entry point sets them up, so that texts are measured as shown.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("fusion")));
    // Installed before any window is built, as the fitting of Chinese texts depends on the glyphs
    // in use.
    FontFallback::install();
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    qputenv("VOLTARO_SETTINGS", dir.filePath(QStringLiteral("voltaro.ini")).toUtf8());
    tables.ts[QStringLiteral("zh")] = readTs(sourcePath("resources/translations/voltaro_zh.ts"));
    tables.ts[QStringLiteral("en")] = readTs(sourcePath("resources/translations/voltaro_en.ts"));
    tables.form = readForm(sourcePath("forms/mainwindow.ui"));
    tables.mapEnglish = readMapEnglish(sourcePath("resources/Voltaro/config_limit_2.xml")); // the board's map
    // Guards against an unreadable file: with empty tables the later comparisons would find hardly
    // anything to check.
    QVERIFY(tables.ts[QStringLiteral("en")].value(QStringLiteral("MainWindow")).size() > 100);
    QVERIFY(tables.form.size() > 100);
}

void TstLanguageSwitch::startLanguage_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("lang");
    // The button offers the language that is not shown, so its text is the opposite of lang. Any
    // Chinese locale starts in Chinese, with Taiwan and Hong Kong among the rows, and the others
    // in English.
    QTest::addColumn<QString>("button");
    QTest::newRow("zh_CN") << QLocale(QLocale::Chinese, QLocale::China) << "zh" << "en";
    QTest::newRow("zh_TW") << QLocale(QLocale::Chinese, QLocale::Taiwan) << "zh" << "en";
    QTest::newRow("zh_HK") << QLocale(QLocale::Chinese, QLocale::HongKong) << "zh" << "en";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "en" << "zh";
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany) << "en" << "zh";
}

// Every form text comes up in the start language.
void TstLanguageSwitch::startLanguage()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, lang);
    QFETCH(QString, button);
    // Has to come before the window is built, which picks its language on construction.
    QLocale::setDefault(locale);
    BMS_Window w;
    QCOMPARE(w.form()->change_language_button->text(), button);
    const Snapshot s = snapshot(&w);
    QStringList wrong;
    int checked = 0;
    for (auto it = s.texts.cbegin(); it != s.texts.cend(); ++it) {
        // The "\x01" stands for a key that the form does not have; an empty default could not be
        // told from a form text that is empty.
        const QString source = tables.form.value(objectNameOf(it.key())).value(propertyOf(it.key()), QStringLiteral("\x01"));
        if (source == QLatin1String("\x01") || programTexts.contains(it.key()))
            continue;
        ++checked;
        if (it.value() != tables.render(lang, QStringLiteral("MainWindow"), source))
            wrong << it.key() + QStringLiteral(" = ") + it.value();
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    // Fails if the keys of snapshot and form stop matching, which would otherwise leave the list
    // of wrong texts empty for want of comparisons.
    QVERIFY(checked > 200);
    // Asks for a class message directly, to show that the start language covers these as well as
    // the form's texts.
    QCOMPARE(QCoreApplication::translate("BMS_Window", "Close"), tables.render(lang, QStringLiteral("BMS_Window"),
                                                                              QStringLiteral("Close")));
}

// Works out for each entry of the first snapshot what the second must hold: the other language's
// name for the button, the new rendering for a form text, a matching message for a text set by a
// class, and the old value for all else. Gives -1 when anything differs, so that the callers'
// check against a minimum fails.
int TstLanguageSwitch::checkSwitch(const Snapshot &before, const Snapshot &after, const QString &from,
                                   const QString &to)
{
    int translated = 0;
    QStringList wrong;
    // Only the first snapshot is walked below, so an entry that exists just in the second would be
    // missed without this.
    if (before.texts.keys() != after.texts.keys())
        wrong << QStringLiteral("widgets or entries came or went");
    for (auto it = before.texts.cbegin(); it != before.texts.cend(); ++it) {
        const QString &key = it.key();
        const QString &was = it.value();
        const QString now = after.texts.value(key);
        const QString source = tables.form.value(objectNameOf(key)).value(propertyOf(key), QStringLiteral("\x01"));
        // Unchanged is the rule; the branches below make the exceptions.
        QString expected = was;
        if (key == QLatin1String("change_language_button|text")) {
            expected = to == QLatin1String("zh") ? QStringLiteral("en") : QStringLiteral("zh");
        } else if (source != QLatin1String("\x01") && !programTexts.contains(key)
                   && was == tables.render(from, QStringLiteral("MainWindow"), source)) {
            // Reached only when the widget still showed the form's text in the old language. One
            // that the program has since given another text is looked up among the class messages
            // instead.
            expected = tables.render(to, QStringLiteral("MainWindow"), source);
            // Counts real changes only: a text that reads the same in both languages adds nothing.
            translated += expected != was;
        } else if (!key.endsWith(QLatin1String("|shown")) && !key.endsWith(QLatin1String("|enabled"))) {
            // The log table's texts are its page's messages.
            const QString context = key.startsWith(QLatin1String("log_table_view|")) ? QStringLiteral("LogView")
                                                                                      : QString();
            const QStringList candidates = tables.classRenderings(from, to, was, context);
            // Any candidate will do, since the shown text alone does not tell which message it
            // came from. Without a candidate the text has to stay as it was.
            if (candidates.contains(now))
                expected = now;
            else if (!candidates.isEmpty())
                expected = candidates.join(QLatin1String(" or "));
        }
        if (now != expected)
            wrong << key + QStringLiteral(": '") + now + QStringLiteral("' expected '") + expected
                    + QStringLiteral("' (was '") + was + QStringLiteral("')");
    }
    if (before.pictures.keys() != after.pictures.keys())
        wrong << QStringLiteral("pictures came or went");
    for (auto it = before.pictures.cbegin(); it != before.pictures.cend(); ++it) {
        // The pictures, such as the LEDs, are state and must be equal pixel for pixel.
        if (after.pictures.value(it.key()) != it.value())
            wrong << it.key() + QStringLiteral(": another picture");
    }
    // Prints all differences together, where a check inside the loop would stop at the first.
    if (!wrong.isEmpty())
        qWarning().noquote() << wrong.join(QLatin1Char('\n'));
    return wrong.isEmpty() ? translated : -1;
}

// A filled window against the board: values, LEDs, counters, typed input in
// every edit. Each press translates every text and keeps everything else;
// two presses give back the start exactly.
void TstLanguageSwitch::switchKeepsStateAndTranslatesEveryText()
{
    BoardSimOptions o;
    o.drift = false;
    o.cellCount = 8;
    o.reportResistance = false; // the resistances read "NULL", a class message
    o.eventLogLength = 300;     // still being read when the button is pressed
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    BoardWindow board(o);
    QVERIFY(board.start());
    BMS_Window &w = *board.window;
    Ui_MainWindow *ui = board.ui;
    // Set by the program over what the form holds. These texts have to come through both presses
    // unchanged, which is why programTexts excludes them from translation.
    w.setVoltaroSoftVersion(QStringLiteral("Voltaro 9"), QStringLiteral("V9.9.9"));
    w.setWindowTitle(QStringLiteral("Voltaro 9"));
    emit w.setOperationLevel(4);

    board.pressOpen(QStringLiteral("115200"));
    QTRY_VERIFY_WITH_TIMEOUT(ui->connent_bms_button->isEnabled(), 5000);
    // Counted before connecting, because each cell of the board adds one bar to those already in
    // the window.
    const int pageBars = w.findChildren<QProgressBar *>().size();
    QTest::mouseClick(ui->connent_bms_button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.findChildren<QProgressBar *>().size(), pageBars + o.cellCount, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(ui->temp_high->text() != QLatin1String("---"), 10000);
    // The Chinese rendering of "NULL": a message set by a class now stands in a label that belongs
    // to the form.
    QTRY_COMPARE_WITH_TIMEOUT(ui->shell_to_battery_vcc_res->text(), QStringLiteral("空"), 10000);
    QTRY_VERIFY(ui->read_package_count->text().toInt() > 0);

    // Typed input everywhere; the all-cells edit first, as it fills the cells.
    QList<QLineEdit *> edits = w.findChildren<QLineEdit *>();
    QVERIFY(edits.size() >= 8);
    // Moves that one edit to the front and keeps the order of the others. Set later, it would
    // overwrite the cell edits already typed.
    std::stable_partition(edits.begin(), edits.end(),
                          [](QLineEdit *e) { return e->objectName() == QLatin1String("cell_voltage_calibration_all"); });
    // Gives each edit its own number, "10", "11", "12" and so on, so that values swapped between
    // edits show up as well.
    for (int i = 0; i < edits.size(); ++i)
        edits[i]->setText(QStringLiteral("1%1").arg(i));

    // A read of the event log runs through the presses.
    QAbstractItemModel *logRows = ui->log_table_view->model();
    QTest::mouseClick(ui->read_log_button, Qt::LeftButton);
    // Some rows are there and the rest still to come, so both presses fall into the middle of the
    // read.
    QTRY_VERIFY_WITH_TIMEOUT(logRows->rowCount() >= 5, 10000);
    QVERIFY2(logRows->rowCount() < o.eventLogLength, "the read ended before the presses");

    const Snapshot start = snapshot(&w);
    QTest::mouseClick(ui->change_language_button, Qt::LeftButton);
    // Delivers only the language change events. The event loop does not run between the snapshots,
    // so no answer of the board can move a counter or add a log row in the meantime.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    const Snapshot english = snapshot(&w);
    QTest::mouseClick(ui->change_language_button, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    const Snapshot back = snapshot(&w);

    QVERIFY(checkSwitch(start, english, QStringLiteral("zh"), QStringLiteral("en")) > 150);
    QCOMPARE(english.texts.value(QStringLiteral("open_off_com_button|text")), QStringLiteral("Close"));
    QCOMPARE(english.texts.value(QStringLiteral("connent_bms_button|text")), QStringLiteral("Disconnect"));
    QVERIFY(checkSwitch(english, back, QStringLiteral("en"), QStringLiteral("zh")) > 150);
    // checkSwitch accepts any of several candidates; this demands the very same texts as at the
    // start.
    QVERIFY(back.texts == start.texts);
    QVERIFY(back.pictures == start.pictures);
    QCOMPARE(english.texts.value(QStringLiteral("read_log_button|text")), QStringLiteral("Stop read"));
    // Row 0 is found by going backwards: the Chinese text on screen gives its source in the
    // Chinese table, and that source gives the English text expected.
    QCOMPARE(english.texts.value(QStringLiteral("log_table_view|cell0,1")),
             tables.render(QStringLiteral("en"), QStringLiteral("LogView"),
                           tables.ts.value(QStringLiteral("zh")).value(QStringLiteral("LogView"))
                               .key(start.texts.value(QStringLiteral("log_table_view|cell0,1")))));

    // The read goes on into the same table, in the language now shown.
    QTest::mouseClick(ui->change_language_button, Qt::LeftButton);
    // This third press leaves the window in English. The rows still to come have to arrive in
    // English, up to the full 300.
    QTRY_COMPARE_WITH_TIMEOUT(logRows->rowCount(), o.eventLogLength, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(ui->read_log_button->text(), QStringLiteral("Read all"), 5000);
    // Still the same model object: the switches translated the table in place and did not start a
    // new one.
    QCOMPARE(ui->log_table_view->model(), logRows);
    QCOMPARE(logRows->index(0, 1).data().toString(), english.texts.value(QStringLiteral("log_table_view|cell0,1")));
    QCOMPARE(logRows->index(o.eventLogLength - 1, 1).data().toString(), QStringLiteral("Discharge overload")); // code 21
    // The fourth press brings back Chinese, so the loop below measures Chinese first and English
    // second.
    QTest::mouseClick(ui->change_language_button, Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);

    // The filled window's texts fit in both languages.
    w.show();
    // Sizes and visible regions are final only once the window is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int press = 0; press < 2; ++press) {
        const QStringList clipped = clippedTexts(w);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
        QTest::mouseClick(ui->change_language_button, Qt::LeftButton);
    }
}

// With the port open and no board, the captions name the next action at once.
void TstLanguageSwitch::captionsFollowLinkState()
{
    BoardSimOptions o;
    o.drift = false;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    BoardWindow board(o);
    QVERIFY(board.start());
    BMS_Window &w = *board.window;
    Ui_MainWindow *ui = board.ui;
    board.pressOpen();
    QTRY_COMPARE_WITH_TIMEOUT(ui->open_off_com_button->text(), QStringLiteral("Close"), 5000);

    // The start is English, so the first press must give the Chinese captions and the second the
    // English ones again.
    const struct { const char *open; const char *connect; } presses[] = {
        {"关闭端口", "连接BMS"},
        {"Close", "ConnectBMS"},
    };
    for (const auto &p : presses) {
        // Compared right after the click without waiting: the captions have to be renewed in the
        // course of the press itself.
        QTest::mouseClick(ui->change_language_button, Qt::LeftButton);
        QCOMPARE(ui->open_off_com_button->text(), QString::fromUtf8(p.open));
        QCOMPARE(ui->connent_bms_button->text(), QString::fromUtf8(p.connect));
    }
    // The button still closes the port.
    QSignalSpy handles(&w, &BMS_Window::setPortHandle);
    QTest::mouseClick(ui->open_off_com_button, Qt::LeftButton);
    // Exactly one order: the two switches have not connected the button a second time.
    QCOMPARE(handles.size(), 1);
    QCOMPARE(handles.at(0).at(0).value<CommThread::PortHandle>(), CommThread::ClosePort);
}

void TstLanguageSwitch::nothingClipped_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("zh") << QLocale(QLocale::Chinese, QLocale::China);
    QTest::newRow("en") << QLocale(QLocale::English, QLocale::UnitedStates);
}

// Every shown text of every page, at the highest level, fits its widget.
void TstLanguageSwitch::nothingClipped()
{
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    BMS_Window w;
    // The level comes before the measuring, so that the widgets it brings up are measured too.
    emit w.setOperationLevel(4);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The widest the log page shows: 24-character identification texts, and
    // a log of every event and value text with five-digit row numbers.
    CommThread *engine = w.engine();
    const QByteArray identity("ABCDEFGHIJKLMNOPQRSTUVWX");
    // The engine's signals are emitted by hand, which runs the same slots as an answer from a
    // board, with no port open. A row of the letter M is among the widest texts of its length in a
    // proportional font.
    emit engine->setBatteryManufacturer(toCharList(QByteArray(24, 'M')));
    emit engine->setBatteryModel(toCharList(identity));
    emit engine->setBatteryProductionTime(toCharList("20261217"));
    emit engine->setBmsModelNumber(toCharList("012345678901234567890123"));
    // The widest cell strips: 32 cells and 8 sensors with their numbers.
    emit engine->setCellNum(32);
    // One value apart and 31 equal ones make up the 32 cells announced just before; one and seven
    // make the 8 sensors below.
    emit engine->setCellVoltage(QList<quint16>() << 4500 << QVector<quint16>(31, 3300).toList());
    emit engine->setTemperatureNumber(8);
    emit engine->setTemperature(QList<float>() << -40.5f << QVector<float>(7, 25.0f).toList());
    // The largest 32-bit number, which has ten digits, and below it the largest version words.
    emit engine->setSerialNumber(QStringLiteral("VTQ"), 4294967295u);
    emit engine->setVersion(0xFFFF, 0xFFFF, 2);
    // With the 24 codes from 17 to 40 these 7 values make 168 log entries, fewer than the 200 rows
    // that clippedInTable looks at.
    const quint64 values[] = {0, 1, 2, 3, 6, 7, 0xFFFF};
    for (int code = 17; code <= 40; ++code)
        for (quint64 value : values)
            emit engine->setLog(LogRowData{QDateTime(QDate(2026, 12, 28), QTime(20, 0)).toSecsSinceEpoch(), code,
                                           value, 255});
    // Continues from the rows already there up to 10000, where the row number gets its fifth
    // digit.
    for (int row = w.form()->log_table_view->model()->rowCount(); row < 10000; ++row)
        emit engine->setLog(LogRowData{0, 21, 0, 0});
    // The top strip after many frames.
    w.form()->write_package_count->setText(QStringLiteral("99999"));
    w.form()->read_package_count->setText(QStringLiteral("99999"));
    QStringList clipped = clippedTexts(w);
    // Board texts and the log header after a switch and after the switch back.
    for (const char *round : {"switched: ", "switched back: "}) {
        // Two rounds, so the window is measured once in the other language and once more in the
        // one it started with.
        w.form()->change_language_button->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (const QString &text : clippedTexts(w))
            clipped << QLatin1String(round) + text;
    }
    // The identification texts must still be whole after two switches, without a character lost or
    // a break added to them.
    QCOMPARE(w.form()->battery_manufacturer_display->text(), QString(24, QLatin1Char('M')));
    QCOMPARE(w.form()->BMS_model_number_display->text(), QStringLiteral("012345678901234567890123"));
    // The configuration page's rows of every map the program carries.
    for (quint8 map = 1; map <= 10; ++map) {
        emit w.engine()->setVersion(0, 0, map);
        // A map that fails to load would leave no rows, and a page without rows has nothing that
        // could be clipped.
        QVERIFY(w.form()->config_grid_layout_1->count() > 0);
        for (const QString &text : clippedTexts(w))
            clipped << QStringLiteral("map %1: ").arg(map) + text;
    }

    // The board's map shown before a switch looks as the same map shown after it.
    Ui_MainWindow *ui = w.form();
    // The name labels and edits below are measured on this page, so it has to be the current one.
    ui->set_and_version->setCurrentWidget(ui->config);
    const auto nameColumn = [ui] {
        // Lets the language change and the layout it asks for take effect before sizes are read.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QStringList out;
        // The page puts a new third grid on its scroll area with every map.
        auto *third = qobject_cast<QGridLayout *>(ui->config_scroll_area->layout());
        for (QGridLayout *grid : {ui->config_grid_layout_1, ui->config_grid_layout_2, third}) {
            // A position without an item gives null and is passed over. The entry holds text, font
            // size and width, so a label that was only fitted differently counts as different too.
            for (int row = 0; row < grid->rowCount(); ++row) {
                QLayoutItem *item = grid->itemAtPosition(row, 0);
                if (const auto *name = item ? qobject_cast<QLabel *>(item->widget()) : nullptr)
                    out << QStringLiteral("%1 %2pt %3px").arg(LabelFitter::unbroken(name->text()))
                               .arg(name->font().pointSizeF()).arg(name->width());
            }
        }
        return out;
    };
    // Values sit in the middle of their low edits: as much room above the
    // digits as below them.
    for (QLineEdit *edit : ui->config->findChildren<QLineEdit *>()) {
        // Edits higher than 20 pixels have room to spare; the narrow ones are where a value can
        // sit off centre.
        if (!edit->isVisible() || edit->height() > 20)
            continue;
        edit->setText(QStringLiteral("1234567890"));
        const QImage image = edit->grab().toImage();
        // Three pixels are taken off each side so that the dark frame is not mistaken for digits.
        const QRect inside = edit->rect().adjusted(3, 3, -3, -3);
        int first = -1;
        int last = -1;
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                // A row with a single dark pixel belongs to the digits: the first such row is
                // their top, the last one found their bottom.
                if (qGray(image.pixel(x, y)) < 128) {
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
            }
        }
        const int above = first;
        // In an edit 18 pixels high with digits in rows 4 to 12 there are 4 rows above and 18 - 1
        // - 12 = 5 below, which passes. A difference of 2 does not, and neither does an edit where
        // no digit was drawn.
        const int below = edit->height() - 1 - last;
        if (first < 0 || qAbs(above - below) > 1)
            clipped << QStringLiteral("value of %1: %2 px above the digits, %3 below")
                           .arg(edit->accessibleName()).arg(above).arg(below);
        edit->clear();
    }
    for (const char *order : {"there", "back"}) {
        // Map 2 is shown first and then switched, so its names are translated and fitted again in
        // the rows that already exist.
        emit engine->setVersion(0, 0, 2);
        ui->change_language_button->click();
        const QStringList switched = nameColumn();
        // Showing map 1 in between has map 2 built anew in the language now set. Both ways of
        // getting there must give the same text, font size and width.
        emit engine->setVersion(0, 0, 1);
        emit engine->setVersion(0, 0, 2);
        const QStringList fresh = nameColumn();
        QVERIFY(!fresh.isEmpty());
        for (int row = 0; row < fresh.size(); ++row) {
            // value() gives an empty text for a row that is missing, so a shorter list is reported
            // and not read past its end.
            if (switched.value(row) != fresh.at(row))
                clipped << QStringLiteral("switch %1, map shown before: %2, after: %3")
                               .arg(QLatin1String(order), switched.value(row), fresh.at(row));
        }
        for (const QString &text : clippedTexts(w))
            clipped << QStringLiteral("switch %1: ").arg(QLatin1String(order)) + text;
    }

    // Everything is collected first and printed together; one run shows all the texts that need
    // more room.
    for (const QString &text : qAsConst(clipped))
        qWarning().noquote() << text;
    QVERIFY(clipped.isEmpty());
}

// Every page before a switch, after it and after the switch back: pixels
// change only where a widget's text changed or its layout made room for a
// changed text, and two presses give back the start pixel for pixel.
void TstLanguageSwitch::grabsChangeOnlyWhereTextsChange()
{
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    BMS_Window w;
    emit w.setOperationLevel(4);
    emit w.engine()->setVersion(0x0102, 0x0203, 4); // configuration rows and the version-4 status grid
    w.setVoltaroSoftVersion(QStringLiteral("Voltaro 9"), QStringLiteral("V9.9.9"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTabWidget *tabs = w.form()->set_and_version;
    // Round 0 is Chinese, round 1 English and round 2 Chinese again, each with one grab for every
    // page.
    QVector<Grab> grabs[3];
    for (QVector<Grab> &round : grabs) {
        for (int page = 0; page < tabs->count(); ++page) {
            tabs->setCurrentIndex(page);
            round.append(grabPage(&w));
        }
        // Each press happens on the first page, so the rounds differ in language alone.
        tabs->setCurrentIndex(0);
        w.form()->change_language_button->click();
    }
    // The three presses above end in English; this one returns to the language of round 0.
    w.form()->change_language_button->click();
    QStringList wrong;
    for (int page = 0; page < tabs->count(); ++page) {
        // differences() names a pixel by the widget now under it, so the page that the grabs were
        // taken from has to be the current one.
        tabs->setCurrentIndex(page);
        for (const QString &d : differences(&w, grabs[0].at(page), grabs[1].at(page)))
            wrong << QStringLiteral("page %1, zh to en: ").arg(page) + d;
        // Round 2 shows the same texts as round 0, so nothing is masked and every pixel has to
        // match.
        for (const QString &d : differences(&w, grabs[0].at(page), grabs[2].at(page)))
            wrong << QStringLiteral("page %1, back to zh: ").arg(page) + d;
    }
    for (const QString &line : qAsConst(wrong))
        qWarning().noquote() << line;
    QVERIFY(wrong.isEmpty());
}

// Qt's own texts (standard buttons, file dialogs) are Chinese while the
// window is, from Qt's translation, and English again after the switch back.
void TstLanguageSwitch::qtTextsFollowLanguage()
{
    // Loaded but not installed: it only supplies the expected texts, and the window has to install
    // its own.
    QTranslator qt;
    QVERIFY2(qt.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)),
             "Qt's Chinese translation (qttranslations5-l10n) is not installed");
    const QString cancel = qt.translate("QPlatformTheme", "Cancel");
    const QString lookIn = qt.translate("QFileDialog", "Look in:");
    // If the translation were empty or the same as the English text, the comparisons below could
    // not tell the two languages apart.
    QVERIFY(!cancel.isEmpty() && cancel != QLatin1String("Cancel"));
    QVERIFY(!lookIn.isEmpty());

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    BMS_Window w;
    // Makes a new button box on each call, so that its caption is fetched in the language of that
    // moment. The second text is asked for directly, without opening a file dialog.
    const auto shown = [] {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return QStringList{box.button(QDialogButtonBox::Cancel)->text(),
                           QCoreApplication::translate("QFileDialog", "Look in:")};
    };
    QCOMPARE(shown(), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Look in:")}));
    w.form()->change_language_button->click();
    QCOMPARE(shown(), (QStringList{cancel, lookIn}));
    w.form()->change_language_button->click();
    QCOMPARE(shown(), (QStringList{QStringLiteral("Cancel"), QStringLiteral("Look in:")}));
}

// Texts are measured as a desktop shows them: 96 dpi and a 9 pt application
// font (the offscreen screen reports 100 dpi and has no font of its own, 12 pt).
int main(int argc, char **argv)
{
    // Qt reads this variable while the application object is being built, so it has to be set
    // before that.
    qputenv("QT_FONT_DPI", "96");
    QApplication app(argc, argv);
    QFont font = QApplication::font();
    font.setPointSize(9);
    // Comes before any window exists, so that the widgets built later start from this font.
    QApplication::setFont(font);
    TstLanguageSwitch test;
    // Does what QTEST_MAIN would do for finding test data. That macro cannot be used here, as the
    // steps above have to run around the creation of the application object.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_languageswitch.moc"
