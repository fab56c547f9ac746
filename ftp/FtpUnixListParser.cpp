#include "ftp/FtpUnixListParser.h"

#include "ftp/FtpListText.h"

using namespace FtpListText;

namespace {

// One way to read the date fields at some place: how many fields it takes and the date.
struct TDateMatch {
    qsizetype Fields = 0;
    QDateTime Date;
};
using TDateMatches = QList<TDateMatch>;

// "drwxr-xr-x", optionally followed by an ACL or context marker ("+", "@", ".") and by a
// link count that the server glued to it ("-rw-r--r--1").
bool IsUnixMode(QByteArrayView text) {
    if (text.size() < 10)
        return false;
    if (QByteArrayView("-dlcbpsD").indexOf(text[0]) < 0)
        return false;
    for (qsizetype i = 1; i < 10; ++i)
        if (QByteArrayView("rwxsStTlL-").indexOf(text[i]) < 0)
            return false;
    QByteArrayView rest = text.sliced(10);
    if (!rest.isEmpty() && QByteArrayView("+@.").indexOf(rest[0]) >= 0)
        rest = rest.sliced(1);
    return rest.isEmpty() || AllDigits(rest);
}

// NetWare's rights in brackets: "[RWCEAFMS]", "[R----F--]".
bool IsNetWareRights(QByteArrayView text) {
    if (text.size() < 3 || text.front() != '[' || text.back() != ']')
        return false;
    for (const char c : text.sliced(1, text.size() - 2))
        if (!(c >= 'A' && c <= 'Z') && c != '-')
            return false;
    return true;
}

bool ToYear(QByteArrayView text, int& year) {
    return text.size() == 4 && ToSmallNumber(text, 4, year) && year >= 1000;
}

// A day of the month, with a trailing mark ("9." in German, "09," in "Mar 09, 2023") when
// the grammar has one.
bool ToDay(QByteArrayView text, char mark, int& day) {
    if (mark != 0 && text.endsWith(mark))
        text.chop(1);
    return ToSmallNumber(text, 2, day) && day >= 1 && day <= 31;
}

bool IsAt(const TFields& fields, qsizetype index) {
    return index >= 0 && index < fields.size();
}

// After the month and the day: "YYYY", "HH:MM" or "HH:MM YYYY" (the last one first).
void AddYearOrTime(const TFields& fields, qsizetype at, int month, int day, const QDateTime& now,
                   qsizetype before, TDateMatches& matches) {
    if (!IsAt(fields, at))
        return;
    int year = 0;
    if (ToYear(fields[at].Text, year)) {
        const QDate date(year, month, day);
        if (date.isValid())
            matches.append({before + 1, LocalDateTime(date, QTime(0, 0))});
        return;
    }
    QTime time;
    bool nextDay = false;
    if (!ParseClock(fields[at].Text, time, nextDay))
        return;
    if (IsAt(fields, at + 1) && ToYear(fields[at + 1].Text, year)) {
        const QDate date(year, month, day);
        if (date.isValid())
            matches.append({before + 2, LocalDateTime(date, time, nextDay)});
    }
    const QDateTime recent = DateInRecentYear(month, day, time, nextDay, now);
    if (recent.isValid())
        matches.append({before + 1, recent});
}

// "Mar  9 14:05", "Mar  9  2023", "Mar  9 14:05 2023", "Mar 09, 2023 14:05".
void MatchMonthFirst(const TFields& fields, qsizetype at, const QDateTime& now, TDateMatches& matches) {
    if (!IsAt(fields, at + 2))
        return;
    const int month = MonthFromName(fields[at].Text);
    int day = 0;
    if (month == 0)
        return;
    const QByteArrayView dayText = fields[at + 1].Text;
    if (dayText.endsWith(',')) {
        int year = 0;
        if (!ToDay(dayText, ',', day) || !ToYear(fields[at + 2].Text, year))
            return;
        const QDate date(year, month, day);
        if (!date.isValid())
            return;
        QTime time;
        bool nextDay = false;
        if (IsAt(fields, at + 3) && ParseClock(fields[at + 3].Text, time, nextDay))
            matches.append({4, LocalDateTime(date, time, nextDay)});
        matches.append({3, LocalDateTime(date, QTime(0, 0))});
        return;
    }
    if (ToDay(dayText, 0, day))
        AddYearOrTime(fields, at + 2, month, day, now, 2, matches);
}

// "9 Mar 14:05", "9. Mär 2023", "9 mars 14:05 2023".
void MatchDayFirst(const TFields& fields, qsizetype at, const QDateTime& now, TDateMatches& matches) {
    if (!IsAt(fields, at + 2))
        return;
    int day = 0;
    if (!ToDay(fields[at].Text, '.', day))
        return;
    const int month = MonthFromName(fields[at + 1].Text);
    if (month != 0)
        AddYearOrTime(fields, at + 2, month, day, now, 2, matches);
}

// "2024-03-09" with an optional clock and, after a clock, an optional zone offset
// ("+0100"); also "03-09 14:05" (recent files in the ISO style of GNU ls).
bool ToZoneOffset(QByteArrayView text, int& seconds) {
    int hours = 0, minutes = 0;
    if (text.size() != 5 || (text[0] != '+' && text[0] != '-') ||
        !ToSmallNumber(text.sliced(1, 2), 2, hours) || !ToSmallNumber(text.sliced(3, 2), 2, minutes) ||
        hours > 14 || minutes > 59)
        return false;
    seconds = (hours * 3600 + minutes * 60) * (text[0] == '-' ? -1 : 1);
    return true;
}

void MatchIso(const TFields& fields, qsizetype at, const QDateTime& now, TDateMatches& matches) {
    const QByteArrayView text = fields[at].Text;
    QTime time;
    bool nextDay = false;
    int year = 0, month = 0, day = 0;
    if (text.size() == 5 && text[2] == '-' && ToSmallNumber(text.first(2), 2, month) &&
        ToSmallNumber(text.sliced(3), 2, day) && IsAt(fields, at + 1) &&
        ParseClock(fields[at + 1].Text, time, nextDay)) {
        const QDateTime recent = DateInRecentYear(month, day, time, nextDay, now);
        if (recent.isValid())
            matches.append({2, recent});
        return;
    }
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !ToSmallNumber(text.first(4), 4, year) ||
        !ToSmallNumber(text.sliced(5, 2), 2, month) || !ToSmallNumber(text.sliced(8, 2), 2, day))
        return;
    const QDate date(year, month, day);
    if (!date.isValid())
        return;
    if (IsAt(fields, at + 1) && ParseClock(fields[at + 1].Text, time, nextDay)) {
        int offset = 0;
        if (IsAt(fields, at + 2) && ToZoneOffset(fields[at + 2].Text, offset)) {
            const QDate zoned = nextDay ? date.addDays(1) : date;
            matches.append({3, QDateTime(zoned, time, Qt::OffsetFromUTC, offset)});
        }
        matches.append({2, LocalDateTime(date, time, nextDay)});
    }
    matches.append({1, LocalDateTime(date, QTime(0, 0))});
}

