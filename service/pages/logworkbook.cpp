#include "logworkbook.h"

#include "xlsxworkbook.h"

namespace {

// Counted from 0 as libxlsxwriter does: row 1 of the sheet is row 0 here.
constexpr lxw_row_t titleRow = 1;
constexpr lxw_row_t lastInformationRow = 4;
constexpr lxw_row_t columnTitleRow = 5;
constexpr lxw_row_t firstTableRow = 6;
constexpr lxw_col_t labelColumn = 2;
constexpr lxw_col_t valueColumn = 3;
constexpr lxw_col_t lastWideColumn = 10;
constexpr double columnWidth = 30;
constexpr double topRowHeight = 30;
constexpr double informationRowHeight = 24;
constexpr char title[] = "Mervane Log File";

} // namespace

bool LogWorkbook::write(const QString &path, const Header &header, int rows, const CellText &cell)
{
    if (lxw_row_t(rows) > XlsxWorkbook::maxRows - firstTableRow)
        return false;
    // Constant-memory mode writes each row out once a later row is started:
    // cells go in row order, and the merge is declared after its rows, so
    // that the cells it passes over are already written in its format.
    XlsxWorkbook book(path, true);
    if (book.failed())
        return false;
    lxw_worksheet *sheet = book.sheet();
    const auto text = [&book, sheet](lxw_row_t row, lxw_col_t column, const QString &value, lxw_format *format) {
        book.check(worksheet_write_string(sheet, row, column, value.toUtf8().constData(), format));
    };

    book.setColumnWidth(0, lastWideColumn, columnWidth);
    book.setRowHeight(0, topRowHeight);
    const std::array<QString, 4> values = {header.serialNumber, header.hardwareVersion, header.softwareVersion,
                                           header.recordingTime};
    for (lxw_row_t i = 0; i < values.size(); ++i) {
        const lxw_row_t row = titleRow + i;
        if (row < lastInformationRow)
            book.setRowHeight(row, informationRowHeight);
        if (row == titleRow)
            book.check(worksheet_write_string(sheet, row, 0, title, book.titleFormat()));
        else
            book.check(worksheet_write_blank(sheet, row, 0, book.titleFormat()));
        book.check(worksheet_write_blank(sheet, row, 1, book.titleFormat()));
        text(row, labelColumn, header.labels[i], book.informationFormat());
        text(row, valueColumn, values[i], book.informationFormat());
    }
    // Its own writes land in rows already written out and are dropped.
    book.check(worksheet_merge_range(sheet, titleRow, 0, lastInformationRow, 1, title, book.titleFormat()));

    for (lxw_col_t column = 0; column < tableColumns; ++column)
        text(columnTitleRow, column, header.columns[column], book.tableFormat());
    for (int row = 0; row < rows && !book.failed(); ++row)
        for (lxw_col_t column = 0; column < tableColumns; ++column)
            text(firstTableRow + lxw_row_t(row), column, cell(row, int(column)), book.tableFormat());
    return book.finish();
}
