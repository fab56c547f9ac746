#pragma once
#include <QString>
#include <QStringList>

#include "ftp/FtpText.h"

// Rules for names, paths and sizes that cross between the server and the local disk. The
// checks on what may be sent and how control characters are shown live in FtpText.
class TFtpNames {
public:
    // FtpText::Printable, under the name the engine's callers know.
    static QString Visible(const QString& text) { return FtpText::Printable(text); }
    // True when a name may become one component of a local path: not empty, not "." or "..",
    // and without "/" or NUL. Every other byte is a valid part of a Linux name, "\" included.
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
    // Size in KB of 1,024 bytes, rounded up; 0 (and a negative size) gives 0.
    static qint64 SizeInKB(qint64 bytes);
    // total + amount (bytes or KB), saturating at the largest qint64 instead of wrapping:
    // listed sizes are the server's word and may be hostile.
    static qint64 AddSizes(qint64 total, qint64 amount);
};
