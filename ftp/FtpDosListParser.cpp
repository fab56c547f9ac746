#include "ftp/FtpDosListParser.h"

#include "ftp/FtpListText.h"

using namespace FtpListText;

namespace {

// "MM-DD-YY", "MM-DD-YYYY", "YYYY-MM-DD" (each also with "/"), "DD.MM.YYYY" or "DD.MM.YY".
bool ParseDosDate(QByteArrayView text, QDate& date, char& separator) {
    int first = 0, second = 0, third = 0;
    if (text.size() == 10 && (text[4] == '-' || text[4] == '/') && text[7] == text[4]) {
        separator = text[4];
        if (!ToSmallNumber(text.first(4), 4, first) || !ToSmallNumber(text.sliced(5, 2), 2, second) ||
            !ToSmallNumber(text.sliced(8, 2), 2, third))
            return false;
        date = QDate(first, second, third);
        return date.isValid();
    }
    separator = text.size() > 2 ? text[2] : 0;
    if ((separator != '-' && separator != '/' && separator != '.') || text.size() < 8 ||
        text[5] != separator || !ToSmallNumber(text.sliced(0, 2), 2, first) ||
        !ToSmallNumber(text.sliced(3, 2), 2, second))
        return false;
    const QByteArrayView yearText = text.sliced(6);
    if ((yearText.size() != 2 && yearText.size() != 4) || !ToSmallNumber(yearText, 4, third))
        return false;
    const int year = FullYear(third, yearText.size());
    // Dotted dates are European: the day comes first.
    date = separator == '.' ? QDate(year, second, first) : QDate(year, first, second);
    return date.isValid();
}

// How many hours a 12-hour clock's suffix adds: "AM" or "A" 0, "PM" or "P" 12 (any letter
// case); -1 for no suffix.
int HalfDayShift(QByteArrayView suffix) {
    const QByteArray upper = suffix.toByteArray().toUpper();
    if (upper == "AM" || upper == "A")
        return 0;
    if (upper == "PM" || upper == "P")
        return 12;
    return -1;
}

// "03:04PM", "03:04p" (12-hour clock) or "15:04" (24-hour clock); the half of the day may
// also stand in its own field ("03:04 PM", as newer Windows versions print it): halfDay.
bool ParseDosTime(QByteArrayView text, QByteArrayView halfDay, QTime& time) {
    QByteArrayView clock = text;
    int pmShift = halfDay.isEmpty() ? -1 : HalfDayShift(halfDay); // -1: 24-hour clock
    if (!halfDay.isEmpty() && pmShift < 0)
        return false;
    for (const qsizetype letters : {2, 1}) {
        if (pmShift >= 0 || text.size() <= letters)
            break;
        pmShift = HalfDayShift(text.last(letters));
        if (pmShift >= 0)
            clock = text.chopped(letters);
    }
    bool nextDay = false;
    if (clock.size() > 5 || !ParseClock(clock, time, nextDay) || nextDay)
        return false;
    if (pmShift >= 0) {
        if (time.hour() < 1 || time.hour() > 12)
            return false;
        time = QTime(time.hour() % 12 + pmShift, time.minute());
    }
    return true;
}

bool ParseDos(QByteArrayView line, const TFields& fields, TFtpListItem& item) {
    QDate date;
    QTime time;
    char separator = 0;
    // "AM"/"PM" in a field of its own moves the size and the name one field on.
    const qsizetype size = HalfDayShift(fields[2].Text) >= 0 ? 3 : 2;
    if (size + 1 >= fields.size() || !ParseDosDate(fields[0].Text, date, separator) ||
        !ParseDosTime(fields[1].Text, size == 3 ? fields[2].Text : QByteArrayView(), time))
        return false;
    TFtpListItem result;
    const QByteArrayView sizeText = fields[size].Text;
    if (sizeText.compare("<DIR>", Qt::CaseInsensitive) == 0) {
        result.ItemType = litDirectory;
    } else {
        // Digits grouped the way the server's locale writes them.
        const char grouping = separator == '.' && sizeText.contains('.') ? '.' : ',';
        if (!ToGroupedNumber(sizeText, grouping, result.Size))
            return false;
        result.SizeAvail = true;
        result.ItemType = litFile;
    }
    result.ModifiedDate = LocalDateTime(date, time);
    // The columns are padded, so the name starts at its first non-blank character.
    result.FileName = DecodeName(line.sliced(fields[size + 1].Begin));
    item = result;
    return true;
}

bool IsOs2Attributes(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 4)
        return false;
    for (const char c : text)
        if (QByteArrayView("AHRS").indexOf(c) < 0)
            return false;
    return true;
}

