/*
 * Turns a source file into the bytes of a package and writes them out under a header taken from
 * the form. openSource tells HEX by content, a configuration by its name ending and takes the rest
 * as raw; the result goes to data and boardType, is shown with its CRC and waits there for the
 * save. The type radio buttons join the two halves: opening clicks one, and its pressed handler
 * sets the fileType that the save uses. A refused source returns before data is replaced, so a
 * save still packages the earlier one.
 */
#include "createfileview.h"

#include "labelfitter.h"

#include "configfileformat.h"
#include "configimage.h"
#include "configmap.h"
#include "hexlinerecord.h"
#include "hexviewmodel.h"
#include "intelhexreader.h"
#include "packagecrc32.h"
#include "packagefile.h"
#include "packageheadercheck.h"
#include "pagedialogs.h"
#include "parametermapformat.h"

#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QRegExpValidator>
#include <QTextStream>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>

namespace {

constexpr int createFileTab = 7;
constexpr int recogniseLines = 5;
constexpr int addressColumnWidth = 80;
constexpr int byteColumnWidth = 30;
constexpr qint64 dataStartLimit = Q_INT64_C(1) << 31;
// The longest Intel-HEX record: the mark, then byte count, address, type,
// 255 data bytes and checksum as digit pairs.
constexpr int longestRecord = 1 + 2 * (4 + 255 + 1);
constexpr int skipChunk = 64 * 1024;

// The first lines of a file, each cut after the longest record (a record is
// read from the start of its line and ignores what follows it), so that
// recognising a file never holds more than a few hundred bytes of it. A
// device without an end is read no further than a source may be long.
QByteArray leadingLines(QIODevice &file, qint64 budget)
{
    QByteArray head;
    QByteArray chunk(skipChunk, Qt::Uninitialized);
    for (int i = 0; i < recogniseLines && budget > 0; ++i) {
        QByteArray line = file.readLine(longestRecord + 1);
        budget -= line.size();
        if (line.isEmpty())
            break;
        // The rest of a long line is looked at in place and skipped.
        while (!line.endsWith('\n') && budget > 0) {
            // peek leaves the position alone, so the skip below can move exactly past the line
            // feed when this chunk holds one, or past the whole chunk when it does not. At the end
            // of the file peek gives nothing and the last line stays without a line feed.
            const qint64 got = file.peek(chunk.data(), skipChunk);
            if (got <= 0)
                break;
            const char *end = static_cast<const char *>(std::memchr(chunk.constData(), '\n', std::size_t(got)));
            const qint64 rest = end ? end - chunk.constData() + 1 : got;
            if (file.skip(rest) != rest)
                break;
            budget -= rest;
            if (end)
                line.append('\n');
        }
        // A cut line whose end was found has its line feed back by now. Without it the next line
        // would join it, and isIntelHexFile would read the two as one.
        head += line;
    }
    return head;
}

QString directoryOf(const QString &name)
{
    return name.left(name.lastIndexOf(QLatin1Char('/')) + 1);
}

// A number of a header field; text that does not convert gives 0.
quint32 fieldValue(const QString &text, int base)
{
    bool ok = false;
    const quint32 v = text.toUInt(&ok, base);
    return ok ? v : 0;
}

// "500K" is 500 kbit/s on CAN (bit 30 set); "115200" a serial baud rate.
quint32 speedValue(const QString &text)
{
    // The K must follow at least one character, and it has to be the last one, since chopped(1)
    // drops whatever stands at the end.
    if (text.indexOf(QLatin1Char('K')) > 0)
        return fieldValue(text.chopped(1), 10) | PackageFormat::bootloaderCanFlag;
    return fieldValue(text, 10);
}

} // namespace

