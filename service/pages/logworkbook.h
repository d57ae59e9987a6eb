#ifndef LOGWORKBOOK_H
#define LOGWORKBOOK_H

#include <QString>

#include <array>
#include <functional>

// The event-log workbook: a title block with the board's identity and the
// time of recording, then the log table as shown on the page. Texts come in
// already translated; the writer knows nothing of widgets.
class LogWorkbook
{
public:
    struct Header
    {
        QString serialNumber;      // "VT-12345"
        QString hardwareVersion;   // "1.2"
        QString softwareVersion;
        QString recordingTime;
        std::array<QString, 4> labels;  // serial number, hardware, software, recording time
        std::array<QString, 4> columns; // time, event, value, event location
    };
    using CellText = std::function<QString(int row, int column)>;

    static constexpr int tableColumns = 4;

    // Writes `rows` table rows to path; false when the file could not be
    // written completely (nothing is then left at path).
    static bool write(const QString &path, const Header &header, int rows, const CellText &cell);
};

#endif
