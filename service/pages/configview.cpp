/*
 * Builds one row of name, input and unit for each parameter of a board's map and moves values
 * between those rows, configuration files and the board. Values coming in, from a file or a board
 * image, go through showParameterValues. Values going out are collected by readParameterInputs
 * before they are saved or packed. The two share shownTexts and shownIndexes, which record what
 * was last displayed, so only inputs that differ from it are parsed. Transfers are requested by
 * signals, and their status codes come back to getConfigResetInfo, which drives the LEDs and
 * buttons.
 */
#include "configview.h"

#include "enabledstate.h"
#include "labelfitter.h"

#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include <limits>

#include "configexpression.h"
#include "configfileformat.h"
#include "configimage.h"
#include "mousewheelwidgetadjustmentguard.h"
#include "pagedialogs.h"
#include "parametermapformat.h"

namespace {

// Together with columnsPerRow this gives the capacity of a grid: 23 rows of 3 widgets are 69
// layout items. The first two grids stop there, and the third takes the remainder.
constexpr int rowsPerGrid = 23;
constexpr int columnsPerRow = 3;
constexpr int thirdGridRowHeight = 25;
constexpr char rejectedLineStyle[] = "QLineEdit{ border:2px solid crimson }";
constexpr char rejectedComboStyle[] = "QComboBox{ border:2px solid crimson }";
constexpr char changedLineStyle[] = "QLineEdit{ border:2px solid #FFCC00 }";
constexpr char changedComboStyle[] = "QComboBox{ border:2px solid #FFCC00 }";

QPixmap loadLed(const char *name)
{
    return QPixmap(QStringLiteral(":/Voltaro/Resources/%1_round.png").arg(QLatin1String(name)));
}

// A choice list's options are drawn at a smaller point size when the widest
// does not fit the fixed box, so that none is cut.
void fitItems(QComboBox *combo)
{
    // The size drops in half points while it is above this floor, so options that are still too
    // wide at 6 points stay too wide. A font set in pixels reports a point size of -1 and is left
    // alone.
    constexpr qreal smallestPointSize = 6.0;
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    // The style computes the room from the combo's current rectangle, so the fixed size must be
    // set before this function is called.
    const int room = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo)
                         .width();
    QFont font = combo->font();
    const auto widest = [combo](const QFont &f) {
        int width = 0;
        for (int i = 0; i < combo->count(); ++i)
            width = qMax(width, QFontMetrics(f).horizontalAdvance(combo->itemText(i)));
        return width;
    };
    while (font.pointSizeF() > smallestPointSize && widest(font) > room)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    if (font != combo->font())
        combo->setFont(font);
}

// An edit 18 pixels high is lower than the form font's line, and the line
// edit centres the line, not the digits: their ink ends up on the bottom
// frame. Margins above or below move the digits to the middle of the edit.
void centreDigits(QLineEdit *edit)
{
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    // The option is filled the way a line edit describes its own frame to the style, so that the
    // contents rectangle matches the one used for drawing the text.
    opt.rect = QRect(QPoint(0, 0), edit->size());
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    const QFontMetrics metrics(edit->font());
    const QRect ink = metrics.boundingRect(QStringLiteral("0123456789"));
    // The positions are relative to the baseline and negative above it. Digits covering rows -9 to
    // -1 give -9 + -1 + 1 = -9, a middle 4.5 pixels above the baseline; keeping it doubled avoids
    // fractions.
    const int inkMiddle2 = ink.top() + ink.bottom() + 1; // twice the middle, from the baseline
    // Where the line edit puts the baseline for a given pair of margins.
    const auto offCentre2 = [&](int top, int bottom) {
        const int room = contents.height() - top - bottom;
        const int baseline = contents.top() + top + (room - metrics.height() + 1) / 2 + metrics.ascent();
        // Twice the distance between the ink's middle and the edit's middle. With an ink value of
        // -9, a height of 18 and a baseline at 13, it is |26 - 9 - 18| = 1, half a pixel off.
        return qAbs(2 * baseline + inkMiddle2 - edit->height());
    };
    int bestTop = 0;
    int bestBottom = 0;
    for (int top = 0; top <= contents.height() / 2; ++top) {
        for (int bottom = 0; bottom <= contents.height() / 2; ++bottom) {
            // Only a strictly better pair replaces the best one, so among equals the smallest top
            // margin wins, then the smallest bottom margin. Digits that are already centred keep
            // margins of zero.
            if (offCentre2(top, bottom) < offCentre2(bestTop, bestBottom))
                bestTop = top, bestBottom = bottom;
        }
    }
    const QMargins margins = edit->textMargins();
    edit->setTextMargins(margins.left(), bestTop, margins.right(), bestBottom);
}

} // namespace

