#include "ftp/FtpMainframeListParser.h"

#include "ftp/FtpListText.h"

using namespace FtpListText;

namespace {

bool IsUpperAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A member name: one to eight of A-Z, 0-9, @, # and $, not starting with a digit.
bool IsMemberName(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 8 || (text[0] >= '0' && text[0] <= '9'))
        return false;
    for (const char c : text)
        if (!IsUpperAlnum(c) && c != '@' && c != '#' && c != '$')
            return false;
    return true;
}

// A data set name: qualifiers of one to eight characters joined by dots, 44 at most.
bool IsDataSetName(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 44)
        return false;
    for (const QByteArray& qualifier : text.toByteArray().split('.'))
        if (!IsMemberName(qualifier))
            return false;
    return true;
}

// "YYYY/MM/DD" or "MM/DD/YY".
bool ParseSlashDate(QByteArrayView text, QDate& date) {
    int first = 0, second = 0, third = 0;
    if (text.size() == 10 && text[4] == '/' && text[7] == '/' && ToSmallNumber(text.first(4), 4, first) &&
        ToSmallNumber(text.sliced(5, 2), 2, second) && ToSmallNumber(text.sliced(8, 2), 2, third)) {
        date = QDate(first, second, third);
        return date.isValid();
    }
    if (text.size() == 8 && text[2] == '/' && text[5] == '/' && ToSmallNumber(text.first(2), 2, first) &&
        ToSmallNumber(text.sliced(3, 2), 2, second) && ToSmallNumber(text.sliced(6, 2), 2, third)) {
        date = QDate(FullYear(third, 2), first, second);
        return date.isValid();
    }
    return false;
}

bool IsRecordFormat(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 4)
        return false;
    for (const char c : text)
        if (QByteArrayView("FVUBSAM?").indexOf(c) < 0)
            return false;
    return true;
}

// What a server writes in a column it cannot fill: "?", "??", "????", "**", "**NONE**".
bool IsPlaceholder(QByteArrayView text) {
    if (text == "**NONE**")
        return true;
    for (const char c : text)
        if (c != '?' && c != '*')
            return false;
    return !text.isEmpty() && text.size() <= 8;
}

bool IsNumberColumn(QByteArrayView text) {
    return AllDigits(text) || IsPlaceholder(text);
}

// A volume serial or a unit: one to eight of A-Z, 0-9, @, #, $, "-" and "*" ("WYNK01",
// "3390", "3380D", "SYSDA", "*VSAM*").
bool IsVolumeOrUnit(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 8)
        return false;
    for (const char c : text)
        if (!IsUpperAlnum(c) && QByteArrayView("@#$-*?").indexOf(c) < 0)
            return false;
    return true;
}

// A data set name, also quoted as the server writes one outside the current prefix
// ("'ANNA.OTHER.DATA'"); the quotes stay, so that the name goes back as it came.
bool IsListedDataSetName(QByteArrayView text) {
    if (text.size() > 2 && text.front() == '\'' && text.back() == '\'')
        text = text.sliced(1, text.size() - 2);
    return IsDataSetName(text);
}

// The kind of a data set by its organisation: partitioned ones hold members (folders),
// sequential ones are files, the rest (VSAM, direct access, unknown) other entries.
TFtpListItemType DataSetKind(QByteArrayView organisation) {
    if (organisation == "PO" || organisation == "PO-E" || organisation == "POU")
        return litDirectory;
    if (organisation == "PS" || organisation == "PSU")
        return litFile;
    return litOther;
}

bool IsOrganisation(QByteArrayView text) {
    static const char* const Known[] = {"PO", "PO-E", "POU", "PS",   "PSU", "DA", "DAU",
                                        "IS", "ISU",  "VS",  "VSAM", "CX",  "GS", "HFS"};
    for (const char* known : Known)
        if (text == known)
            return true;
    return IsPlaceholder(text);
}

// "2023/03/09", "03/09/97", "**NONE**" (never read) or a placeholder.
bool ParseReferred(QByteArrayView text, QDate& date) {
    date = QDate();
    return IsPlaceholder(text) || ParseSlashDate(text, date);
}

