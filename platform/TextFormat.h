#pragma once
#include <QString>
#include <QStringList>

// Formats a message with positional placeholders: "%s" takes the next argument, "%N:s" takes
// argument N (and makes N+1 the next one), "%%" is a percent sign. Every argument is text.
// A placeholder without an argument stays as it is.
QString FormatText(const QString& pattern, const QStringList& args);
