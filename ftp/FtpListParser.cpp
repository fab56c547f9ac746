#include "ftp/FtpListParser.h"

#include <QByteArrayView>
#include <QList>

#include "ftp/FtpNameCodec.h"

namespace {

// One whitespace-separated field of a line, with its place in the line.
struct TField {
    qsizetype Begin = 0;
    qsizetype End = 0;
    QByteArrayView Text;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

QList<TField> SplitFields(QByteArrayView line) {
    QList<TField> fields;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const qsizetype begin = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > begin)
            fields.append({begin, i, line.sliced(begin, i - begin)});
    }
    return fields;
}

bool AllDigits(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A non-negative decimal number; false for anything else, including overflow.
bool ToNumber(QByteArrayView text, qint64& value) {
    if (!AllDigits(text) || text.size() > 18)
        return false;
    value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return true;
}

bool ToSmallNumber(QByteArrayView text, int maxDigits, int& value) {
    qint64 number = 0;
    if (text.size() > maxDigits || !ToNumber(text, number))
        return false;
    value = int(number);
    return true;
}

QByteArrayView StripLineEnd(QByteArrayView line) {
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r'))
        line.chop(1);
    return line;
}

QString DecodeName(QByteArrayView bytes) {
    return TFtpNameCodec::Decode(bytes.toByteArray());
}

// MLSD (RFC 3659 7) ------------------------------------------------------------------------

// "YYYYMMDDHHMMSS" with optional ".sss" fractions, always UTC (RFC 3659 2.3).
QDateTime ParseMlsdTime(QByteArrayView value) {
    const qsizetype dot = value.indexOf('.');
    QByteArrayView main = dot >= 0 ? value.first(dot) : value;
    int milliseconds = 0;
    if (dot >= 0) {
        const QByteArrayView fraction = value.sliced(dot + 1);
        if (!AllDigits(fraction))
            return {};
        int scale = 100;
        for (qsizetype i = 0; i < fraction.size() && scale > 0; ++i, scale /= 10)
            milliseconds += (fraction[i] - '0') * scale;
    }
    if (main.size() != 14 || !AllDigits(main))
        return {};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ToSmallNumber(main.sliced(0, 4), 4, year);
    ToSmallNumber(main.sliced(4, 2), 2, month);
    ToSmallNumber(main.sliced(6, 2), 2, day);
    ToSmallNumber(main.sliced(8, 2), 2, hour);
    ToSmallNumber(main.sliced(10, 2), 2, minute);
    ToSmallNumber(main.sliced(12, 2), 2, second);
    const QDate date(year, month, day);
    // RFC 3659 allows a leap second (60); it is taken as 59.
    const QTime time(hour, minute, qMin(second, 59), milliseconds);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

// A link's kind from its target: "dir/" names a directory.
TFtpListItemType LinkKind(const QString& target) {
    return target.endsWith(QLatin1Char('/')) ? litSymbolicLinkDir : litSymbolicLink;
}

// The type fact (RFC 3659 7.5.1). False when its value is empty.
bool ApplyMlsdType(QByteArrayView value, TFtpListItem& item, bool& selfOrParent) {
    const QByteArray lower = value.toByteArray().toLower();
    selfOrParent = lower == "cdir" || lower == "pdir";
    if (lower.isEmpty())
        return false;
    if (lower == "file") {
        item.ItemType = litFile;
    } else if (lower == "dir" || selfOrParent) {
        item.ItemType = litDirectory;
    } else if (lower.startsWith("os.unix=slink") || lower.startsWith("os.unix=symlink")) {
        // "OS.unix=slink:target" names the target after the colon.
        const qsizetype colon = value.indexOf(':');
        item.LinkTarget = colon >= 0 ? DecodeName(value.sliced(colon + 1)) : QString();
        item.ItemType = LinkKind(item.LinkTarget);
    } else {
        item.ItemType = litOther; // devices, pipes and types this client does not know
    }
    return true;
}

// A unique fact longer than this is no identity this client keeps.
constexpr qsizetype MaxUniqueLength = 256;

// Where the facts end: at the first space (RFC 3659 7.2), or at a tab, which some servers
// put there instead. Fact values hold neither, so the name never takes in a fact.
qsizetype MlsdNameSeparator(QByteArrayView line) {
    for (qsizetype i = 0; i < line.size(); ++i)
        if (IsBlank(line[i]))
            return i;
    return -1;
}

// True when the facts of an MLSD line hold "type=cdir": the entry of the listed directory.
bool IsCurrentDirFacts(QByteArrayView line) {
    const qsizetype separator = MlsdNameSeparator(line);
    const QByteArray facts = line.first(separator < 0 ? line.size() : separator).toByteArray().toLower();
    for (const QByteArray& fact : facts.split(';'))
        if (fact == "type=cdir")
            return true;
    return false;
}

bool ParseMlsd(QByteArrayView line, TFtpListItem& item, bool& selfOrParent) {
    line = StripLineEnd(line);
    // Everything after the separator is the name.
    const qsizetype space = MlsdNameSeparator(line);
    if (space < 0 || space + 1 >= line.size())
        return false;
    TFtpListItem result;
    bool typed = false;
    selfOrParent = false;
    for (QByteArrayView rest = line.first(space); !rest.isEmpty();) {
        const qsizetype end = rest.indexOf(';');
        const QByteArrayView fact = end >= 0 ? rest.first(end) : rest;
        rest = end >= 0 ? rest.sliced(end + 1) : QByteArrayView();
        const qsizetype equals = fact.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = fact.first(equals).toByteArray().toLower();
        const QByteArrayView value = fact.sliced(equals + 1);
        if (name == "type") {
            typed = ApplyMlsdType(value, result, selfOrParent);
        } else if (name == "size") {
            result.SizeAvail = ToNumber(value, result.Size);
            if (!result.SizeAvail)
                result.Size = 0;
        } else if (name == "modify") {
            result.ModifiedDate = ParseMlsdTime(value);
        } else if (name == "unique") {
            if (value.size() <= MaxUniqueLength)
                result.Unique = QString::fromLatin1(value);
        }
    }
    if (!typed)
        return false;
    result.FileName = DecodeName(line.sliced(space + 1));
    item = result;
    return true;
}

// Unix "ls -l" -------------------------------------------------------------------------------

// "drwxr-xr-x", optionally followed by an ACL or context marker ("+", "@", ".").
bool IsUnixPermissions(QByteArrayView text) {
    if (text.size() < 10 || text.size() > 11)
        return false;
    if (QByteArrayView("-dlcbpsD").indexOf(text[0]) < 0)
        return false;
    for (qsizetype i = 1; i < 10; ++i)
        if (QByteArrayView("rwxsStTlL-").indexOf(text[i]) < 0)
            return false;
    return text.size() == 10 || QByteArrayView("+@.").indexOf(text[10]) >= 0;
}

int MonthNumber(QByteArrayView text) {
    static const char* const Months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3)
        return 0;
    const QByteArray lower = text.toByteArray().toLower();
    for (int i = 0; i < 12; ++i)
        if (lower == Months[i])
            return i + 1;
    return 0;
}

// "HH:MM" or "H:MM".
bool ParseClock(QByteArrayView text, QTime& time) {
    const qsizetype colon = text.indexOf(':');
    int hour = 0, minute = 0;
    if (colon < 1 || !ToSmallNumber(text.first(colon), 2, hour) || text.size() - colon - 1 != 2 ||
        !ToSmallNumber(text.sliced(colon + 1), 2, minute))
        return false;
    time = QTime(hour, minute);
    return time.isValid();
}

// The date fields "Mon DD YYYY" or "Mon DD HH:MM". Without a year, the year is the latest
// that does not put the date more than a day after now (servers print the time only for
// recent files; the day allows for time zones).
bool ParseUnixDate(QByteArrayView monthText, QByteArrayView dayText, QByteArrayView yearOrTime,
                   const QDateTime& now, QDateTime& result) {
    const int month = MonthNumber(monthText);
    int day = 0;
    if (month == 0 || !ToSmallNumber(dayText, 2, day) || day < 1 || day > 31)
        return false;
    int year = 0;
    if (yearOrTime.size() == 4 && ToSmallNumber(yearOrTime, 4, year)) {
        const QDate date(year, month, day);
        if (!date.isValid())
            return false;
        result = QDateTime(date, QTime(0, 0));
        return true;
    }
    QTime time;
    if (!ParseClock(yearOrTime, time))
        return false;
    const QDateTime latest = now.addDays(1);
    // Up to eight years back, so that 29 February finds a leap year.
    for (int y = latest.date().year(); y > latest.date().year() - 8; --y) {
        const QDate date(y, month, day);
        if (!date.isValid())
            continue;
        const QDateTime candidate(date, time);
        if (candidate <= latest) {
            result = candidate;
            return true;
        }
    }
    return false;
}

TFtpListItemType UnixKind(char type) {
    switch (type) {
    case '-':
        return litFile;
    case 'd':
        return litDirectory;
    case 'l':
        return litSymbolicLink;
    default:
        return litOther; // c, b, p, s, D: devices, pipes, sockets, doors
    }
}

// The size field just before the date. Devices show "major, minor" (or "major,minor")
// there instead: no size. Returns the index of the first field after the owner/group part,
// or -1 when the fields do not fit.
qsizetype TakeSize(const QList<TField>& fields, qsizetype month, bool device, TFtpListItem& item) {
    const qsizetype last = month - 1;
    if (device) {
        const QByteArrayView minor = fields[last].Text;
        const qsizetype comma = minor.indexOf(',');
        if (comma > 0 && AllDigits(minor.first(comma)) && AllDigits(minor.sliced(comma + 1)))
            return last;
        if (AllDigits(minor) && last >= 3 && fields[last - 1].Text.endsWith(',') &&
            AllDigits(fields[last - 1].Text.chopped(1)))
            return last - 1;
        return -1;
    }
    if (!ToNumber(fields[last].Text, item.Size))
        return -1;
    item.SizeAvail = true;
    return last;
}

bool ParseUnix(QByteArrayView line, TFtpListItem& item, const QDateTime& now) {
    const QList<TField> fields = SplitFields(line);
    if (fields.size() < 6 || !IsUnixPermissions(fields[0].Text))
        return false;
    const char type = fields[0].Text[0];
    const bool device = type == 'c' || type == 'b';
    // The date is found by its month; what stands between the permissions and the size
    // (link count, owner, group) varies between servers and is not used.
    for (qsizetype month = 2; month + 2 < fields.size(); ++month) {
        TFtpListItem result;
        if (!ParseUnixDate(fields[month].Text, fields[month + 1].Text, fields[month + 2].Text, now,
                           result.ModifiedDate))
            continue;
        const qsizetype sizeField = TakeSize(fields, month, device, result);
        if (sizeField < 2)
            continue;
        // One blank separates the date from the name; anything after it, further blanks
        // included, is the name.
        const qsizetype nameStart = fields[month + 2].End + 1;
        if (nameStart >= line.size())
            return false;
        QByteArrayView name = line.sliced(nameStart);
        result.ItemType = UnixKind(type);
        if (type == 'l') {
            const qsizetype arrow = name.indexOf(" -> ");
            if (arrow > 0) {
                result.LinkTarget = DecodeName(name.sliced(arrow + 4));
                result.ItemType = LinkKind(result.LinkTarget);
                name = name.first(arrow);
            }
        }
        result.FileName = DecodeName(name);
        item = result;
        return true;
    }
    return false;
}

// MS-DOS / IIS ---------------------------------------------------------------------------

// "MM-DD-YY" or "MM-DD-YYYY" ("/" also accepted); two-digit years below 70 are 20xx.
bool ParseDosDate(QByteArrayView text, QDate& date) {
    const char separator = text.size() > 2 ? text[2] : 0;
    if (separator != '-' && separator != '/')
        return false;
    const qsizetype second = text.indexOf(separator, 3);
    int month = 0, day = 0, year = 0;
    if (second != 5 || !ToSmallNumber(text.sliced(0, 2), 2, month) ||
        !ToSmallNumber(text.sliced(3, 2), 2, day))
        return false;
    const QByteArrayView yearText = text.sliced(6);
    if ((yearText.size() != 2 && yearText.size() != 4) || !ToSmallNumber(yearText, 4, year))
        return false;
    if (yearText.size() == 2)
        year += year < 70 ? 2000 : 1900;
    date = QDate(year, month, day);
    return date.isValid();
}

// "03:04PM" (12-hour clock) or "15:04" (24-hour clock).
bool ParseDosTime(QByteArrayView text, QTime& time) {
    QByteArrayView clock = text;
    int pmShift = -1; // -1: 24-hour clock
    if (text.size() > 2) {
        const QByteArray suffix = text.last(2).toByteArray().toUpper();
        if (suffix == "AM" || suffix == "PM") {
            pmShift = suffix == "PM" ? 12 : 0;
            clock = text.chopped(2);
        }
    }
    if (!ParseClock(clock, time))
        return false;
    if (pmShift >= 0) {
        if (time.hour() < 1 || time.hour() > 12)
            return false;
        time = QTime(time.hour() % 12 + pmShift, time.minute());
    }
    return true;
}

bool ParseDos(QByteArrayView line, TFtpListItem& item) {
    const QList<TField> fields = SplitFields(line);
    if (fields.size() < 4)
        return false;
    QDate date;
    QTime time;
    if (!ParseDosDate(fields[0].Text, date) || !ParseDosTime(fields[1].Text, time))
        return false;
    TFtpListItem result;
    const QByteArrayView sizeText = fields[2].Text;
    if (sizeText.compare("<DIR>", Qt::CaseInsensitive) == 0) {
        result.ItemType = litDirectory;
    } else {
        // Some servers group the digits ("1,234").
        QByteArray digits = sizeText.toByteArray();
        digits.replace(',', QByteArray());
        if (!ToNumber(digits, result.Size))
            return false;
        result.SizeAvail = true;
        result.ItemType = litFile;
    }
    result.ModifiedDate = QDateTime(date, time);
    // The columns are padded, so the name starts at its first non-blank character.
    result.FileName = DecodeName(line.sliced(fields[3].Begin));
    item = result;
    return true;
}

bool IsSelfOrParentName(const QString& name) {
    return name == QLatin1String(".") || name == QLatin1String("..");
}

} // namespace

