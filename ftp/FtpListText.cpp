#include "ftp/FtpListText.h"

#include <QByteArrayList>
#include <QHash>
#include <QLocale>

#include "ftp/FtpNameCodec.h"

namespace FtpListText {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

TFields SplitFields(QByteArrayView line) {
    TFields fields;
    fields.reserve(16);
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        const qsizetype begin = i;
        while (i < line.size() && !IsBlank(line[i]))
            ++i;
        if (i > begin)
            fields.append({begin, i, line.sliced(begin, i - begin)});
    }
    return fields;
}

TLine SplitLine(QByteArrayView text) {
    return {text, SplitFields(text)};
}

QByteArrayView StripLineEnd(QByteArrayView line) {
    if (line.endsWith('\n')) {
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return line;
}

QList<QByteArrayView> SplitListing(QByteArrayView data) {
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        end = end < 0 ? data.size() : end + 1;
        lines.append(StripLineEnd(data.sliced(start, end - start)));
        start = end;
    }
    return lines;
}

QString DecodeName(QByteArrayView bytes) {
    return TFtpNameCodec::Decode(bytes.toByteArray());
}

bool IsSelfOrParentName(const QString& name) {
    return name == QLatin1String(".") || IsParentName(name);
}

bool IsParentName(const QString& name) {
    return name == QLatin1String("..");
}

bool AllDigits(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool ToNumber(QByteArrayView text, qint64& value) {
    if (!AllDigits(text) || text.size() > 18)
        return false;
    value = 0;
    for (const char c : text)
        value = value * 10 + (c - '0');
    return true;
}

bool ToSmallNumber(QByteArrayView text, int maxDigits, int& value) {
    qint64 number = 0;
    if (text.size() > maxDigits || !ToNumber(text, number))
        return false;
    value = int(number);
    return true;
}

bool ToGroupedNumber(QByteArrayView text, char separator, qint64& value) {
    if (!text.contains(separator))
        return ToNumber(text, value);
    QByteArray digits;
    qsizetype group = 0;
    bool first = true;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            if (group == 0 || group > 3 || (!first && group != 3))
                return false;
            first = false;
            group = 0;
            continue;
        }
        digits += text[i];
        ++group;
    }
    return ToNumber(digits, value);
}

TSizeRead ReadSize(QByteArrayView text, qint64& bytes) {
    bytes = 0;
    if (text.endsWith('B') && text.size() > 1 && AllDigits(text.chopped(1)))
        text.chop(1);
    if (ToNumber(text, bytes))
        return srExact;
    bytes = 0;
    // The number, then a unit letter, then "B" or "iB" as some servers write it.
    qsizetype end = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9')
        ++end;
    if (end == 0 || end > 18)
        return srNone;
    if (end < text.size() && (text[end] == '.' || text[end] == ',')) {
        const qsizetype fraction = ++end;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end == fraction)
            return srNone;
    }
    const QByteArray unit = text.sliced(end).toByteArray().toUpper();
    static const QByteArrayList Units = {"K", "M", "G", "T", "P", "E"};
    for (const QByteArray& letter : Units)
        if (unit == letter || unit == letter + "B" || unit == letter + "IB")
            return srApproximate;
    return srNone;
}

bool ParseClock(QByteArrayView text, QTime& time, bool& nextDay) {
    nextDay = false;
    const qsizetype colon = text.indexOf(':');
    int hour = 0, minute = 0, second = 0, milliseconds = 0;
    if (colon < 1 || !ToSmallNumber(text.first(colon), 2, hour))
        return false;
    QByteArrayView rest = text.sliced(colon + 1);
    if (rest.size() < 2 || !ToSmallNumber(rest.first(2), 2, minute))
        return false;
    rest = rest.sliced(2);
    if (!rest.isEmpty()) {
        if (rest.size() < 3 || rest[0] != ':' || !ToSmallNumber(rest.sliced(1, 2), 2, second))
            return false;
        rest = rest.sliced(3);
        if (!rest.isEmpty()) {
            const QByteArrayView fraction = rest.sliced(1);
            if (rest[0] != '.' || fraction.size() > 9 || !AllDigits(fraction))
                return false;
            int scale = 100;
            for (qsizetype i = 0; i < fraction.size() && scale > 0; ++i, scale /= 10)
                milliseconds += (fraction[i] - '0') * scale;
        }
    }
    if (hour == 24 && minute == 0 && second == 0 && milliseconds == 0) {
        nextDay = true;
        time = QTime(0, 0);
        return true;
    }
    time = QTime(hour, minute, second, milliseconds);
    return time.isValid();
}