// Maps each status code to an LED, a colour and the effect on that transfer's busy flag. Reset
// rows use Keep because a reset has no busy flag; getConfigResetInfo relies on this when it picks
// between upload and download.
const ConfigView::ReportRow ConfigView::reportRows[] = {
    {CommThread::RebootOk, Led::Reset, Colour::Green, Busy::Keep},
    {CommThread::RebootSent, Led::Reset, Colour::Yellow, Busy::Keep},
    {CommThread::RebootFailed, Led::Reset, Colour::Red, Busy::Keep},
    {CommThread::ConfigUploadDone, Led::Upload, Colour::Green, Busy::Idle},
    {CommThread::ConfigUploadBusy, Led::Upload, Colour::Yellow, Busy::Running},
    {CommThread::ConfigUploadFailed, Led::Upload, Colour::Red, Busy::Idle},
    {CommThread::ConfigDownloadDone, Led::Download, Colour::Green, Busy::Idle},
    {CommThread::ConfigDownloadBusy, Led::Download, Colour::Yellow, Busy::Running},
    {CommThread::ConfigDownloadFailed, Led::Download, Colour::Red, Busy::Idle},
};

ConfigView::ConfigView(const Ui_MainWindow &form, PageDialogs &dialogs, BMS_Linguist::Language language,
                       QWidget *parent)
    : QWidget(parent),
      ui(form),
      dialogs(dialogs),
      grid1(form.config_grid_layout_1),
      grid2(form.config_grid_layout_2),
      grid3(form.config_grid_layout_3),
      greyLed(loadLed("gray")),
      greenLed(loadLed("green")),
      redLed(loadLed("red")),
      yellowLed(loadLed("yellow")),
      language(language),
      defaultPath(QStringLiteral("./"))
{
    // The pixmaps are stretched to the label, so the size of the images does not matter to the
    // layout.
    for (QLabel *led : {ui.download_config_led, ui.upload_config_led, ui.reset_mcu_led})
        led->setScaledContents(true);
    connect(ui.save_config_button, &QPushButton::clicked, this, &ConfigView::onSaveConfigButtonClicked,
            Qt::UniqueConnection);
    connect(ui.open_config_button, &QPushButton::clicked, this, &ConfigView::onOpenConfigButtonClicked,
            Qt::UniqueConnection);
    connect(ui.upload_config_button, &QPushButton::clicked, this, &ConfigView::onUploadConfigButtonClicked);
    connect(ui.download_config_button, &QPushButton::clicked, this, &ConfigView::onDownloadConfigButtonClicked);
    connect(ui.reset_mcu_button, &QPushButton::clicked, this, &ConfigView::onResetMcuButtonClicked);
    // The page starts with map 1, so it has rows before a board is connected. setVersion or
    // openConfig replaces them when another type turns up. This comes last because it needs the
    // grids, the form and the dialogs.
    loadParameterMap(1);
}

