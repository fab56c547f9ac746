#include "ftp/FtpNameFirstListParser.h"

#include "ftp/FtpListText.h"

using namespace FtpListText;

namespace {

// The three numbers of "06/03/04" (also with "-" or "."), each of one or two digits, the
// last also of four.
bool SplitNumericDate(QByteArrayView text, int numbers[3], qsizetype& lastDigits) {
    qsizetype first = 0;
    while (first < text.size() && QByteArrayView("/-.").indexOf(text[first]) < 0)
        ++first;
    if (first < 1 || first >= text.size())
        return false;
    const char separator = text[first];
    const qsizetype second = text.indexOf(separator, first + 1);
    if (second < 0 || text.indexOf(separator, second + 1) >= 0)
        return false;
    const QByteArrayView last = text.sliced(second + 1);
    lastDigits = last.size();
    return ToSmallNumber(text.first(first), 2, numbers[0]) &&
           ToSmallNumber(text.sliced(first + 1, second - first - 1), 2, numbers[1]) &&
           (last.size() == 4 || last.size() <= 2) && ToSmallNumber(last, 4, numbers[2]);
}

// The one date among the readings month-day-year, day-month-year and year-month-day that
// falls on the weekday; invalid when none or more than one does.
QDate DateOnWeekday(QByteArrayView text, int weekday) {
    int n[3] = {0, 0, 0};
    qsizetype lastDigits = 0;
    if (!SplitNumericDate(text, n, lastDigits))
        return {};
    QList<QDate> readings;
    const int lastYear = FullYear(n[2], lastDigits);
    readings << QDate(lastYear, n[0], n[1]) << QDate(lastYear, n[1], n[0]);
    if (lastDigits == 2)
        readings << QDate(FullYear(n[0], 2), n[1], n[2]);
    QDate found;
    for (const QDate& date : readings) {
        if (!date.isValid() || date.dayOfWeek() != weekday || date == found)
            continue;
        if (found.isValid())
            return {};
        found = date;
    }
    return found;
}

} // namespace

bool TFtpNameFirstListParser::Parse(const TLine& line, TFtpListItem& item) {
    const TFields& fields = line.Fields;
    const qsizetype n = fields.size();
    if (n < 5)
        return false;
    const int weekday = WeekdayFromName(fields[n - 2].Text);
    int numbers[3] = {0, 0, 0};
    qsizetype lastDigits = 0;
    QTime time;
    bool nextDay = false;
    if (weekday == 0 || !SplitNumericDate(fields[n - 3].Text, numbers, lastDigits) ||
        !ParseClock(fields[n - 1].Text, time, nextDay) || nextDay)
        return false;
    TFtpListItem result;
    const QByteArrayView size = fields[n - 4].Text;
    if (size.compare("<DIR>", Qt::CaseInsensitive) == 0) {
        result.ItemType = litDirectory;
    } else if (ToNumber(size, result.Size)) {
        result.SizeAvail = true;
    } else {
        return false;
    }
    const QDate date = DateOnWeekday(fields[n - 3].Text, weekday);
    if (date.isValid())
        result.ModifiedDate = LocalDateTime(date, time);
    result.FileName = DecodeName(line.Text.sliced(fields[0].Begin, fields[n - 5].End - fields[0].Begin));
    item = result;
    return true;
}
