#include <QtTest>
#include <QDBusConnection>
#include <QMainWindow>
#include <QTemporaryFile>

#include "voltaro_dbus.h"

#include <cstdio>
#include <unistd.h>

// Without a session bus the object stays off the bus and says nothing.
class TstVoltaroDbusNoBus : public QObject
{
    Q_OBJECT
private slots:
    void staysQuiet();
};

void TstVoltaroDbusNoBus::staysQuiet()
{
    QVERIFY(!QDBusConnection::sessionBus().isConnected());
    QMainWindow window;
    Ui_MainWindow form;
    form.setupUi(&window);

    // Standard error goes to a file while the object is made.
    QTemporaryFile err;
    QVERIFY(err.open());
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    QVERIFY(saved >= 0);
    QVERIFY(dup2(err.handle(), STDERR_FILENO) >= 0);
    bool registered = true;
    {
        Voltaro_Dbus dbus(form);
        registered = dbus.isRegistered();
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);

    QVERIFY(!registered);
    err.seek(0);
    QCOMPARE(err.readAll(), QByteArray());
}

int main(int argc, char **argv)
{
    // A bus address nothing listens on, set before QtDBus looks at it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/voltaro-test-bus");
    QApplication app(argc, argv);
    TstVoltaroDbusNoBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_voltarodbusnobus.moc"
