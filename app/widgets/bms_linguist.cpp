#include "bms_linguist.h"

#include <QCoreApplication>
#include <QTranslator>

BMS_Linguist *BMS_Linguist::instance()
{
    static BMS_Linguist *linguist = new BMS_Linguist;
    return linguist;
}

BMS_Linguist::BMS_Linguist()
    : translator(new QTranslator)
{
    qRegisterMetaType<BMS_Linguist::Language>("BMS_Linguist::Language");
}

void BMS_Linguist::setLanguage(BMS_Linguist::Language language)
{
    if (language == currentLanguage)
        return;
    const char *file = nullptr;
    switch (language) {
    case Chinese: file = ":/Voltaro/voltaro_zh.qm"; break;
    case English: file = ":/Voltaro/voltaro_en.qm"; break;
    default: return;
    }
    QCoreApplication::removeTranslator(translator);
    if (!translator->load(QString::fromLatin1(file)))
        return;
    QCoreApplication::installTranslator(translator);
    currentLanguage = language;
    emit languageChanged(language);
}