// Keeps the trailing slash: "a/b/c.xml" gives "a/b/". A path without a slash gives an empty
// string, since lastIndexOf returns -1 and left(0) takes nothing.
QString ConfigView::directoryOfPath(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Inserts the time stamp before the extension, so "out/pack.xml" becomes
// "out/pack_yyyyMMddHHmmss.xml" with the digits filled in. The extension survives, which matters
// because the save format is chosen from the stamped name.
QString ConfigView::stampedFileName(const QString &path, const QDateTime &stamp)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot that belongs to a directory is not an extension: "a.b/pack" has its last dot before
    // the last slash and is returned unchanged.
    if (dot < 0 || dot < path.lastIndexOf(QLatin1Char('/')))
        return path;
    QString out = path;
    return out.insert(dot, stamp.toString(QStringLiteral("_yyyyMMddHHmmss")));
}

void ConfigView::warn(const QString &title, const QString &text)
{
    dialogs.warning(this, title, text);
}

void ConfigView::setLed(Led led, Colour colour)
{
    QLabel *label = led == Led::Reset ? ui.reset_mcu_led : led == Led::Upload ? ui.upload_config_led
                                                                                : ui.download_config_led;
    const QPixmap &image = colour == Colour::Grey    ? greyLed
                           : colour == Colour::Green ? greenLed
                           : colour == Colour::Red   ? redLed
                                                     : yellowLed;
    label->setPixmap(image);
}

// Removes every row and all records about it. The lists of names, inputs, units, edits, combos and
// shown values are parallel, so they must be emptied together.
void ConfigView::clearRows()
{
    qDeleteAll(nameLabels);
    // parameterWidgets owns the deletion of the inputs. lineEdits and comboBoxes point to the same
    // objects, so they are only cleared; deleting through them as well would free the widgets
    // twice.
    qDeleteAll(parameterWidgets);
    qDeleteAll(unitLabels);
    nameLabels.clear();
    unitLabels.clear();
    parameterWidgets.clear();
    lineEdits.clear();
    comboBoxes.clear();
    shownTexts.clear();
    shownIndexes.clear();
    shownList.clear();
    ui.config_scroll_area->setMinimumHeight(0);
}

// Replaces the whole page with the map of another board type; whatever was typed in the old rows
// is lost. On failure the page is left without rows and currentList is empty, which the save,
// upload and download handlers check for.
void ConfigView::loadParameterMap(quint8 type)
{
    // The type is kept even when loading fails, so setVersion reporting the same type again does
    // not repeat the attempt and its warning.
    currentBoardType = type;
    // A widget can have only one layout, so the old one must go before a new one is installed on
    // the scroll area. Deleting a layout does not delete the widgets in it; clearRows does that
    // next.
    delete grid3;
    grid3 = new QGridLayout(ui.config_scroll_area);
    clearRows();
    if (model.loadLimitXml(ParameterMapFormat::resourcePath(type)) != 0) {
        currentList.clear();
        warn(QStringLiteral("Error"), QStringLiteral("OPEN LIMIT FILE ERROR"));
        return;
    }
    currentList = model.parseLimit();
    if (currentList.isEmpty())
        return;
    // The first parameter's byte order is taken for the whole map.
    byteOrder = currentList.first()->endian;
    buildParameterWidgets(currentList);
}

QString ConfigView::labelOf(const ConfigParameter &p) const
{
    // Maps without English names show their Chinese texts in English too.
    return language != BMS_Linguist::Chinese && !p.englishName.isEmpty() ? p.englishName : p.name;
}