namespace {

// Month names as servers print them: lower case, a trailing dot taken off.
QString NormalMonthText(const QString& name) {
    QString text = name.toLower();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

// The month names of each language from Qt's locale data, in every form (full and
// abbreviated, in a date and standing alone), and every cut of at least three letters of a
// full name (some systems abbreviate differently from Qt: "фев", "Sep"). A text that two
// months share maps to -1; an exact name goes before a cut.
struct TMonthNames {
    QHash<QString, int> Exact;
    QHash<QString, int> Cuts;

    TMonthNames() {
        const QLocale::Language languages[] = {
            QLocale::English, QLocale::German,     QLocale::French,          QLocale::Spanish,
            QLocale::Italian, QLocale::Portuguese, QLocale::Dutch,           QLocale::Swedish,
            QLocale::Danish,  QLocale::Finnish,    QLocale::NorwegianBokmal, QLocale::NorwegianNynorsk,
            QLocale::Polish,  QLocale::Czech,      QLocale::Hungarian,       QLocale::Russian};
        for (const QLocale::Language language : languages) {
            const QLocale locale(language);
            for (int month = 1; month <= 12; ++month) {
                const QString full = locale.monthName(month, QLocale::LongFormat);
                const QString alone = locale.standaloneMonthName(month, QLocale::LongFormat);
                Add(Exact, full, month);
                Add(Exact, alone, month);
                Add(Exact, locale.monthName(month, QLocale::ShortFormat), month);
                Add(Exact, locale.standaloneMonthName(month, QLocale::ShortFormat), month);
                AddCuts(full, month);
                AddCuts(alone, month);
            }
        }
        // The C library's Czech abbreviations of June and July, which Qt writes "čvn", "čvc".
        Add(Exact, QStringLiteral("\u010Den"), 6);
        Add(Exact, QStringLiteral("\u010Dec"), 7);
    }

    static void Add(QHash<QString, int>& names, const QString& name, int month) {
        const QString text = NormalMonthText(name);
        if (text.isEmpty())
            return;
        const auto found = names.constFind(text);
        names.insert(text, found == names.constEnd() || *found == month ? month : -1);
    }

    void AddCuts(const QString& name, int month) {
        const QString text = NormalMonthText(name);
        for (qsizetype length = 3; length < text.size(); ++length)
            Add(Cuts, text.first(length), month);
    }

    int Find(const QString& text) const {
        auto found = Exact.constFind(text);
        if (found == Exact.constEnd()) {
            found = Cuts.constFind(text);
            if (found == Cuts.constEnd())
                return 0;
        }
        return qMax(*found, 0);
    }
};

} // namespace

int MonthFromName(QByteArrayView text) {
    if (text.isEmpty() || text.size() > 40 || AllDigits(text.first(1)))
        return 0;
    static const TMonthNames names;
    // UTF-8 as today's servers send; a server with a Latin-1 locale sends "M\xe4r".
    QString decoded = QString::fromUtf8(text);
    if (decoded.contains(QChar::ReplacementCharacter))
        decoded = QString::fromLatin1(text);
    for (const QChar c : decoded)
        if (!c.isLetter() && c != QLatin1Char('.'))
            return 0;
    return names.Find(NormalMonthText(decoded));
}

int WeekdayFromName(QByteArrayView text) {
    if (text.endsWith('.'))
        text.chop(1);
    if (text.size() < 3 || text.size() > 9)
        return 0;
    const QByteArray lower = text.toByteArray().toLower();
    const QLocale english(QLocale::English);
    for (int day = 1; day <= 7; ++day)
        if (english.dayName(day, QLocale::LongFormat).toLatin1().toLower().startsWith(lower))
            return day;
    return 0;
}

namespace {
thread_local TDateMemo* CurrentMemo = nullptr;
enum TMemoKind { mkLocal, mkRecentYear };

QDateTime MakeLocalDateTime(const QDate& day, const QTime& time) {
    const QDateTime local(day, time);
    if (local.isValid() || !day.isValid() || !time.isValid())
        return local;
    // The wall-clock time does not exist here (the clock jumped over it).
    const QDateTime asUtc(day, time, Qt::UTC);
    const int offsetBefore = asUtc.addDays(-1).toLocalTime().offsetFromUtc();
    return asUtc.addSecs(-offsetBefore).toLocalTime();
}

QDateTime MakeDateInRecentYear(int month, int day, const QTime& time, bool nextDay, const QDateTime& now) {
    const QDateTime latest = now.addDays(1);
    // Up to eight years back, so that 29 February finds a leap year.
    for (int year = latest.date().year(); year > latest.date().year() - 8; --year) {
        const QDate date(year, month, day);
        if (!date.isValid())
            continue;
        const QDateTime candidate = LocalDateTime(date, time, nextDay);
        if (candidate.isValid() && candidate <= latest)
            return candidate;
    }
    return {};
}
} // namespace

const QDateTime* TDateMemo::Find(int kind, qint64 day, int msecs, const QDateTime& now) const {
    for (const TEntry& entry : FEntries)
        if (entry.Kind == kind && entry.Day == day && entry.Msecs == msecs && entry.Now == now)
            return &entry.Value;
    return nullptr;
}

void TDateMemo::Remember(int kind, qint64 day, int msecs, const QDateTime& now, const QDateTime& value) {
    FEntries[FNext] = {kind, day, msecs, now, value};
    FNext = (FNext + 1) % Size;
}

TDateMemoScope::TDateMemoScope(TDateMemo& memo) : FOuter(CurrentMemo) {
    CurrentMemo = &memo;
}

TDateMemoScope::~TDateMemoScope() {
    CurrentMemo = FOuter;
}

QDateTime LocalDateTime(const QDate& date, const QTime& time, bool nextDay) {
    const QDate day = nextDay ? date.addDays(1) : date;
    if (!CurrentMemo || !day.isValid() || !time.isValid())
        return MakeLocalDateTime(day, time);
    const int msecs = time.msecsSinceStartOfDay();
    if (const QDateTime* known = CurrentMemo->Find(mkLocal, day.toJulianDay(), msecs, QDateTime()))
        return *known;
    const QDateTime made = MakeLocalDateTime(day, time);
    CurrentMemo->Remember(mkLocal, day.toJulianDay(), msecs, QDateTime(), made);
    return made;
}

QDateTime DateInRecentYear(int month, int day, const QTime& time, bool nextDay, const QDateTime& now) {
    if (!CurrentMemo || !time.isValid())
        return MakeDateInRecentYear(month, day, time, nextDay, now);
    // The key: month and day, the next-day flag, the clock and the moment "now".
    const qint64 monthDay = month * 64 + day * 2 + (nextDay ? 1 : 0);
    const int msecs = time.msecsSinceStartOfDay();
    if (const QDateTime* known = CurrentMemo->Find(mkRecentYear, monthDay, msecs, now))
        return *known;
    const QDateTime made = MakeDateInRecentYear(month, day, time, nextDay, now);
    CurrentMemo->Remember(mkRecentYear, monthDay, msecs, now, made);
    return made;
}

int FullYear(int year, qsizetype digits) {
    if (digits != 2)
        return year;
    return year + (year < 70 ? 2000 : 1900);
}

TFtpListItemType LinkKindOf(const QString& target) {
    return target.endsWith(QLatin1Char('/')) ? litSymbolicLinkDir : litSymbolicLink;
}

} // namespace FtpListText
