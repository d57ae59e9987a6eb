#include <QtTest>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMainWindow>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTemporaryDir>

#include "logview.h"
#include "pagedialogs.h"

namespace {

// Answers the real modal windows as they are shown, never by polling: a file
// dialog once its model has loaded the start folder, a message box at once.
// Answers are queued, so that they reach a window whose event loop runs.
class ModalAnswerer : public QObject
{
public:
    QString file; // the name to choose; empty: cancel
    // "caption|start folder|filters" of each file dialog, "title|text|buttons"
    // of each box, with the window's parent.
    QStringList seen;
    QList<QWidget *> parents;
    QList<QMessageBox::StandardButton> defaults; // of each box

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (auto *dialog = qobject_cast<QFileDialog *>(watched))
            answer(dialog);
        else if (auto *box = qobject_cast<QMessageBox *>(watched))
            answer(box);
        return false;
    }

private:
    void answer(QFileDialog *dialog)
    {
        const QString folder = dialog->directory().absolutePath();
        seen << dialog->windowTitle() + QLatin1Char('|') + folder + QLatin1Char('|')
                    + dialog->nameFilters().join(QLatin1String(";;"));
        parents << dialog->parentWidget();
        if (file.isEmpty()) {
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        // The folder is read on the model's own thread: the name is typed
        // once it is loaded, as a person would. (selectFile() leaves the name
        // alone while the name field has the focus.)
        auto *model = dialog->findChild<QFileSystemModel *>();
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!model || !name) {
            QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
            QFAIL("a file dialog without its model or name field");
        }
        connect(model, &QFileSystemModel::directoryLoaded, dialog, [dialog, name, folder, this](const QString &loaded) {
            if (QDir(loaded) != QDir(folder))
                return;
            name->setText(file);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept takes the typed name
        });
    }

    void answer(QMessageBox *box)
    {
        seen << box->windowTitle() + QLatin1Char('|') + box->text() + QLatin1Char('|')
                    + QString::number(int(box->standardButtons()), 16);
        parents << box->parentWidget();
        // The default button is pressed, as Enter would.
        QAbstractButton *button = box->defaultButton();
        defaults << (button ? box->standardButton(button) : QMessageBox::NoButton);
        if (button)
            QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(box, &QDialog::accept, Qt::QueuedConnection);
    }
};

} // namespace

// The modal dialogs themselves, opened through the seam the window hands the
// pages: a page gets the name chosen in a real file dialog.
class TstPageDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void logPageSavesToTheChosenFile();
    void cancelledDialogWarns();
    void questionDefaultsToNo();

private:
    QTemporaryDir dir;
    PageDialogs dialogs;
    ModalAnswerer answerer;
    std::unique_ptr<QMainWindow> window;
    Ui_MainWindow ui;
    LogView *page = nullptr;
};

void TstPageDialogs::initTestCase()
{
    QVERIFY(dir.isValid());
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    qApp->installEventFilter(&answerer);
}

void TstPageDialogs::init()
{
    answerer.seen.clear();
    answerer.parents.clear();
    answerer.defaults.clear();
    window = std::make_unique<QMainWindow>();
    ui.setupUi(window.get());
    page = new LogView(ui, dialogs, window.get());
    page->getDefaultPath(dir.path());
}

void TstPageDialogs::cleanup()
{
    window.reset();
}

void TstPageDialogs::logPageSavesToTheChosenFile()
{
    const QString path = dir.filePath(QStringLiteral("chosen.xlsx"));
    answerer.file = path;
    QSignalSpy directory(page, &LogView::setDefaultPath);
    page->onSaveLogButtonClicked();
    QCOMPARE(answerer.seen, QStringList{QStringLiteral("Save|%1|Log file(*.xlsx)").arg(dir.path())});
    QCOMPARE(answerer.parents, QList<QWidget *>{page});
    QVERIFY(QFileInfo(path).size() > 0);
    QCOMPARE(directory.size(), 1);
    QCOMPARE(directory.at(0).at(0).toString(), dir.path() + QLatin1Char('/'));
}

void TstPageDialogs::cancelledDialogWarns()
{
    answerer.file.clear();
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    page->onSaveLogButtonClicked();
    QCOMPARE(answerer.seen, (QStringList{QStringLiteral("Save|%1|Log file(*.xlsx)").arg(dir.path()),
                                         QStringLiteral("Warning|File path is empty|%1").arg(int(QMessageBox::Ok), 0, 16)}));
    QCOMPARE(answerer.parents, (QList<QWidget *>{page, page}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
}

// A question is answered No unless Yes is chosen.
void TstPageDialogs::questionDefaultsToNo()
{
    QVERIFY(!dialogs.question(page, QStringLiteral("title"), QStringLiteral("text")));
    QCOMPARE(answerer.seen, QStringList{QStringLiteral("title|text|%1").arg(int(QMessageBox::Yes | QMessageBox::No), 0, 16)});
    QCOMPARE(answerer.parents, QList<QWidget *>{page});
    QCOMPARE(answerer.defaults, QList<QMessageBox::StandardButton>{QMessageBox::No});
}

QTEST_MAIN(TstPageDialogs)
#include "tst_pagedialogs.moc"
