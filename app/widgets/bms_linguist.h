#ifndef BMS_LINGUIST_H
#define BMS_LINGUIST_H

#include <QObject>

class QTranslator;

// Holds the one translator of the process and installs the chosen language.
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
};

#endif