// The validators limit typing only. A field can still be empty or half typed, such as "0x", when
// the save handler reads it, which is why the number helpers above turn bad text into 0.
CreateFileView::CreateFileView(const Ui_MainWindow &form, PageDialogs &dialogs, QWidget *parent)
    : QWidget(parent),
      configModel(new ConfigMap),
      ui(form),
      dialogs(dialogs),
      defaultPath(QStringLiteral("./"))
{
    const auto regExp = [this](const char *pattern) {
        return new QRegExpValidator(QRegExp(QLatin1String(pattern), Qt::CaseSensitive), this);
    };
    // Their English captions are wider than the room the row leaves them.
    LabelFitter::watch(ui.label_48);
    LabelFitter::watch(ui.label_51);
    ui.create_file_hardware_type->setValidator(regExp("[a-zA-Z0-9_-]{3,32}"));
    ui.create_file_hardware_version->setValidator(new QIntValidator(1, 65535, this));
    ui.create_file_software_version->setValidator(new QIntValidator(1, 65535, this));
    ui.create_file_data_start_address->setValidator(regExp("[0][xX][0-9a-fA-F]{4,8}"));
    ui.create_file_flash_start_address->setValidator(regExp("[0][xX][0-9a-fA-F]{4,8}"));
    ui.create_file_password->setValidator(regExp("[a-zA-Z0-9]{0,16}"));

    connect(ui.create_file_open, &QPushButton::clicked, this, &CreateFileView::onCreateFileOpenClicked);
    // click() emits pressed as well, even on a button that is already checked, so openSource and
    // openConfigFile set fileType through the same handlers as the user does.
    connect(ui.create_file_type_program, &QRadioButton::pressed, this, &CreateFileView::onCreateFileTypeProgramPressed);
    connect(ui.create_file_type_data, &QRadioButton::pressed, this, &CreateFileView::onCreateFileTypeDataPressed);
    connect(ui.create_file_save, &QPushButton::clicked, this, &CreateFileView::onCreateFileSaveClicked);
    connect(ui.hex_fill_0xff, &QRadioButton::clicked, this, &CreateFileView::hexFill0xFF);
    connect(ui.hex_fill_0x00, &QRadioButton::clicked, this, &CreateFileView::hexFill0x00);
}

CreateFileView::~CreateFileView()
{
    delete configModel;
}

QWidget *CreateFileView::dialogParent() const
{
    return ui.create_file_tab->window();
}

void CreateFileView::getDefaultPath(const QString &directory)
{
    if (directory != defaultPath)
        defaultPath = directory;
}

// Levels 1 to 3 lock the tab and 4 opens it; another level leaves it as it was. The style sheet
// gives disabled tabs no width, so a locked tab vanishes from the bar instead of showing grey.
void CreateFileView::getOperationLevel(quint8 level)
{
    if (level >= 1 && level <= 3)
        ui.set_and_version->setTabEnabled(createFileTab, false);
    else if (level == 4)
        ui.set_and_version->setTabEnabled(createFileTab, true);
    ui.set_and_version->setStyleSheet(QStringLiteral("QTabBar::tab:disabled {width: 0; color: transparent;}"));
}

// Only the enabled state changes. The save handler reads these fields for both types, so a
// configuration package still gets the flash start address that openConfigFile wrote into its
// disabled field.
void CreateFileView::setTypeWidgetsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{
             ui.create_file_hardware_version, ui.create_file_software_version, ui.create_file_data_start_address,
             ui.create_file_flash_start_address, ui.create_file_page_length, ui.create_file_packet,
             ui.create_file_bootloader_speed})
        w->setEnabled(enabled);
}

void CreateFileView::onCreateFileTypeProgramPressed()
{
    fileType = quint32(PackageFileType::Program);
    setTypeWidgetsEnabled(true);
}

void CreateFileView::onCreateFileTypeDataPressed()
{
    fileType = quint32(PackageFileType::Config);
    setTypeWidgetsEnabled(false);
}

// Takes effect when the next HEX file is read; holes of an image already in data keep the byte
// they were filled with.
void CreateFileView::hexFill0xFF()
{
    fillByte = 0xFF;
}

void CreateFileView::hexFill0x00()
{
    fillByte = 0x00;
}

bool CreateFileView::isIntelHexFile(const QByteArray &content)
{
    QTextStream in(content);
    for (int i = 0; i < recogniseLines && !in.atEnd(); ++i) {
        HexLineRecord record;
        if (record.parse(in.readLine()) == HexLineRecord::Ok)
            return true;
    }
    return false;
}

// The checks go from the text to the image: record errors, missing end record, span, then no data
// at all. image and the two address members are written only after the last of them, so a refusal
// leaves them untouched.
bool CreateFileView::readIntelHexImage(const QString &name, QByteArray &image, QString &reason)
{
    // The text streams from the file and the reader keeps no more than the
    // largest image's span, so the peak follows the image, not the file.
    std::ifstream in(QFile::encodeName(name).toStdString());
    if (!in) {
        reason = QStringLiteral("The file cannot be read.");
        return false;
    }
    IntelHexReader reader{quint64(maxImageSize)};
    reader.decode(in);
    if (!reader.errors().empty()) {
        reason = QString::fromStdString(reader.errors().front());
        return false;
    }
    if (!reader.endOfFileSeen()) {
        reason = QStringLiteral("No End Of File record before the end or a blank line.");
        return false;
    }
    if (reader.image().spanExceeded()) {
        reason = QStringLiteral("Image spans %1 bytes; at most %2 are packaged.")
                     .arg(reader.image().dataSpan())
                     .arg(maxImageSize);
        return false;
    }
    const auto lowest = reader.lowestAddress();
    const auto highest = reader.highestAddress();
    if (!lowest || !highest) {
        reason = QStringLiteral("No data records.");
        return false;
    }
    // Both ends count, hence the 1: 0x08000000 to 0x080000FF gives 256 bytes. The sum is done in
    // 64 bits because a range over all 32-bit addresses would wrap to 0; the span check above
    // keeps the result small enough for int.
    const quint64 span = quint64(*highest) - *lowest + 1;
    // Filled first and then overwritten where the file has data, so addresses without a record
    // keep the fill byte.
    image = QByteArray(int(span), char(fillByte));
    reader.image().copyTo(*lowest, reinterpret_cast<std::uint8_t *>(image.data()), std::size_t(span));
    lowestAddress = *lowest;
    highestAddress = *highest;
    return true;
}