// "MM-DD-YY", or "MM-DD-YYY" with the year counted from 1900 ("05-17-101" is 2001).
bool ParseOs2Date(QByteArrayView text, QDate& date) {
    int month = 0, day = 0, year = 0;
    const QByteArrayView yearText = text.size() > 6 ? text.sliced(6) : QByteArrayView();
    if ((text.size() != 8 && text.size() != 9) || text[2] != '-' || text[5] != '-' ||
        !ToSmallNumber(text.first(2), 2, month) || !ToSmallNumber(text.sliced(3, 2), 2, day) ||
        !ToSmallNumber(yearText, 3, year))
        return false;
    date = QDate(yearText.size() == 3 ? 1900 + year : FullYear(year, 2), month, day);
    return date.isValid();
}

bool ParseOs2(QByteArrayView line, const TFields& fields, TFtpListItem& item) {
    TFtpListItem result;
    if (!ToNumber(fields[0].Text, result.Size))
        return false;
    qsizetype at = 1;
    if (at < fields.size() && IsOs2Attributes(fields[at].Text))
        ++at;
    const bool folder = at < fields.size() && fields[at].Text == "DIR";
    if (folder)
        ++at;
    QDate date;
    QTime time;
    bool nextDay = false;
    if (at + 2 >= fields.size() || !ParseOs2Date(fields[at].Text, date) ||
        !ParseClock(fields[at + 1].Text, time, nextDay) || nextDay)
        return false;
    result.ItemType = folder ? litDirectory : litFile;
    result.SizeAvail = !folder;
    if (folder)
        result.Size = 0;
    result.ModifiedDate = LocalDateTime(date, time);
    result.FileName = DecodeName(line.sliced(fields[at + 2].Begin));
    item = result;
    return true;
}

// "206876  Apr 04, 2000 21:06 notes.txt", "Apr 04, 2000 21:06 Reports/": the size (missing
// for folders on some servers), an English date with a comma after the day, the clock, the
// name; a folder's name ends in "/".
bool ParseMonthNameDate(QByteArrayView line, const TFields& fields, TFtpListItem& item) {
    TFtpListItem result;
    qsizetype at = 0;
    if (ToNumber(fields[0].Text, result.Size)) {
        result.SizeAvail = true;
        ++at;
    }
    QByteArrayView dayText = at + 4 < fields.size() ? fields[at + 1].Text : QByteArrayView();
    int month = 0, day = 0, year = 0;
    QTime time;
    bool nextDay = false;
    if (!dayText.endsWith(',') || (month = MonthFromName(fields[at].Text)) == 0 ||
        !ToSmallNumber(dayText.chopped(1), 2, day) || fields[at + 2].Text.size() != 4 ||
        !ToSmallNumber(fields[at + 2].Text, 4, year) || !ParseClock(fields[at + 3].Text, time, nextDay))
        return false;
    const QDate date(year, month, day);
    QByteArrayView name = line.sliced(fields[at + 4].Begin);
    if (!date.isValid() || name == "/")
        return false;
    if (name.endsWith('/')) {
        name.chop(1);
        result.ItemType = litDirectory;
        result.Size = 0;
        result.SizeAvail = false;
    } else if (!result.SizeAvail) {
        return false;
    }
    result.ModifiedDate = LocalDateTime(date, time, nextDay);
    result.FileName = DecodeName(name);
    item = result;
    return true;
}

} // namespace

bool TFtpDosListParser::Parse(const TLine& line, TFtpListItem& item) {
    const TFields& fields = line.Fields;
    if (fields.size() < 4)
        return false;
    return ParseDos(line.Text, fields, item) || ParseOs2(line.Text, fields, item) ||
           ParseMonthNameDate(line.Text, fields, item);
}
