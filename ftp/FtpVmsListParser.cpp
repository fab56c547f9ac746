#include "ftp/FtpVmsListParser.h"

#include "ftp/FtpListText.h"

using namespace FtpListText;

namespace {

constexpr qint64 VmsBlockBytes = 512;
constexpr int MaxVersion = 32767;

// "NAME.EXT;3" after an optional directory prefix ("[ANNA.SUB]", "DISK$USER:[ANNA]"): the
// name with its version, printable characters without blanks or brackets.
bool SplitVersionedName(QByteArrayView text, QByteArrayView& name) {
    const qsizetype close = text.lastIndexOf(']');
    if (close >= 0) {
        const qsizetype open = text.indexOf('[');
        if (open < 0 || open > close || (open > 0 && text[open - 1] != ':'))
            return false;
        text = text.sliced(close + 1);
    }
    const qsizetype semicolon = text.lastIndexOf(';');
    int version = 0;
    if (semicolon < 1 || !ToSmallNumber(text.sliced(semicolon + 1), 5, version) || version < 1 ||
        version > MaxVersion)
        return false;
    for (const char c : text.first(semicolon))
        if (static_cast<unsigned char>(c) < 0x21 || c == '[' || c == ']' || c == ';')
            return false;
    name = text;
    return true;
}

// "12" or "12/16" (used and allocated blocks), or a rounded size with a unit ("2KB",
// "1.50MB/2MB"). True with SizeAvail left unset for a rounded size.
bool ParseSize(QByteArrayView text, TFtpListItem& item) {
    const qsizetype slash = text.indexOf('/');
    QByteArrayView used = slash >= 0 ? text.first(slash) : text;
    qint64 number = 0;
    if (slash >= 0 && ReadSize(text.sliced(slash + 1), number) == srNone)
        return false;
    if (ToNumber(used, number)) {
        if (number > (Q_INT64_C(1) << 40))
            return false;
        item.Size = number * VmsBlockBytes;
        item.SizeAvail = true;
        return true;
    }
    // "45B" is exact bytes; other units are rounded.
    switch (ReadSize(used, number)) {
    case srExact:
        item.Size = number;
        item.SizeAvail = true;
        return true;
    case srApproximate:
        return true;
    case srNone:
        return false;
    }
    return false;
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

// A system message in place of the entry's details: "%RMS-E-PRV,", "%SYSTEM-W-NOSUCHFILE,".
bool IsSystemMessage(QByteArrayView text) {
    const qsizetype first = text.indexOf('-');
    return text.size() > 6 && text[0] == '%' && first > 1 && first + 2 < text.size() &&
           text[first + 2] == '-' && QByteArrayView("SIWEF").indexOf(text[first + 1]) >= 0;
}

// The entry of a versioned name: "NAME.DIR;1" is the folder NAME, any other a file.
void NameEntry(QByteArrayView name, TFtpListItem& item) {
    const qsizetype semicolon = name.lastIndexOf(';');
    const QByteArrayView base = name.first(semicolon);
    if (base.size() > 4 && base.last(4).compare(".DIR", Qt::CaseInsensitive) == 0) {
        item.ItemType = litDirectory;
        item.Size = 0;
        item.SizeAvail = false;
        name = base.chopped(4);
    } else {
        item.ItemType = litFile;
    }
    item.FileName = DecodeName(name);
}

} // namespace

bool TFtpVmsListParser::IsLoneName(const TLine& line) {
    const TFields& fields = line.Fields;
    QByteArrayView name;
    return fields.size() == 1 && SplitVersionedName(fields[0].Text, name);
}

bool TFtpVmsListParser::Parse(const TLine& line, TFtpListItem& item) {
    const TFields& fields = line.Fields;
    QByteArrayView name;
    if (fields.size() < 2 || !SplitVersionedName(fields[0].Text, name))
        return false;
    TFtpListItem result;
    if (IsSystemMessage(fields[1].Text)) {
        NameEntry(name, result);
        item = result;
        return true;
    }
    QDate date;
    if (fields.size() < 3 || fields.size() > 6 || !ParseSize(fields[1].Text, result) ||
        !ParseVmsDate(fields[2].Text, date))
        return false;
    qsizetype at = 3;
    QTime time(0, 0);
    bool nextDay = false;
    if (at < fields.size() && ParseClock(fields[at].Text, time, nextDay))
        ++at;
    if (at < fields.size() && IsOwner(fields[at].Text))
        ++at;
    if (at < fields.size() && IsProtection(fields[at].Text))
        ++at;
    if (at != fields.size())
        return false;
    result.ModifiedDate = LocalDateTime(date, time, nextDay);
    NameEntry(name, result);
    item = result;
    return true;
}
