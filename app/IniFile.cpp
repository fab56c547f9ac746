#include "app/IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <optional>

#include "app/SkerryErrors.h"
#include "platform/TextFormat.h"

namespace {

bool EqualsIgnoringAsciiCase(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The text between the first pair of enclosing quotes, when the value has one.
QString WithoutEnclosingQuotes(const QString& value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// The value as it goes into the file: quoted when reading would otherwise change it (the
// reader drops blanks at both ends and one pair of enclosing quotes).
QString StoredForm(const QString& value) {
    if (value.isEmpty())
        return value;
    const bool blankAtAnEnd = value.front().isSpace() || value.back().isSpace();
    if (!blankAtAnEnd && WithoutEnclosingQuotes(value) == value)
        return value;
    return QStringLiteral("\"") + value + QStringLiteral("\"");
}

QString LimitedToMaxLength(const QString& value) {
    if (value.size() <= TIniFile::MaxValueLength)
        return value;
    int length = TIniFile::MaxValueLength;
    if (value.at(length - 1).isHighSurrogate())
        --length; // never cut a character in half
    return value.left(length);
}

// An integer in decimal, or hexadecimal after "0x" or "$", with an optional sign; only whether
// it is zero matters, so any length is accepted.
std::optional<bool> ParseNonZero(const QString& text) {
    QStringView digits(text);
    if (digits.startsWith(u'-') || digits.startsWith(u'+'))
        digits = digits.mid(1);
    int base = 10;
    if (digits.startsWith(u"0x", Qt::CaseInsensitive)) {
        digits = digits.mid(2);
        base = 16;
    } else if (digits.startsWith(u'$')) {
        digits = digits.mid(1);
        base = 16;
    }
    if (digits.isEmpty())
        return std::nullopt;
    bool nonZero = false;
    for (QChar c : digits) {
        const bool decimal = c >= u'0' && c <= u'9';
        const bool hexLetter = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        const bool valid = decimal || (base == 16 && hexLetter);
        if (!valid)
            return std::nullopt;
        nonZero = nonZero || c != u'0';
    }
    return nonZero;
}

QByteArray WithoutByteOrderMark(const QByteArray& text) {
    return text.startsWith("\xEF\xBB\xBF") ? text.mid(3).trimmed() : text;
}

// One line of the file with its line end, as it stands on disk.
struct TIniLine {
    QByteArray Text;
    QByteArray Ending;

    // Without the blanks around it, and without the byte-order mark a file may begin with.
    QByteArray Trimmed() const { return WithoutByteOrderMark(Text.trimmed()); }
    bool IsComment() const {
        const QByteArray t = Trimmed();
        return t.startsWith(';') || t.startsWith('#');
    }
    // A line that begins with "[" ends the current section, also without its "]".
    bool OpensSection() const { return Trimmed().startsWith('['); }
    // The section name when this line is a section header.
    std::optional<QByteArray> SectionName() const {
        const QByteArray t = Trimmed();
        const qsizetype close = t.indexOf(']');
        if (!t.startsWith('[') || close < 0)
            return std::nullopt;
        return t.mid(1, close - 1).trimmed();
    }
    // The key name when this line is a key=value line.
    std::optional<QByteArray> KeyName() const {
        const qsizetype equals = Text.indexOf('=');
        if (equals < 0 || IsComment() || OpensSection())
            return std::nullopt;
        return WithoutByteOrderMark(Text.left(equals).trimmed());
    }
};

QList<TIniLine> SplitLines(const QByteArray& content) {
    QList<TIniLine> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype end = content.indexOf('\n', start);
        if (end < 0) {
            lines.append({content.mid(start), {}});
            break;
        }
        const bool crlf = end > start && content.at(end - 1) == '\r';
        const qsizetype textEnd = crlf ? end - 1 : end;
        lines.append({content.mid(start, textEnd - start), crlf ? "\r\n" : "\n"});
        start = end + 1;
    }
    return lines;
}

QByteArray JoinLines(const QList<TIniLine>& lines) {
    QByteArray content;
    for (const TIniLine& line : lines)
        content += line.Text + line.Ending;
    return content;
}

// The index of the first line of that key in a section of that name, or -1.
qsizetype FindKeyLine(const QList<TIniLine>& lines, const QByteArray& section, const QByteArray& key) {
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].OpensSection()) {
            const auto name = lines[i].SectionName();
            inSection = name && EqualsIgnoringAsciiCase(*name, section);
            continue;
        }
        const auto name = lines[i].KeyName();
        if (inSection && name && EqualsIgnoringAsciiCase(*name, key))
            return i;
    }
    return -1;
}