void ConfigView::applyLanguageToRow(int row)
{
    // The row number indexes shownList, nameLabels and parameterWidgets alike, so all three must
    // already hold the row.
    const ConfigParameter &p = *shownList.at(row);
    const bool english = language != BMS_Linguist::Chinese && !p.englishName.isEmpty();
    const QString tip = english ? p.englishTip : p.tip;
    QLabel *name = nameLabels.at(row);
    const QString text = english ? p.englishName : p.name;
    name->setText(text);
    // The tip first: a name without one gets its whole text as tool tip when it is fitted.
    name->setToolTip(tip);
    // Fitted at the width the name needs at full size, not at the width the
    // other language left it, so that the column looks the same whether the
    // map came before a switch or after it.
    const QFontMetrics full(name->parentWidget() ? name->parentWidget()->font() : name->font());
    // The text width plus the label's own frame and margins. The result is held between the
    // label's minimum and maximum of 120 and 200 pixels: a name needing 260 gets 200 and is then
    // left to the fitter.
    const int needed = full.horizontalAdvance(text) + name->width() - name->contentsRect().width() + 2 * name->margin();
    name->resize(qBound(name->minimumWidth(), needed, name->maximumWidth()), name->height());
    LabelFitter::fit(name);
    parameterWidgets.at(row)->setToolTip(tip);
}

// Creates the rows in list order, which readParameterInputs later depends on to match a parameter
// with its widget. It expects clearRows to have run, because it appends to the lists and counts
// grid rows from zero.
void ConfigView::buildParameterWidgets(const ConfigParameterList &list)
{
    // Set before the loop because applyLanguageToRow looks its parameter up here.
    shownList = list;
    QGridLayout *grids[] = {grid1, grid2, grid3};
    int rowsIn[] = {0, 0, 0};
    for (const QSharedPointer<ConfigParameter> &p : list) {
        auto *name = new QLabel;
        name->setMinimumSize(120, 18);
        name->setMaximumSize(200, 18);
        QWidget *input = nullptr;
        if (p->type == ComboBox) {
            auto *combo = new QComboBox;
            combo->setFocusPolicy(Qt::StrongFocus);
            // The combo is the guard's parent, so the filter is deleted together with it.
            combo->installEventFilter(new MouseWheelWidgetAdjustmentGuard(combo));
            for (const ConfigOption &option : qAsConst(p->options))
                combo->addItem(option.name);
            combo->setFixedSize(80, 18);
            fitItems(combo);
            // Connected after the options are added: the first item added makes the combo select
            // it, and that must not count as a change by the user.
            connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &ConfigView::configComboxChange);
            comboBoxes.append(combo);
            // No value has been shown yet. Since -1 differs from every real index, a combo read
            // before that passes its selected option on to the parameter.
            shownIndexes.append(-1);
            input = combo;
        } else {
            auto *edit = new QLineEdit;
            connect(edit, &QLineEdit::textChanged, this, &ConfigView::configLineChange);
            lineEdits.append(edit);
            shownTexts.append(QString());
            input = edit;
        }
        input->setFixedSize(80, 18);
        input->setAccessibleName(p->name);
        // New rows follow the level already reported, because a map can be loaded long after
        // getOperationLevel was called.
        input->setEnabled(operationLevel >= 3);
        auto *unit = new QLabel(p->unit);
        unit->setFixedSize(40, 18);
        nameLabels.append(name);
        parameterWidgets.append(input);
        unitLabels.append(unit);

        // In the grid first, so that the name is fitted in the page's font.
        int g = 0;
        // Moves on when a grid holds 69 items. With 60 parameters the grids get 23, 23 and 14
        // rows. The third has no limit.
        while (g < 2 && grids[g]->count() >= rowsPerGrid * columnsPerRow)
            ++g;
        const int row = rowsIn[g]++;
        grids[g]->addWidget(name, row, 0, Qt::AlignLeft);
        grids[g]->addWidget(input, row, 1, Qt::AlignHCenter);
        grids[g]->addWidget(unit, row, 2, Qt::AlignRight);
        // Done after the edit is in the grid, since its parent can change the font and style the
        // measurement depends on.
        if (auto *edit = qobject_cast<QLineEdit *>(input))
            centreDigits(edit);
        applyLanguageToRow(nameLabels.size() - 1);
        LabelFitter::watch(name);
        LabelFitter::watch(unit);
        if (g == 2) {
            // The third grid grows the scroll area by 25 pixels a row, so 14 rows make it 350
            // pixels high.
            ui.config_scroll_area->setMinimumHeight(thirdGridRowHeight * rowsIn[2]);
            ui.config_scroll_area->setMaximumHeight(thirdGridRowHeight * rowsIn[2]);
        }
    }
}

