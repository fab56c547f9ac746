#pragma once
#include <QString>

// Looks up the user-visible form of a text. Returns the id unchanged while no translator
// for the domain is installed.
QString TranslateText(const QString& domain, const QString& messageId);

// The text domain of the FTP engine and the browser component.
inline const QString FernviewDomain = QStringLiteral("fernview");

// Shorthand for TranslateText(FernviewDomain, messageId).
QString FernviewText(const QString& messageId);
