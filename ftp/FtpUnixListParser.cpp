#include "ftp/FtpUnixListParser.h"

#include "ftp/FtpListText.h"

using namespace FtpListText;

namespace {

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

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A group name that runs into the size when both fill their columns: "longgroup123456". Where
// the group ends and the size begins is not in the line.
bool IsGluedGroupAndSize(QByteArrayView text) {
    return text.size() >= 2 && (IsLetter(text.front()) || text.front() == '_') && IsDigit(text.back());
}

// The size field just before the date. Devices show "major, minor" (or "major,minor")
// there instead: no size. A size with a unit or glued to the group is taken as no size.
// Returns the index of the size's first field, or -1.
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
    switch (ReadSize(fields[last].Text, item.Size)) {
    case srExact:
        item.SizeAvail = true;
        return last;
    case srApproximate:
        return last;
    case srNone:
        break;
    }
    return IsGluedGroupAndSize(fields[last].Text) ? last : -1;
}

// The name from start to the end of the line, and a link's target after " -> ". One blank
// separates the name from what stands before it, so a name may begin with blanks; NetWare
// pads the column instead, and its names never begin with a blank.
bool TakeName(QByteArrayView line, qsizetype start, bool padded, char type, TFtpListItem& item) {
    while (padded && start < line.size() && IsBlank(line[start]))
        ++start;
    if (start >= line.size())
        return false;
    QByteArrayView name = line.sliced(start);
    item.ItemType = UnixKind(type);
    if (type == 'l') {
        const qsizetype arrow = name.indexOf(" -> ");
        if (arrow > 0) {
            item.LinkTarget = DecodeName(name.sliced(arrow + 4));
            item.ItemType = LinkKindOf(item.LinkTarget);
            name = name.first(arrow);
        }
    }
    item.FileName = DecodeName(name);
    return true;
}

// The index of the mode field: first, or after an inode number and a block count that
// "ls -i" and "ls -s" put before it. -1 when the line has no mode.
qsizetype ModeField(const TFields& fields) {
    for (qsizetype at = 0; at < 3 && at < fields.size(); ++at) {
        if (IsUnixMode(fields[at].Text))
            return at;
        if (!AllDigits(fields[at].Text))
            return -1;
    }
    return -1;
}

// A field of a line without a date that could still be part of a date the grammars do not
// know: a month name, or anything that starts with a digit or holds a colon.
bool CouldBeDatePart(QByteArrayView text) {
    return IsDigit(text.front()) || text.contains(':') || MonthFromName(text) != 0;
}

// An octal mode with its file type, as "stat" gives it: "100644", "0040755".
bool ToOctalMode(QByteArrayView text, int& mode) {
    if (text.size() < 5 || text.size() > 7)
        return false;
    mode = 0;
    for (const char c : text) {
        if (c < '0' || c > '7')
            return false;
        mode = mode * 8 + (c - '0');
    }
    return true;
}

// The "ls -l" type letter of an octal mode's file type; 0 for none.
char TypeOfOctalMode(int mode) {
    switch (mode & 0170000) {
    case 0100000:
        return '-';
    case 0040000:
        return 'd';
    case 0120000:
        return 'l';
    case 0020000:
        return 'c';
    case 0060000:
        return 'b';
    case 0010000:
        return 'p';
    case 0140000:
        return 's';
    default:
        return 0;
    }
}

// Seconds since 1970 up to the year 9999.
constexpr qint64 LastUnixTime = 253402300799LL;

} // namespace

bool TFtpUnixListParser::ParseTail(const TLine& line, qsizetype firstSize, char type, bool paddedName,
                                   TFtpListItem& item, const QDateTime& now) {
    const TFields& fields = line.Fields;
    const bool device = type == 'c' || type == 'b';
    for (qsizetype date = firstSize + 1; date + 1 < fields.size(); ++date) {
        TFtpListItem sized;
        if (TakeSize(fields, date, device, sized) < firstSize)
            continue;
        for (const TDateMatch& match : MatchDates(fields, date, now)) {
            TFtpListItem result = sized;
            result.ModifiedDate = match.Date;
            if (TakeName(line.Text, fields[date + match.Fields - 1].End + 1, paddedName, type, result)) {
                item = result;
                return true;
            }
        }
    }
    return false;
}

// "-rw-r--r-- 1 anna staff 8192 notes.txt": links, owner and group (each may be missing),
// the size, the name. The size is the last field of digits, and neither the fields before
// it nor the name may hold what could be a date, so a line whose date is in an unknown form
// is never read as one without a date.
bool TFtpUnixListParser::ParseWithoutDate(const TLine& line, qsizetype mode, TFtpListItem& item) {
    const TFields& fields = line.Fields;
    const char type = fields[mode].Text[0];
    if (type == 'c' || type == 'b')
        return false;
    qsizetype size = fields.size() - 2;
    while (size > mode && !AllDigits(fields[size].Text))
        --size;
    qsizetype owner = mode + 1;
    if (owner < size && AllDigits(fields[owner].Text))
        ++owner; // the link count
    const qsizetype ownerAndGroup = size - owner;
    if (size <= mode || ownerAndGroup < 1 || ownerAndGroup > 2)
        return false;
    for (qsizetype i = owner; i < size; ++i)
        if (fields[i].Text.contains(':') || MonthFromName(fields[i].Text) != 0)
            return false;
    for (qsizetype i = size + 1; i < fields.size(); ++i)
        if (CouldBeDatePart(fields[i].Text))
            return false;
    TFtpListItem result;
    if (!ToNumber(fields[size].Text, result.Size))
        return false;
    result.SizeAvail = true;
    if (!TakeName(line.Text, fields[size].End + 1, false, type, result))
        return false;
    item = result;
    return true;
}

// "100644 500 101 2345 1021234567 notes.txt": octal mode with the file type, owner, group,
// size, modification time in seconds since 1970 (UTC), name.
bool TFtpUnixListParser::ParseNumeric(const TLine& line, TFtpListItem& item) {
    const TFields& fields = line.Fields;
    int mode = 0;
    qint64 seconds = 0;
    TFtpListItem result;
    if (fields.size() < 6 || !ToOctalMode(fields[0].Text, mode) || !ToNumber(fields[3].Text, result.Size) ||
        !ToNumber(fields[4].Text, seconds) || seconds > LastUnixTime)
        return false;
    const char type = TypeOfOctalMode(mode);
    if (type == 0)
        return false;
    result.SizeAvail = type != 'c' && type != 'b';
    if (!result.SizeAvail)
        result.Size = 0;
    result.ModifiedDate = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    if (!TakeName(line.Text, fields[4].End + 1, false, type, result))
        return false;
    item = result;
    return true;
}

bool TFtpUnixListParser::Parse(const TLine& line, TFtpListItem& item, const QDateTime& now) {
    const TFields& fields = line.Fields;
    if (fields.size() < 4)
        return false;
    const qsizetype mode = ModeField(fields);
    if (mode >= 0)
        return ParseTail(line, mode + 2, fields[mode].Text[0], false, item, now) ||
               ParseWithoutDate(line, mode, item);
    // NetWare: "d [RWCEAFMS] owner size date name"; "-" for files.
    const QByteArrayView kind = fields[0].Text;
    if ((kind == "d" || kind == "-") && IsNetWareRights(fields[1].Text))
        return ParseTail(line, 3, kind[0], true, item, now);
    return ParseNumeric(line, item);
}