// Gives the text for a raw value, converted by the parameter's display expression if it has one.
// readParameterInputs applies displayToNum for the opposite direction.
QString ConfigView::displayText(const ConfigParameter &p, qint64 value) const
{
    if (!p.numToDisplay.isEmpty())
        return QString::number(evalConfigExpression(p.numToDisplay, qint32(value)));
    return QString::number(quint64(value));
}

// Puts the values into the widgets and records them as shown. Edits and combos are counted
// separately: for a list of edit, combo, edit, the third parameter uses edit 1. A list that does
// not match the widgets stops with a warning, and the rows before the mismatch have already been
// updated.
void ConfigView::showParameterValues(const ConfigParameterList &list, const ConfigRefusalList &refused)
{
    int edit = 0;
    int combo = 0;
    for (const QSharedPointer<ConfigParameter> &p : list) {
        if (p->type == LineEdit && edit < lineEdits.size()) {
            // The recorded text is what a later read compares against, so it must be exactly the
            // text put into the edit.
            shownTexts[edit] = displayText(*p, p->value);
            lineEdits.at(edit)->setText(shownTexts.at(edit));
            ++edit;
        } else if (p->type == ComboBox && combo < comboBoxes.size()) {
            comboBoxes.at(combo)->setCurrentIndex(p->optionIndex);
            // Read back rather than copied from optionIndex, because the combo turns an index
            // outside its options into -1.
            shownIndexes[combo] = comboBoxes.at(combo)->currentIndex();
            ++combo;
        } else {
            warn(QStringLiteral("Error"), QStringLiteral("LIMIT FILE FORMAT ERROR"));
            return;
        }
    }
    if (refused.isEmpty())
        return;
    // A refused value is shown as it came, never hidden behind the earlier one.
    for (const ConfigRefusal &r : refused) {
        // Found by comparing shared pointers, so the refusal must refer to the very object the row
        // was built from; otherwise it is skipped.
        const int row = shownList.indexOf(r.parameter);
        if (row < 0)
            continue;
        QWidget *input = parameterWidgets.at(row);
        if (auto *e = qobject_cast<QLineEdit *>(input)) {
            // The text changes before the style, because setText triggers configLineChange, whose
            // changed border would replace the rejected one. shownTexts is left alone, so the next
            // read sees a difference and checks the refused text instead of skipping it.
            e->setText(displayText(*r.parameter, r.value));
            e->setStyleSheet(QLatin1String(rejectedLineStyle));
        } else {
            input->setStyleSheet(QLatin1String(rejectedComboStyle));
        }
    }
    warn(QStringLiteral("Some warning"),
         QStringLiteral("Loaded Value Out Of Limit Line: ") + labelOf(*refused.first().parameter));
}

// Shows at most one message for each read; further rejected inputs only get the red border. Limits
// are converted with the display expression where there is one, so they are in the units the user
// types.
void ConfigView::warnRejected(const ConfigParameter &p)
{
    if (warnedThisRead)
        return;
    warnedThisRead = true;
    const bool lineEdit = p.type == LineEdit;
    const qint64 min = lineEdit ? p.min : std::numeric_limits<qint32>::min();
    const qint64 max = lineEdit ? p.max : std::numeric_limits<qint32>::max();
    if (!p.numToDisplay.isEmpty()) {
        warn(QStringLiteral("Some warning"),
             QStringLiteral("First warning : Input Number Error: Limit ")
                 + QString::number(evalConfigExpression(p.numToDisplay, qint32(min))) + QStringLiteral(" ~ ")
                 + QString::number(evalConfigExpression(p.numToDisplay, qint32(max))));
    } else {
        warn(QStringLiteral("Some warning "),
             QStringLiteral("First warning ") + QStringLiteral("Input Number Error Line: ") + labelOf(p)
                 + QStringLiteral("; Limit ") + QString::number(min) + QStringLiteral(" ~ ") + QString::number(max));
    }
}

