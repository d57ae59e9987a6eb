#ifndef CREATEFILEVIEW_H
#define CREATEFILEVIEW_H

#include "ui_mainwindow.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

class ConfigMap;
class HexViewModel;
class PageDialogs;

// The creation tab: opens a raw or Intel-HEX firmware image or a
// configuration file (packed into the configuration image through its board's
// parameter map), shows it in hex with its CRC-32 and saves it as a packaged
// file with the header fields of the form.
//
// GUI thread only.
class CreateFileView : public QWidget
{
    Q_OBJECT
public:
    CreateFileView(const Ui_MainWindow &form, PageDialogs &dialogs, QWidget *parent = nullptr);
    ~CreateFileView() override;

    // Largest source image the page packages.
    static constexpr qint64 maxImageSize = 16 * 1024 * 1024;
    // Largest file the page reads: room for an Intel-HEX text of the largest
    // image in short records.
    static constexpr qint64 maxSourceSize = 8 * maxImageSize;

    // True when one of the first five lines of `content` is an Intel-HEX record.
    static bool isIntelHexFile(const QByteArray &content);

    // Opens a source as the open button does after its dialog; false when
    // refused (with its message box), the previous source staying.
    bool openSource(const QString &name);
    const QByteArray &sourceImage() const { return data; }

signals:
    void setDefaultPath(const QString &directory);

public slots:
    void getDefaultPath(const QString &directory);
    void getOperationLevel(quint8 level);
    void onCreateFileSaveClicked();
    void onCreateFileOpenClicked();
    void onCreateFileTypeProgramPressed();
    void onCreateFileTypeDataPressed();
    void hexFill0xFF();
    void hexFill0x00();

private:
    // The contiguous image of a HEX file, holes filled with the fill byte;
    // false with the reason when the text would give a broken image.
    bool readIntelHexImage(const QString &name, QByteArray &image, QString &reason);
    bool openConfigFile(const QString &name, int format);
    void showHexView();
    void setTypeWidgetsEnabled(bool enabled);
    QWidget *dialogParent() const;

    ConfigMap *configModel;
    Ui_MainWindow ui;
    PageDialogs &dialogs;
    qint32 dataStart = 0;
    HexViewModel *hexModel = nullptr;
    quint32 fileType = 1;
    QByteArray data;
    quint32 lowestAddress = 0;
    quint32 highestAddress = 0;
    quint8 fillByte = 0xFF;
    qint32 boardType = 0;
    QString defaultPath;
};

#endif
