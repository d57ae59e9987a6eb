#include "xlsxworkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libxlsxwriter stores (int(width * 7 + 0.5) + 5) / 7 for widths of 1 and
// more: 7 pixels per digit plus 5 pixels of padding.
constexpr double maxDigitWidth = 7.0;
constexpr double cellPadding = 5.0;

lxw_format *cellFormat(lxw_workbook *book, double size, lxw_color_t fill, uint8_t horizontal)
{
    lxw_format *format = workbook_add_format(book);
    format_set_font_color(format, LXW_COLOR_BLACK);
    format_set_font_size(format, size);
    format_set_pattern(format, LXW_PATTERN_SOLID);
    format_set_bg_color(format, fill);
    format_set_align(format, horizontal);
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    return format;
}

constexpr int reserveAttempts = 100;

// A new file of a unique name beside the target, created with the mode any
// new file gets (0666 less the umask), not the owner-only mode of Qt's
// temporary files: the workbook is meant for others on the machine too.
QString reserveBeside(const QFileInfo &target)
{
    for (int attempt = 0; attempt < reserveAttempts; ++attempt) {
        const QString name = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QLatin1Char('.')
            + QString::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            break;
    }
    return QString();
}

bool replaceFile(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    // A replaced file keeps its mode.
    struct stat existing;
    if (::stat(destination.constData(), &existing) == 0 && ::chmod(source.constData(), existing.st_mode & 07777) != 0)
        return false;
    if (std::rename(source.constData(), destination.constData()) == 0)
        return true;
    // Where rename does not replace an existing file.
    return QFile::exists(to) && QFile::remove(to) && QFile::rename(from, to);
}

} // namespace

XlsxWorkbook::XlsxWorkbook(const QString &path, bool constantMemory)
    : target(path)
{
    const QFileInfo info(path);
    if (info.fileName().isEmpty() || info.isDir()) {
        error = true;
        return;
    }
    // libxlsxwriter writes the reserved file anew, keeping its mode.
    temporary = reserveBeside(info);
    if (temporary.isEmpty()) {
        error = true;
        return;
    }

    lxw_workbook_options options = {};
    options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
    const QByteArray name = QFile::encodeName(temporary);
    workbook = workbook_new_opt(name.constData(), &options);
    worksheet = workbook ? workbook_add_worksheet(workbook, nullptr) : nullptr;
    if (!worksheet) {
        error = true;
        discard();
        return;
    }
    title = cellFormat(workbook, 36, 0xD8E4BC, LXW_ALIGN_CENTER);
    information = cellFormat(workbook, 12, 0xD8E4BC, LXW_ALIGN_LEFT);
    table = cellFormat(workbook, 12, 0xEEECE1, LXW_ALIGN_CENTER);
}

XlsxWorkbook::~XlsxWorkbook()
{
    discard();
}

void XlsxWorkbook::check(lxw_error result)
{
    if (result != LXW_NO_ERROR)
        error = true;
}

void XlsxWorkbook::setColumnWidth(lxw_col_t first, lxw_col_t last, double width)
{
    const double passed = width >= 1.0 ? width - cellPadding / maxDigitWidth : width;
    check(worksheet_set_column(worksheet, first, last, passed, nullptr));
}

void XlsxWorkbook::setRowHeight(lxw_row_t row, double height)
{
    check(worksheet_set_row(worksheet, row, height, nullptr));
}

bool XlsxWorkbook::finish()
{
    if (!workbook) {
        discard();
        return false;
    }
    const lxw_error closed = workbook_close(workbook);
    workbook = nullptr;
    if (error || closed != LXW_NO_ERROR || !replaceFile(temporary, target)) {
        discard();
        return false;
    }
    temporary.clear();
    return true;
}

void XlsxWorkbook::discard()
{
    if (workbook) {
        // Closing is the only way to free the library's memory; the file it
        // writes is removed below.
        workbook_close(workbook);
        workbook = nullptr;
    }
    if (!temporary.isEmpty()) {
        QFile::remove(temporary);
        temporary.clear();
    }
}