// The index after the last non-blank line of the first section of that name, or -1.
qsizetype FindSectionEnd(const QList<TIniLine>& lines, const QByteArray& section) {
    qsizetype header = 0;
    while (header < lines.size() &&
           !(lines[header].SectionName() && EqualsIgnoringAsciiCase(*lines[header].SectionName(), section)))
        ++header;
    if (header == lines.size())
        return -1;
    qsizetype end = header + 1;
    for (qsizetype i = header + 1; i < lines.size() && !lines[i].OpensSection(); ++i) {
        if (!lines[i].Trimmed().isEmpty())
            end = i + 1;
    }
    return end;
}

// Sets one key in the file's lines: the first line of that key in a section of that name is
// replaced; otherwise the key goes after the last entry of the first such section, or a new
// section is appended at the end. New lines end like the file's first line.
void SetKey(QList<TIniLine>& lines, const QByteArray& section, const QByteArray& key,
            const QByteArray& value) {
    const qsizetype keyLine = FindKeyLine(lines, section, key);
    if (keyLine >= 0) {
        lines[keyLine].Text = *lines[keyLine].KeyName() + '=' + value;
        return;
    }
    const QByteArray ending =
        lines.isEmpty() || lines.first().Ending.isEmpty() ? QByteArray("\n") : lines.first().Ending;
    if (!lines.isEmpty() && lines.last().Ending.isEmpty())
        lines.last().Ending = ending;
    const qsizetype sectionEnd = FindSectionEnd(lines, section);
    if (sectionEnd >= 0) {
        lines.insert(sectionEnd, {key + '=' + value, ending});
        return;
    }
    lines.append({'[' + section + ']', ending});
    lines.append({key + '=' + value, ending});
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {}

// Read through the same view of the lines as the writer uses, so that whatever a write puts
// into a file, however odd the file around it, reads back.
QString TIniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    const QList<TIniLine> lines = SplitLines(ReadContent());
    const qsizetype keyLine = FindKeyLine(lines, section.toUtf8(), key.toUtf8());
    if (keyLine < 0)
        return defaultValue;
    const QByteArray& text = lines[keyLine].Text;
    const QByteArray value = text.mid(text.indexOf('=') + 1);
    return LimitedToMaxLength(WithoutEnclosingQuotes(QString::fromUtf8(value).trimmed()));
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    const QString text = ReadString(section, key, QString());
    return ParseNonZero(text).value_or(defaultValue);
}

void TIniFile::CheckValue(const QString& key, const QString& value) {
    if (value.contains(u'\r') || value.contains(u'\n'))
        throw EIniFileError(
            FormatText(QCoreApplication::translate(
                           "TIniFile", "The value for %s holds a line break; nothing was written"),
                       {key}));
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    CheckValue(key, value);
    QList<TIniLine> lines = SplitLines(ReadContent());
    SetKey(lines, section.toUtf8(), key.toUtf8(), StoredForm(value).toUtf8());
    WriteContent(JoinLines(lines));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QByteArray TIniFile::ReadContent() const {
    QFile file(FFileName);
    if (FFileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The whole file is replaced at once (a new file renamed over the old one, synced to disk), so
// a failed write never leaves half a file behind.
void TIniFile::WriteContent(const QByteArray& content) {
    QSaveFile file(FFileName);
    file.setDirectWriteFallback(true);
    const bool written = !FFileName.isEmpty() && file.open(QIODevice::WriteOnly) &&
                         file.write(content) == content.size() && file.commit();
    if (!written)
        throw EIniFileError(
            FormatText(QCoreApplication::translate("TIniFile", "Unable to write to %s"), {FFileName}));
}
