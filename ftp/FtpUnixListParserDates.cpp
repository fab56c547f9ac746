// The date part of "ls -l" lines (TFtpUnixListParser::MatchDates): every form the header
// lists, read from one place in the fields, whole fields only.
#include <QByteArrayList>

#include "ftp/FtpListText.h"
#include "ftp/FtpUnixListParser.h"

using namespace FtpListText;

namespace {

using TMatches = TFtpUnixListParser::TDateMatches;

bool IsAt(const TFields& fields, qsizetype index) {
    return index >= 0 && index < fields.size();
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

bool ToMonthNumber(QByteArrayView text, int& month) {
    return ToSmallNumber(text, 2, month) && month >= 1 && month <= 12;
}

// "14:05:33" and longer: BSD "ls -lT" prints seconds, and then a year follows the clock.
bool HasSeconds(QByteArrayView clock) {
    return clock.count(':') >= 2;
}

// The date alone, and the date with the clock at fields[clock] (the longer one first).
void AddDateAndClock(const TFields& fields, qsizetype clock, qsizetype used, const QDate& date,
                     TMatches& matches) {
    if (!date.isValid())
        return;
    QTime time;
    bool nextDay = false;
    if (IsAt(fields, clock) && ParseClock(fields[clock].Text, time, nextDay))
        matches.append({used + 1, LocalDateTime(date, time, nextDay)});
    matches.append({used, LocalDateTime(date, QTime(0, 0))});
}

// After the month and the day: "YYYY", "YYYY HH:MM", "HH:MM", or "HH:MM:SS YYYY" (the longer
// first).
void AddYearOrTime(const TFields& fields, qsizetype at, int month, int day, const QDateTime& now,
                   qsizetype before, TMatches& matches) {
    if (!IsAt(fields, at))
        return;
    int year = 0;
    if (ToYear(fields[at].Text, year)) {
        AddDateAndClock(fields, at + 1, before + 1, QDate(year, month, day), matches);
        return;
    }
    QTime time;
    bool nextDay = false;
    if (!ParseClock(fields[at].Text, time, nextDay))
        return;
    if (HasSeconds(fields[at].Text) && IsAt(fields, at + 1) && ToYear(fields[at + 1].Text, year)) {
        const QDate date(year, month, day);
        if (date.isValid())
            matches.append({before + 2, LocalDateTime(date, time, nextDay)});
    }
    const QDateTime recent = DateInRecentYear(month, day, time, nextDay, now);
    if (recent.isValid())
        matches.append({before + 1, recent});
}

// "Mar  9 14:05", "Mar  9  2023", "Mar  9 14:05:33 2023", "Mar 09, 2023 14:05".
void MatchMonthFirst(const TFields& fields, qsizetype at, const QDateTime& now, TMatches& matches) {
    if (!IsAt(fields, at + 2))
        return;
    const int month = MonthFromName(fields[at].Text);
    int day = 0;
    if (month == 0)
        return;
    const QByteArrayView dayText = fields[at + 1].Text;
    if (dayText.endsWith(',')) {
        int year = 0;
        if (ToDay(dayText, ',', day) && ToYear(fields[at + 2].Text, year))
            AddDateAndClock(fields, at + 3, 3, QDate(year, month, day), matches);
        return;
    }
    if (ToDay(dayText, 0, day))
        AddYearOrTime(fields, at + 2, month, day, now, 2, matches);
}

// "9 Mar 14:05", "9. Mär 2023", "9 mars 14:05:33 2023", and German with a comma after the
// month: "17. Mai, 09:30", "3. Feb., 09:30".
void MatchDayFirst(const TFields& fields, qsizetype at, const QDateTime& now, TMatches& matches) {
    if (!IsAt(fields, at + 2))
        return;
    int day = 0;
    if (!ToDay(fields[at].Text, '.', day))
        return;
    QByteArrayView monthText = fields[at + 1].Text;
    if (monthText.endsWith(','))
        monthText.chop(1);
    const int month = MonthFromName(monthText);
    if (month != 0)
        AddYearOrTime(fields, at + 2, month, day, now, 2, matches);
}

// The month as a number, as servers print it in locales whose month names they cannot
// write: "3  9 14:05", "3  9  2023".
void MatchNumericMonth(const TFields& fields, qsizetype at, const QDateTime& now, TMatches& matches) {
    int month = 0, day = 0;
    if (IsAt(fields, at + 2) && ToMonthNumber(fields[at].Text, month) && ToDay(fields[at + 1].Text, 0, day))
        AddYearOrTime(fields, at + 2, month, day, now, 2, matches);
}

// "+0100" after a full ISO time.
bool ToZoneOffset(QByteArrayView text, int& seconds) {
    int hours = 0, minutes = 0;
    if (text.size() != 5 || (text[0] != '+' && text[0] != '-') ||
        !ToSmallNumber(text.sliced(1, 2), 2, hours) || !ToSmallNumber(text.sliced(3, 2), 2, minutes) ||
        hours > 14 || minutes > 59)
        return false;
    seconds = (hours * 3600 + minutes * 60) * (text[0] == '-' ? -1 : 1);
    return true;
}

// The three parts of a date in one field and their separator ("-", "/" or "."), used the
// same way twice.
bool SplitDateField(QByteArrayView text, QByteArrayView parts[3], char& separator) {
    qsizetype first = -1;
    for (qsizetype i = 0; i < text.size() && first < 0; ++i)
        if (text[i] == '-' || text[i] == '/' || text[i] == '.')
            first = i;
    if (first < 1)
        return false;
    separator = text[first];
    const qsizetype second = text.indexOf(separator, first + 1);
    if (second < 0 || second == first + 1 || second + 1 >= text.size() ||
        text.indexOf(separator, second + 1) >= 0)
        return false;
    parts[0] = text.first(first);
    parts[1] = text.sliced(first + 1, second - first - 1);
    parts[2] = text.sliced(second + 1);
    return true;
}

// Day and month from two numbers that may stand either way round: a number above 12 can
// only be the day; dotted dates are European (day first). Otherwise the order is unknown:
// true with month 0.
bool OrderDayAndMonth(int first, int second, char separator, int& day, int& month) {
    if (first > 31 || second > 31 || (first > 12 && second > 12))
        return false;
    if (first > 12 || separator == '.' || first == second) {
        day = first;
        month = second;
    } else if (second > 12) {
        day = second;
        month = first;
    } else {
        day = 1;
        month = 0;
    }
    return true;
}

// A whole date in one field: "2001-05-17", "2001/05/17", "2001.05.17", "17-05-2001",
// "17.05.2001", "05/17/2001", "17-may-01", "17-May-2001". False when the field is no date;
// true with an invalid date when its day and month order is unknown.
bool ParseDateField(QByteArrayView text, QDate& date, bool& zoneAllowed) {
    QByteArrayView parts[3];
    char separator = 0;
    zoneAllowed = false;
    if (text.size() < 8 || text.size() > 11 || !SplitDateField(text, parts, separator))
        return false;
    int year = 0, month = 0, day = 0, first = 0, second = 0;
    if (ToYear(parts[0], year)) {
        zoneAllowed = separator == '-';
        if (!ToSmallNumber(parts[1], 2, month) || !ToDay(parts[2], 0, day))
            return false;
        date = QDate(year, month, day);
        return date.isValid();
    }
    if (!ToDay(parts[0], 0, first))
        return false;
    const int monthByName = separator == '-' ? MonthFromName(parts[1]) : 0;
    if (monthByName != 0) {
        // "17-may-01": a two-digit year, or four digits.
        if (parts[2].size() == 2 && ToSmallNumber(parts[2], 2, year))
            year = FullYear(year, 2);
        else if (!ToYear(parts[2], year))
            return false;
        date = QDate(year, monthByName, first);
        return date.isValid();
    }
    if (!ToYear(parts[2], year) || !ToSmallNumber(parts[1], 2, second) || second < 1 ||
        !OrderDayAndMonth(first, second, separator, day, month))
        return false;
    date = month == 0 ? QDate() : QDate(year, month, day);
    return month == 0 || date.isValid();
}

// A date in one field ("2024-03-09", "17.05.2001", "17-may-01") with an optional clock and,
// after an ISO clock, an optional zone offset ("+0100"); also the month and day alone with a
// clock or a year ("03-09 14:05", "11-03  1999", recent files in the ISO style of GNU ls).
void MatchFieldDate(const TFields& fields, qsizetype at, const QDateTime& now, TMatches& matches) {
    const QByteArrayView text = fields[at].Text;
    int month = 0, day = 0;
    if (text.size() == 5 && text[2] == '-' && ToMonthNumber(text.first(2), month) &&
        ToDay(text.sliced(3), 0, day)) {
        AddYearOrTime(fields, at + 1, month, day, now, 1, matches);
        return;
    }
    QDate date;
    bool zoneAllowed = false;
    if (!ParseDateField(text, date, zoneAllowed))
        return;
    QTime time;
    bool nextDay = false;
    if (IsAt(fields, at + 1) && ParseClock(fields[at + 1].Text, time, nextDay)) {
        int offset = 0;
        if (zoneAllowed && IsAt(fields, at + 2) && ToZoneOffset(fields[at + 2].Text, offset)) {
            const QDate zoned = nextDay ? date.addDays(1) : date;
            matches.append({3, QDateTime(zoned, time, Qt::OffsetFromUTC, offset)});
        }
        matches.append({2, date.isValid() ? LocalDateTime(date, time, nextDay) : QDateTime()});
    }
    matches.append({1, date.isValid() ? LocalDateTime(date, QTime(0, 0)) : QDateTime()});
}

// The CJK marks of year, month and day in UTF-8 and in the legacy encodings that servers
// with such locales send: Shift-JIS, EUC-JP, GBK, EUC-KR (hanja and hangul) and Big5. No mark
// of one kind is the bytes of a mark of another kind in any of them.
const QByteArrayList YearMarks = {"\xe5\xb9\xb4", "\xeb\x85\x84", "\x94N",    "\xc7\xaf",
                                  "\xc4\xea",     "\xd2\xb4",     "\xb3\xe2", "\xa6~"};
const QByteArrayList MonthMarks = {"\xe6\x9c\x88", "\xec\x9b\x94", "\x8c\x8e", "\xb7\xee",
                                   "\xd4\xc2",     "\xea\xc5",     "\xbf\xf9", "\xa4\xeb"};
const QByteArrayList DayMarks = {"\xe6\x97\xa5", "\xec\x9d\xbc", "\x93\xfa", "\xc6\xfc",
                                 "\xc8\xd5",     "\xec\xed",     "\xc0\xcf", "\xa4\xe9"};

// Digits followed by one of the marks, taken off the front of text.
bool TakeMarkedNumber(QByteArrayView& text, const QByteArrayList& marks, int maxDigits, int& value) {
    qsizetype digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || !ToSmallNumber(text.first(digits), maxDigits, value))
        return false;
    const QByteArrayView rest = text.sliced(digits);
    for (const QByteArray& mark : marks) {
        if (rest.startsWith(mark)) {
            text = rest.sliced(mark.size());
            return true;
        }
    }
    return false;
}

// A whole field that is a marked number: "3月".
bool ToMarkedNumber(QByteArrayView text, const QByteArrayList& marks, int maxDigits, int& value) {
    return TakeMarkedNumber(text, marks, maxDigits, value) && text.isEmpty();
}

// "2023年3月9日" in one field, or split as "2023年 3月 9日".
bool ToCjkFullDate(const TFields& fields, qsizetype at, QDate& date, qsizetype& used) {
    int year = 0, month = 0, day = 0;
    QByteArrayView text = fields[at].Text;
    if (ToMarkedNumber(text, YearMarks, 4, year) && IsAt(fields, at + 2) &&
        ToMarkedNumber(fields[at + 1].Text, MonthMarks, 2, month) &&
        ToMarkedNumber(fields[at + 2].Text, DayMarks, 2, day)) {
        used = 3;
    } else if (TakeMarkedNumber(text, YearMarks, 4, year) && TakeMarkedNumber(text, MonthMarks, 2, month) &&
               TakeMarkedNumber(text, DayMarks, 2, day) && text.isEmpty()) {
        used = 1;
    } else {
        return false;
    }
    date = QDate(year, month, day);
    return date.isValid();
}

// "3月  9日 14:05", "3月 9 2023", "3월  9일 14:05", "2023年3月9日 [14:05]".
void MatchCjk(const TFields& fields, qsizetype at, const QDateTime& now, TMatches& matches) {
    QDate date;
    qsizetype used = 0;
    if (ToCjkFullDate(fields, at, date, used)) {
        AddDateAndClock(fields, at + used, used, date, matches);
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

} // namespace

TFtpUnixListParser::TDateMatches TFtpUnixListParser::MatchDates(const TFields& fields, qsizetype at,
                                                                const QDateTime& now) {
    TDateMatches matches;
    MatchFieldDate(fields, at, now, matches);
    MatchCjk(fields, at, now, matches);
    MatchMonthFirst(fields, at, now, matches);
    MatchDayFirst(fields, at, now, matches);
    MatchNumericMonth(fields, at, now, matches);
    return matches;
}
