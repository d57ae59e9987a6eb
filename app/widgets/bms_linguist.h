#ifndef BMS_LINGUIST_H
#define BMS_LINGUIST_H

#include <QObject>

class QTranslator;

// Holds the translators of the process and installs the chosen language:
// ours and, for Chinese, Qt's own.
class BMS_Linguist : public QObject
{
    Q_OBJECT
public:
    enum Language : qint32 {
        Chinese = 0,
        English = 1,
        NoLanguage = 2,
    };
    Q_ENUM(Language)

    // The process-wide instance, created on first use.
    static BMS_Linguist *instance();

    void setLanguage(BMS_Linguist::Language language);
    int language() const { return currentLanguage; }

signals:
    void languageChanged(BMS_Linguist::Language language);

private:
    BMS_Linguist();

    int currentLanguage = NoLanguage;
    QTranslator *translator;
    // Qt's own translation of the chosen language, installed beside ours.
    QTranslator *qtTranslator;
};

#endif
