#pragma once
#include <QString>
#include <QStringList>

// Checks on names and paths that cross between the server and the local disk.
class TFtpNames {
public:
    // True when the text holds CR, LF or NUL, which would end or split a command line.
    static bool HasLineBreakOrNul(const QString& text);
    // The text with CR, LF, NUL and other control characters shown as \r, \n, \0, \xHH, for
    // a log line that must stay one line.
    static QString Visible(const QString& text);
    // True when a name may become one component of a local path: not empty, not "." or "..",
    // and without "/", "\" or NUL.
    static bool IsSafeLocalName(const QString& name);
    // Splits a name list into its names at CR LF pairs only, leaving out empty lines. A lone
    // CR or LF stays inside its name (which is then refused as unsendable): a listed name
    // such as "a\rb" must never turn into the two names "a" and "b".
    static QStringList SplitLines(const QString& text);
    // Joins names into a name list, every line ended by CR LF.
    static QString JoinLines(const QStringList& names);
    // Remote join: "/" + name in the root, otherwise dir + "/" + name.
    static QString JoinRemote(const QString& dir, const QString& name);
    // Local join with exactly one "/" between the folder and the relative path.
    static QString JoinLocal(const QString& folder, const QString& relative);
};
