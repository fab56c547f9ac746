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

// "CPDLB4 3390 2023/03/09 1 15 FB 80 3120 PO ANNA.SOURCE" (the unit may be missing; the
// date is "**NONE**" for a data set never read).
bool ParseDataSet(const TFields& fields, TFtpListItem& item) {
    const qsizetype n = fields.size();
    if (n != 9 && n != 10)
        return false;
    const QByteArrayView organisation = fields[n - 2].Text;
    const QByteArrayView dateText = fields[n - 8].Text;
    QDate date;
    if (!IsDataSetName(fields[n - 1].Text) || !AllDigits(fields[n - 3].Text) ||
        !AllDigits(fields[n - 4].Text) || !IsRecordFormat(fields[n - 5].Text) ||
        !AllDigits(fields[n - 6].Text) || !AllDigits(fields[n - 7].Text) ||
        (dateText != "**NONE**" && !ParseSlashDate(dateText, date)))
        return false;
    TFtpListItem result;
    if (organisation == "PO" || organisation == "PO-E")
        result.ItemType = litDirectory;
    else if (organisation == "PS")
        result.ItemType = litFile;
    else
        result.ItemType = litOther;
    if (date.isValid())
        result.ModifiedDate = LocalDateTime(date, QTime(0, 0));
    result.FileName = DecodeName(fields[n - 1].Text);
    item = result;
    return true;
}

// "MEMBER1 01.03 2023/03/01 2023/03/09 14:05 12 10 2 ANNA".
bool ParseMemberWithStatistics(const TFields& fields, TFtpListItem& item) {
    if (fields.size() != 9 || !IsMemberName(fields[0].Text))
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

bool ParseSectionLine(const TFields& fields, TFtpListItem& item, TFtpMainframeListParser::TSection section) {
    TFtpListItem result;
    if (section == TFtpMainframeListParser::msMembers && fields.size() == 1 && IsMemberName(fields[0].Text)) {
        result.ItemType = litFile;
    } else if (section == TFtpMainframeListParser::msDataSets && fields.size() == 2 &&
               fields[0].Text == "Migrated" && IsDataSetName(fields[1].Text)) {
        result.ItemType = litOther; // recalled on demand; its organisation is not shown
    } else if (section == TFtpMainframeListParser::msDataSets && fields.size() == 3 &&
               fields[0].Text == "Pseudo" && fields[1].Text == "Directory" && IsDataSetName(fields[2].Text)) {
        result.ItemType = litDirectory;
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

// An 8-character date in the job's format: "03/09/23" is read as MM/DD/YY; other
// separators give no date.
bool ParseJobDate(QByteArrayView text, QDate& date) {
    if (text.size() != 8 || !AllDigits(text.first(2)) || !AllDigits(text.sliced(3, 2)) ||
        !AllDigits(text.sliced(6, 2)) || text[2] != text[5] || IsUpperAlnum(text[2]))
        return false;
    date = QDate();
    return text[2] != '/' || ParseSlashDate(text, date);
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

TFtpListItemType Os400Kind(QByteArrayView type, QByteArrayView name) {
    if (type == "*DIR" || type == "*LIB" || type == "*FLR" || type == "*DDIR")
        return litDirectory;
    if (type == "*FILE")
        return name.size() > 5 && name.last(5).compare(".FILE", Qt::CaseInsensitive) == 0 ? litDirectory
                                                                                          : litFile;
    if (type == "*STMF" || type == "*DOC" || type == "*MEM")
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
    result.ItemType = Os400Kind(fields[type].Text, name);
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
    if (fields[0].Text == "Name" && fields[1].Text == "VV.MM") {
        section = msMembers;
        return true;
    }
    return false;
}

bool TFtpMainframeListParser::Parse(const TLine& line, TFtpListItem& item, TSection section) {
    const TFields& fields = line.Fields;
    if (fields.isEmpty())
        return false;
    return ParseDataSet(fields, item) || ParseMemberWithStatistics(fields, item) ||
           ParseSectionLine(fields, item, section) || ParseOs400(line.Text, fields, item) ||
           ParseCms(fields, item);
}
