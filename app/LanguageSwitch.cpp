#include "app/LanguageSwitch.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace {

// The program's translations are resources (app/CMakeLists.txt); Qt's lie in its folder.
QString OwnTranslationsFolder() {
    return QStringLiteral(":/translations");
}

} // namespace

TLanguageSwitch::TLanguageSwitch(QObject* parent) : QObject(parent) {}

QString TLanguageSwitch::NativeName(const QString& language) {
    return language == German ? QStringLiteral("Deutsch") : QStringLiteral("English");
}

QString TLanguageSwitch::DesktopLanguage() {
    return FirstKnownLanguage(QLocale::system().uiLanguages());
}

QString TLanguageSwitch::FirstKnownLanguage(const QStringList& uiLanguages) {
    for (const QString& tag : uiLanguages) {
        const QString language = tag.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
        if (Languages().contains(language))
            return language;
    }
    return English;
}

bool TLanguageSwitch::Select(const QString& language) {
    const QString wanted = Languages().contains(language) ? language : English;
    if (wanted == FLanguage)
        return true;
    QCoreApplication::removeTranslator(&FOwnTexts);
    QCoreApplication::removeTranslator(&FQtTexts);
    FLanguage = English;
    if (wanted == English)
        return true;
    if (!FOwnTexts.load(QStringLiteral("skerry_") + wanted, OwnTranslationsFolder()))
        return false;
    // Qt's texts (dialog buttons, the file dialog, edit menus) where the system has them.
    if (FQtTexts.load(QStringLiteral("qtbase_") + wanted, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&FQtTexts);
    QCoreApplication::installTranslator(&FOwnTexts);
    FLanguage = wanted;
    return true;
}
