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

TLanguageSwitch::TLanguageSwitch(QObject* parent) : QObject(parent), FLocaleBefore(QLocale()) {}

TLanguageSwitch::~TLanguageSwitch() {
    if (FLocaleChanged)
        QLocale::setDefault(FLocaleBefore);
}

// The desktop's own formats when they are of that language (de_AT stays de_AT), else the
// language's main ones.
QLocale TLanguageSwitch::LocaleOf(const QString& language) {
    const QLocale system = QLocale::system();
    if (language == German)
        return system.language() == QLocale::German ? system : QLocale(QLocale::German, QLocale::Germany);
    return system.language() == QLocale::English ? system : QLocale(QLocale::English, QLocale::UnitedStates);
}

// Dates, numbers and the desktop's type descriptions follow the language; set before the
// translators change, so that every widget finds the new formats when it takes its new texts.
void TLanguageSwitch::UseLocaleOf(const QString& language) {
    FLocaleChanged = true;
    QLocale::setDefault(LocaleOf(language));
}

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
    UseLocaleOf(wanted);
    QCoreApplication::removeTranslator(&FOwnTexts);
    QCoreApplication::removeTranslator(&FQtTexts);
    FLanguage = English;
    if (wanted == English)
        return true;
    if (!FOwnTexts.load(QStringLiteral("skerry_") + wanted, OwnTranslationsFolder())) {
        UseLocaleOf(English);
        return false;
    }
    // Qt's texts (dialog buttons, the file dialog, edit menus) where the system has them.
    if (FQtTexts.load(QStringLiteral("qtbase_") + wanted, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&FQtTexts);
    QCoreApplication::installTranslator(&FOwnTexts);
    FLanguage = wanted;
    return true;
}
