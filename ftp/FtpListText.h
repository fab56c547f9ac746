#pragma once
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include "ftp/FtpListItem.h"

// Small pieces shared by the LIST line parsers: fields, numbers, clock times, month names
// and local dates. Every reader here accepts its text whole or not at all.
namespace FtpListText {

// One blank-separated field of a line, with its place in the line.
struct TField {
    qsizetype Begin = 0;
    qsizetype End = 0;
    QByteArrayView Text;
};
using TFields = QList<TField>;

// A line without its line end, and its fields: split once, read by every grammar.
struct TLine {
    QByteArrayView Text;
    TFields Fields;
};
TLine SplitLine(QByteArrayView text);

bool IsBlank(char c);
TFields SplitFields(QByteArrayView line);
// The line without its line end: one CR LF or one LF. Any other CR is the line's own (a name
// may end in one), and so is a CR at the very end without an LF after it.
QByteArrayView StripLineEnd(QByteArrayView line);
// The lines of a listing, each without its line end (see StripLineEnd). The last line needs
// no line end; an empty listing has no lines.
QList<QByteArrayView> SplitListing(QByteArrayView data);
QString DecodeName(QByteArrayView bytes);
// "." and "..": the listed folder itself and its parent, never entries of it. The one test
// of these two names for every layer: listings, the walk, local names, the list and renames.
bool IsSelfOrParentName(const QString& name);
// ".." alone: the parent folder.
bool IsParentName(const QString& name);

bool AllDigits(QByteArrayView text);
// A non-negative decimal number of at most 18 digits; false for anything else.
bool ToNumber(QByteArrayView text, qint64& value);
bool ToSmallNumber(QByteArrayView text, int maxDigits, int& value);
// Plain digits, or digits grouped by thousands with one separator ("1,234", "1.234.567"):
// each group after the first holds exactly three digits.
bool ToGroupedNumber(QByteArrayView text, char separator, qint64& value);

// How a size field reads: exact bytes ("8192", "8192B"), a rounded size with a unit
// ("12.5k", "3M", "2KB", "1.5GiB": the exact size is not in the line), or no size.
enum TSizeRead { srNone, srExact, srApproximate };
TSizeRead ReadSize(QByteArrayView text, qint64& bytes);

// "H:MM", "HH:MM", "HH:MM:SS" and "HH:MM:SS.fraction". "24:00" (and "24:00:00") is the end
// of the day: time 00:00 with nextDay set.
bool ParseClock(QByteArrayView text, QTime& time, bool& nextDay);

// A month's number from its name in one of the languages that servers print: English and
// the languages of Western, Northern and Central Europe and Russian, full or abbreviated,
// any letter case, with or without a trailing dot. An abbreviation must name one month
// only. 0 when the text is no month name.
int MonthFromName(QByteArrayView text);

// Remembers the local dates made while one listing is read: its entries mostly share a few
// dates and times, and each local date costs a time zone conversion. Used through
// TDateMemoScope; while none is in force, every date is made afresh.
class TDateMemo {
public:
    // The value remembered for the key, or null.
    const QDateTime* Find(int kind, qint64 day, int msecs, const QDateTime& now) const;
    void Remember(int kind, qint64 day, int msecs, const QDateTime& now, const QDateTime& value);

private:
    struct TEntry {
        int Kind = -1;
        qint64 Day = 0;
        int Msecs = 0;
        QDateTime Now; // the moment a date without a year was placed by; null for others
        QDateTime Value;
    };
    static constexpr int Size = 8;
    TEntry FEntries[Size];
    int FNext = 0;
};
// Puts a memo in force on this thread for its lifetime (the zone stays the same meanwhile).
class TDateMemoScope {
public:
    explicit TDateMemoScope(TDateMemo& memo);
    ~TDateMemoScope();
    TDateMemoScope(const TDateMemoScope&) = delete;
    TDateMemoScope& operator=(const TDateMemoScope&) = delete;

private:
    TDateMemo* FOuter;
};

// The server's local date and time as a valid QDateTime. A clock time that the local zone
// skips (a daylight-saving gap) is read with the offset in force before the gap, so it
// lands as far after the gap's start as the clock said; in a fold Qt picks one of the two.
QDateTime LocalDateTime(const QDate& date, const QTime& time, bool nextDay = false);

// A date without a year: the latest year that does not put it more than a day after now
// (servers print the time instead of the year only for recent files; the day allows for
// time zones). Invalid when no year in the last eight fits (29 February).
QDateTime DateInRecentYear(int month, int day, const QTime& time, bool nextDay, const QDateTime& now);

// A weekday's number (1 = Monday) from its English name, full or cut to at least three
// letters ("Thu", "Thur.", "Thurs"), any letter case, with or without a trailing dot. 0 when
// the text is no weekday.
int WeekdayFromName(QByteArrayView text);

// A two-digit year: below 70 is 20xx, else 19xx.
int FullYear(int year, qsizetype digits);

// A link's kind from its target: "dir/" names a directory.
TFtpListItemType LinkKindOf(const QString& target);

} // namespace FtpListText
