#pragma once
#include <QCoreApplication>
#include <QString>
#include <cstddef>

// Looks up the user-visible form of a text. Returns the id unchanged while no translator
// for the domain is installed.
QString TranslateText(const QString& domain, const QString& messageId);

// The text domain of the FTP engine and the browser component.
inline const QString FernviewDomain = QStringLiteral("fernview");

// A message id of the "fernview" domain, written out where it is used as
// TFernviewText::Id("..."). lupdate reads those calls (scripts/update-translations), so every
// id that reaches the lookup is in the translation files, and a test finds any without its
// translation. Holds a string literal.
class TTextId {
public:
    // Anything else (a QString, a variable) is refused, so that no id escapes lupdate: write
    // message ids as TFernviewText::Id("...").
    template <class TOther> TTextId(const TOther&) = delete;

    const char* Source() const { return FSource; }

private:
    friend class TFernviewText;
    constexpr explicit TTextId(const char* source) : FSource(source) {}

    const char* FSource;
};

// The message ids of the "fernview" domain. lupdate is told that Id is a tr() of this class,
// whose translation context Q_DECLARE_TR_FUNCTIONS names.
class TFernviewText {
    Q_DECLARE_TR_FUNCTIONS(fernview)

public:
    template <std::size_t Length> static constexpr TTextId Id(const char (&source)[Length]) {
        return TTextId(source);
    }
};

// Shorthand for TranslateText(FernviewDomain, id).
QString FernviewText(TTextId id);