// A number followed by one of the given suffixes (UTF-8), e.g. "3月".
bool ToMarkedNumber(QByteArrayView text, std::initializer_list<const char*> suffixes, int maxDigits,
                    int& value) {
    for (const char* suffix : suffixes) {
        const QByteArrayView mark(suffix);
        if (text.endsWith(mark))
            return ToSmallNumber(text.chopped(mark.size()), maxDigits, value);
    }
    return false;
}

constexpr auto YearMarks = {"\xe5\xb9\xb4", "\xeb\x85\x84"};  // 年, 년
constexpr auto MonthMarks = {"\xe6\x9c\x88", "\xec\x9b\x94"}; // 月, 월
constexpr auto DayMarks = {"\xe6\x97\xa5", "\xec\x9d\xbc"};   // 日, 일

// "2023年3月9日" in one field, or split as "2023年 3月 9日"; the marks cut the text.
bool ToCjkFullDate(const TFields& fields, qsizetype at, QDate& date, qsizetype& used) {
    int year = 0, month = 0, day = 0;
    if (ToMarkedNumber(fields[at].Text, YearMarks, 4, year) && IsAt(fields, at + 2) &&
        ToMarkedNumber(fields[at + 1].Text, MonthMarks, 2, month) &&
        ToMarkedNumber(fields[at + 2].Text, DayMarks, 2, day)) {
        used = 3;
    } else {
        // Every mark is three bytes in UTF-8.
        const QByteArrayView text = fields[at].Text;
        qsizetype yearMark = -1, monthMark = -1;
        for (const char* mark : YearMarks)
            yearMark = qMax(yearMark, text.indexOf(QByteArrayView(mark)));
        for (const char* mark : MonthMarks)
            monthMark = qMax(monthMark, text.indexOf(QByteArrayView(mark)));
        if (yearMark <= 0 || monthMark <= yearMark + 3 || !ToSmallNumber(text.first(yearMark), 4, year) ||
            !ToSmallNumber(text.sliced(yearMark + 3, monthMark - yearMark - 3), 2, month) ||
            !ToMarkedNumber(text.sliced(monthMark + 3), DayMarks, 2, day))
            return false;
        used = 1;
    }
    date = QDate(year, month, day);
    return date.isValid();
}