// Each step needs the one before it: the file names its board type, the type picks the parameter
// map, and the parsed map is needed to read the values. A type below 1 or an empty value list is
// refused. data and boardType change only after the last check.
bool CreateFileView::openConfigFile(const QString &name, int format)
{
    ConfigMap &map = *configModel;
    const bool json = format == ConfigFileFormat::Json;
    if ((json ? map.loadDataJson(name) : map.loadDataXml(name)) != 0)
        return false;
    const qint32 type = map.readDataBoardType(format);
    if (type < 1)
        return false;
    if (map.loadLimitXml(ParameterMapFormat::resourcePath(type)) < 0)
        return false;
    map.parseLimit();
    const ConfigParameterList list = map.readDataValues(format, type);
    if (list.isEmpty())
        return false;
    data = packConfigImage(list);
    boardType = type;
    // The first entry of the list gives the package its start address. The click that follows
    // makes fileType a configuration and disables this field with its text in place.
    ui.create_file_flash_start_address->setText(QStringLiteral("0x") + QString::number(list.first()->startAddress, 16));
    ui.create_file_type_data->click();
    return true;
}

void CreateFileView::onCreateFileOpenClicked()
{
    const QString name = dialogs.openFileName(dialogParent(), tr("Open"), defaultPath,
                                              tr("Program file (*.bin *.hex);;Config file (*.xml *.json)"));
    if (name.isEmpty()) {
        dialogs.warning(dialogParent(), QStringLiteral("warning"), QStringLiteral("path is empty"));
        return;
    }
    emit setDefaultPath(directoryOf(name));
    openSource(name);
}

bool CreateFileView::openSource(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) {
        dialogs.warning(dialogParent(), QStringLiteral("warning"), QStringLiteral("open file error"));
        return false;
    }
    // Measured before anything is read: no source the page takes comes near it.
    if (file.size() > maxSourceSize) {
        dialogs.warning(dialogParent(), QStringLiteral("warning"),
                        QStringLiteral("File Error\nFile of %1 bytes; at most %2 are read.")
                            .arg(file.size())
                            .arg(maxSourceSize));
        return false;
    }
    const QByteArray head = leadingLines(file, maxSourceSize);
    if (head.isEmpty()) {
        dialogs.warning(dialogParent(), QStringLiteral("waring"), QStringLiteral("file is empty"));
        return false;
    }

    // Content comes before the name, so a HEX text is taken as HEX whatever its ending. The file
    // is closed because readIntelHexImage opens it again by name.
    if (isIntelHexFile(head)) {
        file.close();
        QByteArray image;
        QString reason;
        if (!readIntelHexImage(name, image, reason)) {
            dialogs.warning(dialogParent(), QStringLiteral("warning"), QStringLiteral("Hex File Error\n") + reason);
            return false;
        }
        data = image;
        // Firmware has no board type here. The download page lets a configuration package with
        // type 0 match any board.
        boardType = 0;
        ui.create_file_flash_start_address->setText(QStringLiteral("0x%1").arg(lowestAddress, 8, 16, QLatin1Char('0')));
        ui.create_file_type_program->click();
    } else if (name.endsWith(QLatin1String("on")) || name.endsWith(QLatin1Char('l'))) {
        // ".json" and ".xml", case-sensitive; ".bin" ends in "n" too. The
        // model reads the file itself, within its own size limit.
        file.close();
        const int format = name.endsWith(QLatin1String("on")) ? ConfigFileFormat::Json : ConfigFileFormat::Xml;
        if (!openConfigFile(name, format)) {
            dialogs.warning(dialogParent(), QStringLiteral("warning"), QStringLiteral("Open Config File Error"));
            return false;
        }
    } else {
        // The limit checked at the top leaves room for HEX text, which is longer than the image it
        // describes. A raw file is the image itself, so the smaller limit counts.
        if (file.size() > maxImageSize) {
            dialogs.warning(dialogParent(), QStringLiteral("warning"),
                            QStringLiteral("File Error\nImage of %1 bytes; at most %2 are packaged.")
                                .arg(file.size())
                                .arg(maxImageSize));
            return false;
        }
        // leadingLines has moved the position; without going back, readAll would miss the start of
        // the image.
        if (!file.seek(0)) {
            dialogs.warning(dialogParent(), QStringLiteral("warning"), QStringLiteral("open file error"));
            return false;
        }
        const QByteArray content = file.readAll();
        data = content;
        boardType = 0;
        ui.create_file_type_program->click();
    }
    ui.create_file_path->setText(name);
    ui.create_file_crc->setText(QStringLiteral("0x") + QStringLiteral("%1").arg(packageCrc32(data), 8, 16, QLatin1Char('0')).toUpper());
    showHexView();
    return true;
}