// Transfers changed inputs into the parameters and returns the list. An empty result means that
// some edit was blank, and callers detect it by comparing sizes. A rejected input does not shorten
// the list. The list holds shared pointers, so the parameters are changed in place, also for other
// holders of them.
ConfigParameterList ConfigView::readParameterInputs(const ConfigParameterList &list)
{
    // Checked before anything is written, so a blank edit leaves every parameter as it was.
    for (const QLineEdit *e : qAsConst(lineEdits)) {
        if (e->text().isEmpty())
            return {};
    }
    warnedThisRead = false;
    // Each parameter reads the widget of its own row.
    for (int row = 0; row < list.size() && row < parameterWidgets.size(); ++row) {
        ConfigParameter &p = *list.at(row);
        if (auto *edit = qobject_cast<QLineEdit *>(parameterWidgets.at(row))) {
            const int at = lineEdits.indexOf(edit);
            const QString text = edit->text();
            // Text that was not touched is not parsed again. This keeps a value whose display form
            // does not convert back exactly, or does not fit toInt: 3000000000 exceeds 2147483647
            // and would be rejected although nobody changed it.
            if (text == shownTexts.at(at)) {
                edit->setStyleSheet(QString());
                continue;
            }
            bool whole = false;
            qint32 n = text.toInt(&whole, 10);
            // Converted only when the text was a whole number, since toInt yields 0 on failure.
            // The limits are then checked by setValue on the converted number.
            if (whole && !p.displayToNum.isEmpty())
                n = evalConfigExpression(p.displayToNum, n);
            if (whole && p.setValue(n)) {
                // Recorded only on success, so a rejected text is checked and marked again on the
                // next read.
                shownTexts[at] = text;
                edit->setStyleSheet(QString());
            } else {
                edit->setStyleSheet(QLatin1String(rejectedLineStyle));
                warnRejected(p);
            }
        } else if (auto *combo = qobject_cast<QComboBox *>(parameterWidgets.at(row))) {
            const int at = comboBoxes.indexOf(combo);
            const int index = combo->currentIndex();
            // An index of -1 means nothing is selected and leaves the parameter's value alone.
            if (index != shownIndexes.at(at) && index >= 0 && index < p.options.size()) {
                p.setValue(p.options.at(index).value);
                shownIndexes[at] = index;
            }
            combo->setStyleSheet(QString());
        }
    }
    return list;
}

void ConfigView::setParameterWidgetsEnabled(bool enabled)
{
    for (QWidget *w : qAsConst(parameterWidgets))
        w->setEnabled(enabled);
    // The change slots consult this flag, so values shown while editing is off do not mark their
    // inputs as changed.
    editsEnabled = enabled;
}

void ConfigView::getDefaultPath(const QString &path)
{
    if (path != defaultPath)
        defaultPath = path;
}

void ConfigView::getSerialNumber(const QString &prefix, quint32 number)
{
    // The LEDs describe transfers with the previous board, so a new number turns them grey. A
    // different prefix with the same number does not.
    if (number != serialNumber) {
        setLed(Led::Download, Colour::Grey);
        setLed(Led::Upload, Colour::Grey);
        setLed(Led::Reset, Colour::Grey);
    }
    serialPrefix = prefix;
    serialNumber = number;
}

void ConfigView::getOperationLevel(quint8 level)
{
    operationLevel = level;
    // Level 0 is stored but leaves the tab and the inputs as they are. From level 2 the tab can be
    // opened, and from level 3 the inputs can be edited.
    if (level == 0)
        return;
    ui.set_and_version->setTabEnabled(1, level >= 2);
    setParameterWidgetsEnabled(level >= 3);
}

