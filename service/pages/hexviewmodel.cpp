/*
 * Answers a view's queries by arithmetic on a byte array set once at construction, so nothing here
 * has to signal a change.
 */
#include "hexviewmodel.h"

HexViewModel::HexViewModel(const QByteArray &data, QObject *parent)
    : QAbstractTableModel(parent),
      bytes(data)
{
}

int HexViewModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children; only the root has rows.
    if (parent.isValid())
        return 0;
    // Rounds up: 17 bytes give (17 + 15) / 16 = 2 rows, an empty array none.
    return (bytes.size() + bytesPerRow - 1) / bytesPerRow;
}

int HexViewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : bytesPerRow + 1;
}

QVariant HexViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return QVariant();
    const int offset = index.row() * bytesPerRow;
    if (index.column() == 0)
        return QStringLiteral("0x%1").arg(offset, 8, 16, QLatin1Char('0'));
    // Column 0 holds the offset, so row 1, column 3 is byte 16 + 3 - 1 = 18.
    const int at = offset + index.column() - 1;
    if (at >= bytes.size())
        return QVariant();
    // Without the cast, bytes from 0x80 up would be negative where char is signed.
    return QStringLiteral("%1").arg(quint8(bytes.at(at)), 2, 16, QLatin1Char('0'));
}

QVariant HexViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section == 0)
        return QStringLiteral("Address");
    // Hex titles add to the row's offset: column 16 is "f".
    return QString::number(section - 1, 16);
}

Qt::ItemFlags HexViewModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
