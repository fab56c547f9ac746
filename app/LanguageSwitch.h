#pragma once
#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTranslator>

// The language of the program's texts: English, the language they are written in, or German
// from the translations built into the program (translations/skerry_de.ts, made into a .qm
// at build time) together with Qt's own for its dialogs where the system has them (Debian's
// qt6-translations-l10n). Selecting a language sets the default QLocale of that language
// (dates, numbers, type descriptions), installs or removes the translators, and Qt then sends
// every widget a LanguageChange event. The translators go with this object.
class TLanguageSwitch : public QObject {
    Q_OBJECT
public:
    static inline const QString English = QStringLiteral("en");
    static inline const QString German = QStringLiteral("de");

    explicit TLanguageSwitch(QObject* parent = nullptr);
    // The formats in use before the first selection come back.
    ~TLanguageSwitch() override;
    // The formats (QLocale) that go with a language.
    static QLocale LocaleOf(const QString& language);

    // The languages there are, with the name each has in itself ("English", "Deutsch").
    static QStringList Languages() { return {English, German}; }
    static QString NativeName(const QString& language);
    // The language of the desktop when it is one of ours, else English.
    static QString DesktopLanguage();
    // The first of the languages in order of preference ("de-AT", "en_US") that is one of
    // ours, else English.
    static QString FirstKnownLanguage(const QStringList& uiLanguages);

    // An unknown language counts as English. False when the program's own translations of
    // the language cannot be loaded; its texts then stay English.
    bool Select(const QString& language);
    QString Language() const { return FLanguage; }

private:
    void UseLocaleOf(const QString& language);

    QLocale FLocaleBefore;
    bool FLocaleChanged = false;
    QTranslator FOwnTexts;
    QTranslator FQtTexts;
    QString FLanguage = English;
};
