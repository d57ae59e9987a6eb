#ifndef HEXVIEWMODEL_H
#define HEXVIEWMODEL_H

#include <QAbstractTableModel>
#include <QByteArray>

// A byte array as a table of 16 bytes a row: column 0 the row's offset
// ("0x%08x"), columns 1 to 16 the bytes in two lower-case hex digits; the last
// row may be short. Cells are formatted when the view asks for them.
class HexViewModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int bytesPerRow = 16;

    explicit HexViewModel(const QByteArray &data, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QByteArray bytes;
};

#endif