// "CPDLB4 3390 2023/03/09 1 15 FB 80 3120 PO ANNA.SOURCE": volume, unit (some servers leave
// it out), last referred, extents and used tracks (glued together when both are wide:
// "313875"), record format, record length, block size, organisation, name. Any column but
// the volume, the organisation and the name may hold a placeholder ("?", "????").
bool ParseDataSetRow(const TFields& fields, TFtpListItem& item) {
    const qsizetype n = fields.size();
    if (n < 8 || n > 10 || !IsListedDataSetName(fields[n - 1].Text) || !IsOrganisation(fields[n - 2].Text) ||
        !IsNumberColumn(fields[n - 3].Text) || !IsNumberColumn(fields[n - 4].Text) ||
        !(IsRecordFormat(fields[n - 5].Text) || IsPlaceholder(fields[n - 5].Text)))
        return false;
    // Extents and used tracks as two fields or one; then the date; then volume and unit.
    for (const qsizetype referred : {n - 8, n - 7}) {
        QDate date;
        bool fits = referred >= 1 && referred <= 2 && ParseReferred(fields[referred].Text, date);
        for (qsizetype i = referred + 1; fits && i < n - 5; ++i)
            fits = IsNumberColumn(fields[i].Text);
        for (qsizetype i = 0; fits && i < referred; ++i)
            fits = IsVolumeOrUnit(fields[i].Text);
        if (!fits)
            continue;
        TFtpListItem result;
        result.ItemType = DataSetKind(fields[n - 2].Text);
        if (date.isValid())
            result.ModifiedDate = LocalDateTime(date, QTime(0, 0));
        result.FileName = DecodeName(fields[n - 1].Text);
        item = result;
        return true;
    }
    return false;
}

// Data set lines without the attribute columns: "Migrated NAME" (kept on other storage and
// recalled on demand; its organisation is not shown), "Pseudo Directory NAME" (a qualifier
// level), "VOLUME Tape NAME" (a data set on tape: sequential), "VOLUME Not Direct Access
// Device NAME" and "VSAM NAME" after blank or unknown columns.
bool ParseShortDataSet(const TFields& fields, TFtpListItem& item) {
    const qsizetype n = fields.size();
    if (n < 2 || !IsListedDataSetName(fields[n - 1].Text))
        return false;
    TFtpListItem result;
    if (n == 2 && fields[0].Text == "Migrated") {
        result.ItemType = litOther;
    } else if (n == 3 && fields[0].Text == "Pseudo" && fields[1].Text == "Directory") {
        result.ItemType = litDirectory;
    } else if (n == 3 && IsVolumeOrUnit(fields[0].Text) && fields[1].Text == "Tape") {
        result.ItemType = litFile;
    } else if (n == 6 && IsVolumeOrUnit(fields[0].Text) && fields[1].Text == "Not" &&
               fields[2].Text == "Direct" && fields[3].Text == "Access" && fields[4].Text == "Device") {
        result.ItemType = litOther;
    } else if (fields[n - 2].Text == "VSAM" && n <= 10) {
        for (qsizetype i = 0; i < n - 2; ++i) {
            QDate date;
            if (!IsVolumeOrUnit(fields[i].Text) && !IsPlaceholder(fields[i].Text) &&
                !AllDigits(fields[i].Text) && !ParseSlashDate(fields[i].Text, date))
                return false;
        }
        result.ItemType = litOther;
    } else {
        return false;
    }
    result.FileName = DecodeName(fields[n - 1].Text);
    item = result;
    return true;
}

// "MEMBER1 01.03 2023/03/01 2023/03/09 14:05 12 10 2 ANNA": version and modification level,
// created, changed (date and time), size, initial size and modified lines (all counted in
// lines, so no size), and the user who changed it (some servers leave it out).
bool ParseMemberWithStatistics(const TFields& fields, TFtpListItem& item) {
    if ((fields.size() != 8 && fields.size() != 9) || !IsMemberName(fields[0].Text))
        return false;
    const QByteArrayView level = fields[1].Text;
    QDate created, changed;
    QTime time;
    bool nextDay = false;
    if (level.size() != 5 || level[2] != '.' || !AllDigits(level.first(2)) || !AllDigits(level.sliced(3)) ||
        !ParseSlashDate(fields[2].Text, created) || !ParseSlashDate(fields[3].Text, changed) ||
        !ParseClock(fields[4].Text, time, nextDay) || nextDay || !AllDigits(fields[5].Text) ||
        !AllDigits(fields[6].Text) || !AllDigits(fields[7].Text))
        return false;
    TFtpListItem result;
    result.ItemType = litFile;
    result.ModifiedDate = LocalDateTime(changed, time);
    result.FileName = DecodeName(fields[0].Text);
    item = result;
    return true;
}

