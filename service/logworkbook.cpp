/*
 * Writes a log as a workbook with one fixed layout: a merged title block, four label and value
 * pairs to its right, a row of column titles and the table below. The table's texts are fetched
 * through the caller's callback, row by row, so the caller need not build the whole table first.
 */
#include "service/logworkbook.h"

#include "monitor/xlsxworkbook.h"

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
    // Compared as unsigned, so a negative row count becomes a huge number and is refused too,
    // before the workbook is opened.
    if (lxw_row_t(rows) > XlsxWorkbook::maxRows - firstTableRow)
        return false;
    XlsxWorkbook book(path, false);
    if (book.failed())
        return false;
    lxw_worksheet *sheet = book.sheet();
    const auto text = [&book, sheet](lxw_row_t row, lxw_col_t column, const QString &value, lxw_format *format) {
        // The UTF-8 copy is a temporary that lives until the library call returns.
        book.check(worksheet_write_string(sheet, row, column, value.toUtf8().constData(), format));
    };

    book.setRowHeight(0, topRowHeight);
    book.setColumnWidth(0, lastWideColumn, columnWidth);
    for (lxw_row_t row = titleRow; row < lastInformationRow; ++row)
        book.setRowHeight(row, informationRowHeight);
    book.check(worksheet_merge_range(sheet, titleRow, 0, lastInformationRow, 1, title, book.titleFormat()));

    // The order must match header.labels, as both are indexed together: entry 0 goes to row 1 and
    // entry 3 to row 4, the rows the title block spans.
    const std::array<QString, 4> values = {header.serialNumber, header.hardwareVersion, header.softwareVersion,
                                           header.recordingTime};
    for (lxw_row_t i = 0; i < values.size(); ++i) {
        text(titleRow + i, labelColumn, header.labels[i], book.informationFormat());
        text(titleRow + i, valueColumn, values[i], book.informationFormat());
    }
    for (lxw_col_t column = 0; column < tableColumns; ++column)
        text(columnTitleRow, column, header.columns[column], book.tableFormat());
    // Failure is tested between rows, so a row once begun is gone through to its last column.
    for (int row = 0; row < rows && !book.failed(); ++row)
        for (lxw_col_t column = 0; column < tableColumns; ++column)
            text(firstTableRow + lxw_row_t(row), column, cell(row, int(column)), book.tableFormat());
    return book.finish();
}