void ConfigView::languageChanged(BMS_Linguist::Language newLanguage)
{
    language = newLanguage;
    for (int row = 0; row < nameLabels.size(); ++row)
        applyLanguageToRow(row);
}

// Only the memory map version matters here: it is the board type that selects the parameter map.
// An unchanged version keeps the rows and whatever was typed in them.
void ConfigView::setVersion(quint16, quint16, quint8 memoryMapVersion)
{
    if (memoryMapVersion != currentBoardType)
        loadParameterMap(memoryMapVersion);
}

void ConfigView::getBMSConnectState(bool state)
{
    connected = state;
    setEnabledIfChanged(ui.reset_mcu_button, state);
    // The busy flags keep a button off while its transfer runs, even if the connection state is
    // reported again in the meantime.
    setEnabledIfChanged(ui.upload_config_button, state && !uploadBusy);
    setEnabledIfChanged(ui.download_config_button, state && !downloadBusy);
    setEnabledIfChanged(ui.battery_info_download, state);
}

void ConfigView::onSaveConfigButtonClicked()
{
    QString name = dialogs.saveFileName(this, tr("Save"), defaultPath, tr("Config File (*.xml);;Config file (*.json)"));
    if (name.isEmpty()) {
        warn(QStringLiteral("Warning"), QStringLiteral("User Cancelled"));
        return;
    }
    emit setDefaultPath(directoryOfPath(name));
    // Stamped after the directory is taken, so the default path is unaffected and each save gets a
    // name of its own, down to the second.
    name = stampedFileName(name, QDateTime::currentDateTime());
    if (currentList.isEmpty())
        return;
    const ConfigParameterList read = readParameterInputs(currentList);
    if (read.size() < currentList.size()) {
        warn(QStringLiteral("Error"), QStringLiteral("Config Error"));
        return;
    }
    currentList = read;
    const std::optional<ConfigFileFormat::Format> format = ConfigFileFormat::saveFormat(name);
    // Stays -1 when the extension gives no known format, so such a name ends in the same error
    // message as a failed write.
    qint32 status = -1;
    if (format == ConfigFileFormat::Json)
        status = ConfigMap::saveJson(name, currentBoardType, currentList);
    else if (format == ConfigFileFormat::Xml)
        status = ConfigMap::saveXml(name, currentBoardType, currentList);
    if (status != 0)
        warn(QStringLiteral("Error"), QStringLiteral("Save Config File Error"));
}

void ConfigView::onOpenConfigButtonClicked()
{
    const QString name =
        dialogs.openFileName(this, tr("Open"), defaultPath, tr("Config File (*.xml);;Config file (*.json)"));
    emit setDefaultPath(directoryOfPath(name));
    openConfig(name);
}

// Loads a file into the page and returns true only if no value was refused. With refusals the
// file's values are still shown, and the refused ones are marked. A path with neither known
// extension just displays the current values again.
bool ConfigView::openConfig(const QString &path)
{
    if (path.isEmpty()) {
        warn(QStringLiteral("warning"), QStringLiteral("Open Config File Path Error"));
        return false;
    }
    const bool json = ConfigFileFormat::isJsonPath(path);
    if (!json && !ConfigFileFormat::isXmlPath(path)) {
        showParameterValues(currentList);
        return false;
    }
    const int format = json ? ConfigFileFormat::Json : ConfigFileFormat::Xml;
    if ((json ? model.loadDataJson(path) : model.loadDataXml(path)) != 0) {
        warn(QStringLiteral("warning"), QStringLiteral("Open Config File Error"));
        return false;
    }
    // Without a board the file decides which map is shown. With one connected the map stays the
    // board's, and the file is read against that type.
    if (!connected) {
        const qint32 type = model.readDataBoardType(format);
        if (type < 1) {
            warn(QStringLiteral("warning"), QStringLiteral("Open Config File Error"));
            return false;
        }
        if (quint8(type) != currentBoardType)
            loadParameterMap(quint8(type));
    }
    const ConfigParameterList values =
        currentList.isEmpty() ? ConfigParameterList() : model.readDataValues(format, currentBoardType);
    if (values.isEmpty()) {
        warn(QStringLiteral("warning"), QStringLiteral("Open Config File Type Error"));
        return false;
    }
    currentList = values;
    const ConfigRefusalList refused = model.refusals();
    showParameterValues(currentList, refused);
    return refused.isEmpty();
}