// "3月  9日 14:05", "3月 9 2023", "3월  9일 14:05", "2023年3月9日 [14:05]".
void MatchCjk(const TFields& fields, qsizetype at, const QDateTime& now, TDateMatches& matches) {
    QDate date;
    qsizetype used = 0;
    if (ToCjkFullDate(fields, at, date, used)) {
        QTime time;
        bool nextDay = false;
        if (IsAt(fields, at + used) && ParseClock(fields[at + used].Text, time, nextDay))
            matches.append({used + 1, LocalDateTime(date, time, nextDay)});
        matches.append({used, LocalDateTime(date, QTime(0, 0))});
        return;
    }
    int month = 0, day = 0;
    if (!IsAt(fields, at + 2) || !ToMarkedNumber(fields[at].Text, MonthMarks, 2, month) || month < 1 ||
        month > 12)
        return;
    const QByteArrayView dayText = fields[at + 1].Text;
    if (!ToMarkedNumber(dayText, DayMarks, 2, day) && !ToSmallNumber(dayText, 2, day))
        return;
    if (day < 1 || day > 31)
        return;
    int year = 0;
    if (ToMarkedNumber(fields[at + 2].Text, YearMarks, 4, year)) {
        if (QDate(year, month, day).isValid())
            matches.append({3, LocalDateTime(QDate(year, month, day), QTime(0, 0))});
        return;
    }
    AddYearOrTime(fields, at + 2, month, day, now, 2, matches);
}

// Every reading of the fields at this place as a date, the preferred (longer) ones first.
TDateMatches MatchDates(const TFields& fields, qsizetype at, const QDateTime& now) {
    TDateMatches matches;
    MatchIso(fields, at, now, matches);
    MatchCjk(fields, at, now, matches);
    MatchMonthFirst(fields, at, now, matches);
    MatchDayFirst(fields, at, now, matches);
    return matches;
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
// there instead: no size. Returns the index of the size's first field, or -1.
qsizetype TakeSize(const TFields& fields, qsizetype date, bool device, TFtpListItem& item) {
    const qsizetype last = date - 1;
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

// The size, date and name part, found by its date: what stands between the mode and the
// size (link count, owner, group) varies between servers and is not used. firstSize is the
// earliest field that may hold the size.
bool ParseTail(QByteArrayView line, const TFields& fields, qsizetype firstSize, char type, TFtpListItem& item,
               const QDateTime& now) {
    const bool device = type == 'c' || type == 'b';
    for (qsizetype date = firstSize + 1; date + 1 < fields.size(); ++date) {
        for (const TDateMatch& match : MatchDates(fields, date, now)) {
            TFtpListItem result;
            if (TakeSize(fields, date, device, result) < firstSize)
                continue;
            // One blank separates the date from the name; anything after it, further blanks
            // included, is the name.
            const qsizetype nameStart = fields[date + match.Fields - 1].End + 1;
            if (nameStart >= line.size())
                continue;
            QByteArrayView name = line.sliced(nameStart);
            result.ModifiedDate = match.Date;
            result.ItemType = UnixKind(type);
            if (type == 'l') {
                const qsizetype arrow = name.indexOf(" -> ");
                if (arrow > 0) {
                    result.LinkTarget = DecodeName(name.sliced(arrow + 4));
                    result.ItemType = LinkKindOf(result.LinkTarget);
                    name = name.first(arrow);
                }
            }
            result.FileName = DecodeName(name);
            item = result;
            return true;
        }
    }
    return false;
}

} // namespace

bool TFtpUnixListParser::Parse(const TLine& line, TFtpListItem& item, const QDateTime& now) {
    const TFields& fields = line.Fields;
    if (fields.size() < 5)
        return false;
    if (IsUnixMode(fields[0].Text))
        return ParseTail(line.Text, fields, 2, fields[0].Text[0], item, now);
    // NetWare: "d [RWCEAFMS] owner size date name"; "-" for files.
    const QByteArrayView kind = fields[0].Text;
    if ((kind == "d" || kind == "-") && IsNetWareRights(fields[1].Text))
        return ParseTail(line.Text, fields, 3, kind[0], item, now);
    return false;
}