bool TFtpListParser::ParseMlsdLine(const QByteArray& line, TFtpListItem& item) {
    bool selfOrParent = false;
    return ParseMlsd(line, item, selfOrParent);
}

QString TFtpListParser::MlsdDirectoryIdentity(const QByteArray& data) {
    for (qsizetype start = 0; start < data.size();) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        const QByteArrayView line = QByteArrayView(data).sliced(start, end - start);
        start = end + 1;
        TFtpListItem item;
        bool selfOrParent = false;
        if (ParseMlsd(line, item, selfOrParent) && IsCurrentDirFacts(line))
            return item.Unique;
    }
    return QString();
}

bool TFtpListParser::ParseListLine(const QByteArray& line, TFtpListItem& item) {
    return ParseListLine(line, item, QDateTime::currentDateTime());
}

bool TFtpListParser::ParseListLine(const QByteArray& line, TFtpListItem& item, const QDateTime& now) {
    const QByteArrayView text = StripLineEnd(line);
    if (text.isEmpty())
        return false;
    return ParseUnix(text, item, now) || ParseDos(text, item);
}

TFtpListItems TFtpListParser::ParseListing(const QByteArray& data, bool mlsd) {
    TFtpListItems items;
    const QDateTime now = QDateTime::currentDateTime();
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        const QByteArray line = data.sliced(start, end - start);
        start = end + 1;
        TFtpListItem item;
        if (mlsd) {
            bool selfOrParent = false;
            if (ParseMlsd(line, item, selfOrParent) && !selfOrParent && !IsSelfOrParentName(item.FileName))
                items.append(item);
        } else if (ParseListLine(line, item, now) && !IsSelfOrParentName(item.FileName)) {
            items.append(item);
        }
    }
    return items;
}