bool IsHex(QByteArrayView text, qsizetype digits) {
    if (text.size() != digits)
        return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// A member of a load library: "IEFBR14   000010 00000C  00 FO  RN RU  31 ANY": name, size
// in storage and track address (six hex digits each), then attributes. The size is not what
// a download gives, so no size.
bool ParseLoadModule(const TFields& fields, TFtpListItem& item) {
    if (fields.size() < 4 || !IsMemberName(fields[0].Text) || !IsHex(fields[1].Text, 6) ||
        !IsHex(fields[2].Text, 6))
        return false;
    TFtpListItem result;
    result.ItemType = litFile;
    result.FileName = DecodeName(fields[0].Text);
    item = result;
    return true;
}

bool ParseSectionLine(const TFields& fields, TFtpListItem& item, TFtpMainframeListParser::TSection section) {
    TFtpListItem result;
    if (section == TFtpMainframeListParser::msMembers && fields.size() == 1 && IsMemberName(fields[0].Text)) {
        result.ItemType = litFile;
    } else {
        return false;
    }
    result.FileName = DecodeName(fields.last().Text);
    item = result;
    return true;
}

// IBM i -------------------------------------------------------------------------------------

bool IsObjectType(QByteArrayView text) {
    if (text.size() < 3 || text.size() > 10 || text[0] != '*')
        return false;
    for (const char c : text.sliced(1))
        if (!IsUpperAlnum(c))
            return false;
    return true;
}

// An 8-character date in the job's date format, which the line does not show: "03/09/23". A
// first number above 12 can only be a day ("23/02/01" is 23 February 2001), a second one
// above 12 only a day after the month; otherwise "/" dates are read MM/DD/YY and dates with
// another separator get no date.
bool ParseJobDate(QByteArrayView text, QDate& date) {
    int first = 0, second = 0, year = 0;
    if (text.size() != 8 || text[2] != text[5] || IsUpperAlnum(text[2]) ||
        !ToSmallNumber(text.first(2), 2, first) || !ToSmallNumber(text.sliced(3, 2), 2, second) ||
        !ToSmallNumber(text.sliced(6, 2), 2, year))
        return false;
    year = FullYear(year, 2);
    if (first > 12)
        date = QDate(year, second, first);
    else if (second > 12 || text[2] == '/')
        date = QDate(year, first, second);
    else
        date = QDate();
    return date.isValid() || (first <= 12 && second <= 12);
}

// Object types that the integrated file system lists most. A line without a date may name
// only one of these; with a date and time any object type is taken (as another entry).
bool IsCommonObjectType(QByteArrayView type) {
    static const char* const Types[] = {"*STMF", "*DIR",    "*LIB",  "*FILE",   "*MEM",    "*FLR", "*DOC",
                                        "*DDIR", "*SYMLNK", "*PGM",  "*SRVPGM", "*MODULE", "*CMD", "*DTAARA",
                                        "*DTAQ", "*JOBD",   "*OUTQ", "*USRSPC", "*USRPRF", "*MSGF"};
    for (const char* known : Types)
        if (type == known)
            return true;
    return false;
}

TFtpListItemType Os400Kind(QByteArrayView type) {
    if (type == "*DIR" || type == "*LIB" || type == "*FLR" || type == "*DDIR")
        return litDirectory;
    if (type == "*STMF" || type == "*DOC" || type == "*MEM" || type == "*FILE")
        return litFile;
    return litOther;
}

bool ParseOs400(QByteArrayView line, const TFields& fields, TFtpListItem& item) {
    qsizetype type = 0;
    while (type < fields.size() && type < 5 && !IsObjectType(fields[type].Text))
        ++type;
    if (type >= 5 || type + 1 >= fields.size())
        return false;
    TFtpListItem result;
    qsizetype before = type;
    QDate date;
    QTime time;
    bool nextDay = false;
    if (before >= 2 && fields[before - 1].Text.size() == 8 &&
        ParseClock(fields[before - 1].Text, time, nextDay) && !nextDay &&
        ParseJobDate(fields[before - 2].Text, date)) {
        if (date.isValid())
            result.ModifiedDate = LocalDateTime(date, time);
        before -= 2;
    } else if (!IsCommonObjectType(fields[type].Text)) {
        return false;
    }
    if (before >= 1 && AllDigits(fields[before - 1].Text)) {
        if (!ToNumber(fields[before - 1].Text, result.Size))
            return false;
        result.SizeAvail = true;
        --before;
    }
    // What is left is the owner, a user profile name, or nothing.
    if (before > 1 || (before == 1 && AllDigits(fields[0].Text.first(1))))
        return false;
    QByteArrayView name = line.sliced(fields[type + 1].Begin);
    if (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    name = name.sliced(name.lastIndexOf('/') + 1);
    if (name.isEmpty())
        return false;
    result.ItemType = Os400Kind(fields[type].Text);
    if (result.ItemType == litDirectory) {
        result.SizeAvail = false;
        result.Size = 0;
    }
    result.FileName = DecodeName(name);
    item = result;
    return true;
}

// z/VM ---------------------------------------------------------------------------------------

// "PROFILE EXEC V 72 27 1 2023-03-09 14:05:33 ANNA01".
bool ParseCms(const TFields& fields, TFtpListItem& item) {
    if (fields.size() != 8 && fields.size() != 9)
        return false;
    const QByteArrayView recordFormat = fields[2].Text;
    const QByteArrayView dateText = fields[6].Text;
    QDate date;
    QTime time;
    bool nextDay = false;
    int year = 0, month = 0, day = 0;
    // CMS file names and types have no dots; the entry's name joins the two with one.
    if (fields[0].Text.size() > 8 || fields[1].Text.size() > 8 || fields[0].Text.contains('.') ||
        fields[1].Text.contains('.') || (recordFormat != "F" && recordFormat != "V") ||
        !AllDigits(fields[3].Text) || !AllDigits(fields[4].Text) || !AllDigits(fields[5].Text) ||
        !ParseClock(fields[7].Text, time, nextDay) || nextDay)
        return false;
    if (dateText.size() == 10 && dateText[4] == '-' && dateText[7] == '-' &&
        ToSmallNumber(dateText.first(4), 4, year) && ToSmallNumber(dateText.sliced(5, 2), 2, month) &&
        ToSmallNumber(dateText.sliced(8, 2), 2, day))
        date = QDate(year, month, day);
    else if (!ParseSlashDate(dateText, date) || dateText.size() != 8)
        return false;
    if (!date.isValid())
        return false;
    TFtpListItem result;
    result.ItemType = litFile;
    result.ModifiedDate = LocalDateTime(date, time);
    result.FileName = DecodeName(fields[0].Text) + QLatin1Char('.') + DecodeName(fields[1].Text);
    item = result;
    return true;
}

} // namespace

bool TFtpMainframeListParser::IsHeader(const TLine& line, TSection& section) {
    const TFields& fields = line.Fields;
    if (fields.size() < 4)
        return false;
    if (fields[0].Text == "Volume" && fields.last().Text == "Dsname") {
        section = msDataSets;
        return true;
    }
    if (fields[0].Text == "Name" &&
        (fields[1].Text == "VV.MM" || (fields[1].Text == "Size" && fields[2].Text == "TTR"))) {
        section = msMembers;
        return true;
    }
    return false;
}

bool TFtpMainframeListParser::Parse(const TLine& line, TFtpListItem& item, TSection section) {
    const TFields& fields = line.Fields;
    if (fields.isEmpty())
        return false;
    return ParseDataSetRow(fields, item) || ParseShortDataSet(fields, item) ||
           ParseMemberWithStatistics(fields, item) || ParseLoadModule(fields, item) ||
           ParseSectionLine(fields, item, section) || ParseOs400(line.Text, fields, item) ||
           ParseCms(fields, item);
}