void ConfigView::onDownloadConfigButtonClicked()
{
    if (currentList.isEmpty())
        return;
    // The image starts at the first parameter's address, which therefore stands for the address of
    // the whole list.
    const quint32 start = currentList.first()->startAddress;
    const ConfigParameterList read = readParameterInputs(currentList);
    if (read.size() != currentList.size()) {
        warn(QStringLiteral("Error"), QStringLiteral("Config Error"));
        return;
    }
    // The inputs are read first, so the packed image carries what was just typed.
    currentList = read;
    emit setConfigDownload(start, packConfigImage(currentList));
}

void ConfigView::onUploadConfigButtonClicked()
{
    if (currentList.isEmpty())
        return;
    setLed(Led::Upload, Colour::Grey);
    emit setConfigUpload(currentList.first()->startAddress, quint16(configImageLength(currentList)));
}

void ConfigView::onResetMcuButtonClicked()
{
    setLed(Led::Reset, Colour::Grey);
    emit setMcuReset();
}

// Applies the first table row that matches the code; a code without a row changes nothing.
void ConfigView::getConfigResetInfo(CommThread::ConfigResetInfo code)
{
    for (const ReportRow &row : reportRows) {
        if (row.code != code)
            continue;
        setLed(row.led, row.colour);
        // Only upload and download rows get past this, so testing for Upload is enough to choose
        // the flag and the button. The button is off while the transfer runs.
        if (row.busy != Busy::Keep) {
            const bool running = row.busy == Busy::Running;
            (row.led == Led::Upload ? uploadBusy : downloadBusy) = running;
            (row.led == Led::Upload ? ui.upload_config_button : ui.download_config_button)->setEnabled(!running);
        }
        // The board stores its settings when asked to save the calibration.
        if (code == CommThread::ConfigDownloadDone)
            ui.save_calibration_button->click();
        return;
    }
}

void ConfigView::setUploadConfigData(const QByteArray &image)
{
    // An image of another length (the map changed while it was read) is not
    // this map's configuration.
    if (currentList.isEmpty() || image.size() != configImageLength(currentList)) {
        setLed(Led::Upload, Colour::Red);
        return;
    }
    ConfigRefusalList refused;
    // Unpacks into the parameters of currentList and collects the values that were refused, so
    // that showParameterValues can mark them. An incomplete result leaves the widgets as they
    // were.
    if (unpackConfigImage(image, currentList, &refused) != ConfigImageResult::Complete) {
        warn(QStringLiteral("Error"), QStringLiteral("LIMIT FILE FORMAT ERROR"));
        return;
    }
    showParameterValues(currentList, refused);
}

// Marks the combo that sent the signal. The border stays until readParameterInputs clears it or a
// refusal replaces it.
void ConfigView::configComboxChange(int)
{
    if (editsEnabled) {
        if (auto *w = qobject_cast<QWidget *>(sender()))
            w->setStyleSheet(QLatin1String(changedComboStyle));
    }
}

void ConfigView::configLineChange(const QString &)
{
    // This slot runs for text set by showParameterValues too, so loaded values that differ from
    // the earlier ones are marked just like typed ones.
    if (editsEnabled) {
        if (auto *w = qobject_cast<QWidget *>(sender()))
            w->setStyleSheet(QLatin1String(changedLineStyle));
    }
}