void CreateFileView::showHexView()
{
    // The view gets the new model before the old one is deleted, so it is never left with a
    // deleted model. The widths are set afterwards because the header's sections come from the
    // model's columns: the first for the address, the others for bytes.
    auto *model = new HexViewModel(data, this);
    ui.create_file_hex_view->setModel(model);
    delete hexModel;
    hexModel = model;
    QHeaderView *header = ui.create_file_hex_view->horizontalHeader();
    header->setMinimumSectionSize(byteColumnWidth);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->resizeSection(0, addressColumnWidth);
    for (int column = 1; column < model->columnCount(); ++column)
        header->resizeSection(column, byteColumnWidth);
}

void CreateFileView::onCreateFileSaveClicked()
{
    // The file keeps Latin-1 text only: any other character is stored as a
    // zero, and the download page shows the description up to the first one.
    const QString explain = ui.create_file_explain->text();
    const bool latin1 = std::all_of(explain.cbegin(), explain.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (!latin1
        && !dialogs.question(dialogParent(), tr("Warning"),
                             tr("The description holds characters the file cannot store (only Latin-1 is "
                                "kept); it will show cut or empty when downloaded. Create the file anyway?")))
        return;

    const bool program = fileType == quint32(PackageFileType::Program);
    const QString name = dialogs.saveFileName(dialogParent(), tr("Save"), defaultPath,
                                              program ? tr("Program File (*.kqp)") : tr("Config File (*.kqc)"));
    emit setDefaultPath(directoryOf(name));

    bool ok = false;
    const qint64 start = ui.create_file_data_start_address->text().toLongLong(&ok, 16);
    dataStart = ok && start >= 0 && start < dataStartLimit ? qint32(start) : 0;

    if (name.isEmpty()) {
        dialogs.warning(dialogParent(), tr("Warning"), tr("User Cancelled"));
        return;
    }
    if (data.isEmpty()) {
        dialogs.warning(dialogParent(), tr("Warning"), tr("Path is empty"));
        return;
    }
    // A start equal to the size passes here and gives an empty payload, which is then for
    // isConsistent to judge.
    if (dataStart > data.size()) {
        dialogs.warning(dialogParent(), tr("Warning"), tr("Data start address error"));
        return;
    }

    PackageFile file;
    PackageFileHeader &h = file.header;
    // Drops the bytes before the data start: 1000 bytes and a start of 0x100 leave 744. The flash
    // start address is taken from its own field and does not move with it.
    file.payload = data.mid(dataStart);
    h.file_version = PackageFormat::currentVersion;
    h.file_type = fileType;
    h.hardware_type = PackageFileHeader::encodeText(ui.create_file_hardware_type->text());
    h.hardware_version = fieldValue(ui.create_file_hardware_version->text(), 10);
    h.software_version = fieldValue(ui.create_file_software_version->text(), 10);
    h.start_address = fieldValue(ui.create_file_flash_start_address->text(), 16);
    h.data_length = quint32(file.payload.size());
    // The first address after the data, not the last one in it: 0x8000 with 744 bytes gives
    // 0x82E8.
    h.end_address = h.start_address + h.data_length;
    h.flash_address_page_length = fieldValue(ui.create_file_page_length->currentText(), 10);
    h.flash_write_packet_length = fieldValue(ui.create_file_packet->currentText(), 10);
    h.reserved = 0;
    h.bootloader_speed = speedValue(ui.create_file_bootloader_speed->currentText());
    h.file_time = quint32(QDateTime::currentSecsSinceEpoch());
    h.board_type = quint32(boardType);
    h.explain = PackageFileHeader::encodeText(ui.create_file_explain->text());
    // The download page makes the same check before it sends anything, so a header it would refuse
    // is stopped here before a file is written.
    if (!PackageHeaderCheck::isConsistent(h, file.payload.size())) {
        dialogs.warning(dialogParent(), tr("Warning"), tr("File header error"));
        return;
    }

    file.setPassword(ui.create_file_password->text());
    if (file.writeFile(name) == 0)
        dialogs.information(dialogParent(), QStringLiteral("information"), QStringLiteral("save file ok"));
    else
        dialogs.warning(dialogParent(), QStringLiteral("warning"), QStringLiteral("save file error"));
}
