/*
 * Switches the program's language by swapping the installed translators and then telling the
 * listeners through languageChanged. One shared object holds both translators and the current
 * language.
 */
#include "bms_linguist.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

BMS_Linguist *BMS_Linguist::instance()
{
    // Created once and never deleted, so it stays valid for code that runs during shutdown.
    static BMS_Linguist *linguist = new BMS_Linguist;
    return linguist;
}

BMS_Linguist::BMS_Linguist()
    : translator(new QTranslator), qtTranslator(new QTranslator)
{
    // Lets queued connections carry the enum under this name.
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
    // NoLanguage ends here, before the installed translators are touched.
    default: return;
    }
    QCoreApplication::removeTranslator(translator);
    QCoreApplication::removeTranslator(qtTranslator);
    if (!translator->load(QString::fromLatin1(file)))
        return;
    // Qt's own texts (file dialogs, standard buttons) are written in English;
    // without Qt's translation installed they simply stay English.
    if (language == Chinese
        && qtTranslator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTranslator);
    // Qt searches the translator installed last first, so the program's own texts win over Qt's.
    QCoreApplication::installTranslator(translator);
    // Stored before the signal, so that receivers calling language() get the new value.
    currentLanguage = language;
    emit languageChanged(language);
}
