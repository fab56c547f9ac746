#include "ftp/FtpVmsListParser.h"

#include "ftp/FtpListText.h"

using namespace FtpListText;

namespace {

constexpr qint64 VmsBlockBytes = 512;

// "NAME.EXT;3": a name of printable characters without blanks and a version number.
bool SplitVersionedName(QByteArrayView text, QByteArrayView& name) {
    const qsizetype semicolon = text.lastIndexOf(';');
    int version = 0;
    if (semicolon < 1 || !ToSmallNumber(text.sliced(semicolon + 1), 5, version))
        return false;
    name = text.first(semicolon);
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x21 || c == '[' || c == ']' || c == ';')
            return false;
    return true;
}

// "12" or "12/16": the used blocks.
bool ParseBlocks(QByteArrayView text, qint64& blocks) {
    const qsizetype slash = text.indexOf('/');
    qint64 allocated = 0;
    if (slash >= 0 && !ToNumber(text.sliced(slash + 1), allocated))
        return false;
    return ToNumber(slash >= 0 ? text.first(slash) : text, blocks) && blocks <= (Q_INT64_C(1) << 40);
}

// "9-MAR-2023".
bool ParseVmsDate(QByteArrayView text, QDate& date) {
    const qsizetype first = text.indexOf('-');
    const qsizetype second = first >= 0 ? text.indexOf('-', first + 1) : -1;
    int day = 0, year = 0;
    if (first < 1 || second < 0 || !ToSmallNumber(text.first(first), 2, day) ||
        !ToSmallNumber(text.sliced(second + 1), 4, year) || text.size() - second - 1 != 4)
        return false;
    const QByteArrayView monthText = text.sliced(first + 1, second - first - 1);
    if (monthText.size() != 3)
        return false;
    const int month = MonthFromName(monthText);
    date = QDate(year, month, day);
    return month != 0 && date.isValid();
}

// "[STAFF,ANNA]" or "[ANNA]".
bool IsOwner(QByteArrayView text) {
    return text.size() >= 3 && text.front() == '[' && text.back() == ']';
}

// "(RWED,RWED,RE,)": system, owner, group, world.
bool IsProtection(QByteArrayView text) {
    return text.size() >= 5 && text.front() == '(' && text.back() == ')' && text.count(',') == 3;
}

} // namespace

bool TFtpVmsListParser::IsLoneName(const TLine& line) {
    const TFields& fields = line.Fields;
    QByteArrayView name;
    return fields.size() == 1 && SplitVersionedName(fields[0].Text, name);
}

bool TFtpVmsListParser::Parse(const TLine& line, TFtpListItem& item) {
    const TFields& fields = line.Fields;
    if (fields.size() < 4 || fields.size() > 6)
        return false;
    QByteArrayView name;
    qint64 blocks = 0;
    QDate date;
    QTime time;
    bool nextDay = false;
    if (!SplitVersionedName(fields[0].Text, name) || !ParseBlocks(fields[1].Text, blocks) ||
        !ParseVmsDate(fields[2].Text, date) || !ParseClock(fields[3].Text, time, nextDay))
        return false;
    qsizetype at = 4;
    if (at < fields.size() && IsOwner(fields[at].Text))
        ++at;
    if (at < fields.size() && IsProtection(fields[at].Text))
        ++at;
    if (at != fields.size())
        return false;
    TFtpListItem result;
    if (name.size() > 4 && name.last(4).compare(".DIR", Qt::CaseInsensitive) == 0) {
        result.ItemType = litDirectory;
        name.chop(4);
    } else {
        result.ItemType = litFile;
        result.Size = blocks * VmsBlockBytes;
        result.SizeAvail = true;
    }
    result.ModifiedDate = LocalDateTime(date, time, nextDay);
    result.FileName = DecodeName(name);
    item = result;
    return true;
}
