#ifndef XLSXWORKBOOK_H
#define XLSXWORKBOOK_H

#include <QString>

#include <xlsxwriter.h>

// One xlsx file written through libxlsxwriter: the workbook goes to a
// temporary file beside the target and replaces the target only when it was
// written completely, so a failed save never leaves a partial file behind or
// touches an earlier one. Also holds the three cell formats the record and
// log workbooks share.
class XlsxWorkbook
{
public:
    // Rows and columns here count from 0, as libxlsxwriter does.
    static constexpr lxw_row_t maxRows = 1048576;

    XlsxWorkbook(const QString &path, bool constantMemory);
    ~XlsxWorkbook();
    XlsxWorkbook(const XlsxWorkbook &) = delete;
    XlsxWorkbook &operator=(const XlsxWorkbook &) = delete;

    lxw_worksheet *sheet() const { return worksheet; }
    // Black font, solid fill: 36 pt on D8E4BC centred, 12 pt on D8E4BC left,
    // 12 pt on EEECE1 centred.
    lxw_format *titleFormat() const { return title; }
    lxw_format *informationFormat() const { return information; }
    lxw_format *tableFormat() const { return table; }

    // Records a library call's result; any error makes finish() fail.
    void check(lxw_error result);
    bool failed() const { return error; }

    // Sets a column width that files store exactly as given (the library
    // adds cell padding to what it is passed).
    void setColumnWidth(lxw_col_t first, lxw_col_t last, double width);
    void setRowHeight(lxw_row_t row, double height);

    // Closes the workbook and moves it over the target. False when anything
    // failed; the temporary file is then removed.
    bool finish();

private:
    void discard();

    QString target;
    QString temporary;
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *worksheet = nullptr;
    lxw_format *title = nullptr;
    lxw_format *information = nullptr;
    lxw_format *table = nullptr;
    bool error = false;
};

#endif
