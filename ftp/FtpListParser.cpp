#include "ftp/FtpListParser.h"

#include <QByteArrayView>
#include <QList>

#include "ftp/FtpListText.h"

namespace {

using FtpListText::AllDigits;
using FtpListText::DecodeName;
using FtpListText::IsSelfOrParentName;
using FtpListText::StripLineEnd;
using FtpListText::ToNumber;
using FtpListText::ToSmallNumber;

// MLSD (RFC 3659 7) ------------------------------------------------------------------------

// "YYYYMMDDHHMMSS" with optional ".sss" fractions, always UTC (RFC 3659 2.3).
QDateTime ParseMlsdTime(QByteArrayView value) {
    const qsizetype dot = value.indexOf('.');
    QByteArrayView main = dot >= 0 ? value.first(dot) : value;
    int milliseconds = 0;
    if (dot >= 0) {
        const QByteArrayView fraction = value.sliced(dot + 1);
        if (!AllDigits(fraction))
            return {};
        int scale = 100;
        for (qsizetype i = 0; i < fraction.size() && scale > 0; ++i, scale /= 10)
            milliseconds += (fraction[i] - '0') * scale;
    }
    if (main.size() != 14 || !AllDigits(main))
        return {};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    ToSmallNumber(main.sliced(0, 4), 4, year);
    ToSmallNumber(main.sliced(4, 2), 2, month);
    ToSmallNumber(main.sliced(6, 2), 2, day);
    ToSmallNumber(main.sliced(8, 2), 2, hour);
    ToSmallNumber(main.sliced(10, 2), 2, minute);
    ToSmallNumber(main.sliced(12, 2), 2, second);
    const QDate date(year, month, day);
    // RFC 3659 allows a leap second (60); it is taken as 59.
    const QTime time(hour, minute, qMin(second, 59), milliseconds);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

// The type fact (RFC 3659 7.5.1). False when its value is empty.
bool ApplyMlsdType(QByteArrayView value, TFtpListItem& item, bool& selfOrParent) {
    const QByteArray lower = value.toByteArray().toLower();
    selfOrParent = lower == "cdir" || lower == "pdir";
    if (lower.isEmpty())
        return false;
    if (lower == "file") {
        item.ItemType = litFile;
    } else if (lower == "dir" || selfOrParent) {
        item.ItemType = litDirectory;
    } else if (lower.startsWith("os.unix=slink") || lower.startsWith("os.unix=symlink")) {
        // "OS.unix=slink:target" names the target after the colon.
        const qsizetype colon = value.indexOf(':');
        item.LinkTarget = colon >= 0 ? DecodeName(value.sliced(colon + 1)) : QString();
        item.ItemType = FtpListText::LinkKindOf(item.LinkTarget);
    } else {
        item.ItemType = litOther; // devices, pipes and types this client does not know
    }
    return true;
}

// A unique fact longer than this is no identity this client keeps.
constexpr qsizetype MaxUniqueLength = 256;

// Where the facts end: at the first space (RFC 3659 7.2), or at a tab, which some servers
// put there instead. Fact values hold neither, so the name never takes in a fact.
qsizetype MlsdNameSeparator(QByteArrayView line) {
    for (qsizetype i = 0; i < line.size(); ++i)
        if (line[i] == ' ' || line[i] == '\t')
            return i;
    return -1;
}

// True when the facts of an MLSD line hold "type=cdir": the entry of the listed directory.
bool IsCurrentDirFacts(QByteArrayView line) {
    const qsizetype separator = MlsdNameSeparator(line);
    const QByteArray facts = line.first(separator < 0 ? line.size() : separator).toByteArray().toLower();
    for (const QByteArray& fact : facts.split(';'))
        if (fact == "type=cdir")
            return true;
    return false;
}

bool ParseMlsd(QByteArrayView line, TFtpListItem& item, bool& selfOrParent) {
    line = StripLineEnd(line);
    // Everything after the separator is the name.
    const qsizetype space = MlsdNameSeparator(line);
    if (space < 0 || space + 1 >= line.size())
        return false;
    TFtpListItem result;
    bool typed = false;
    selfOrParent = false;
    for (QByteArrayView rest = line.first(space); !rest.isEmpty();) {
        const qsizetype end = rest.indexOf(';');
        const QByteArrayView fact = end >= 0 ? rest.first(end) : rest;
        rest = end >= 0 ? rest.sliced(end + 1) : QByteArrayView();
        const qsizetype equals = fact.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = fact.first(equals).toByteArray().toLower();
        const QByteArrayView value = fact.sliced(equals + 1);
        if (name == "type") {
            typed = ApplyMlsdType(value, result, selfOrParent);
        } else if (name == "size") {
            result.SizeAvail = ToNumber(value, result.Size);
            if (!result.SizeAvail)
                result.Size = 0;
        } else if (name == "modify") {
            result.ModifiedDate = ParseMlsdTime(value);
        } else if (name == "unique") {
            if (value.size() <= MaxUniqueLength)
                result.Unique = QString::fromLatin1(value);
        }
    }
    if (!typed)
        return false;
    result.FileName = DecodeName(line.sliced(space + 1));
    item = result;
    return true;
}

} // namespace

bool TFtpListParser::ParseMlsdLine(const QByteArray& line, TFtpListItem& item) {
    bool selfOrParent = false;
    return ParseMlsd(line, item, selfOrParent);
}

QString TFtpListParser::MlsdDirectoryIdentity(const QByteArray& data) {
    TFtpListParser parser(true);
    parser.Feed(data);
    parser.Finish();
    return parser.DirectoryIdentity();
}

TFtpListItems TFtpListParser::ParseListing(const QByteArray& data, bool mlsd, TFtpListSystem system) {
    TFtpListParser parser(mlsd, system);
    parser.Feed(data);
    return parser.Finish();
}

// Reading a listing as it arrives ------------------------------------------------------------

namespace {
// The room an entry list starts with: 4 MiB, which the C library maps straight from the
// system (skerry-ftp and the window set that limit, see platform/HeapRetention.h). Pages are
// taken only as entries fill them, and growth beyond it is a remapping (the entries are
// relocatable), so a large listing is never held twice while its list grows.
constexpr qsizetype InitialRoom = 65536;
// Fewer entries than this are copied into a list of their own size at the end.
constexpr qsizetype SmallListing = 4096;
} // namespace

TFtpListParser::TFtpListParser(bool mlsd, TFtpListSystem system, const QDateTime& now)
    : FMlsd(mlsd), FSystem(system), FNow(now) {}

void TFtpListParser::Feed(QByteArrayView data) {
    const FtpListText::TDateMemoScope dates(FDates);
    while (!data.isEmpty()) {
        const qsizetype end = data.indexOf('\n');
        if (end < 0) {
            FPartial.append(data);
            return;
        }
        const QByteArrayView piece = data.first(end + 1);
        data = data.sliced(end + 1);
        if (FPartial.isEmpty()) {
            ReadLine(StripLineEnd(piece));
        } else {
            FPartial.append(piece);
            ReadLine(StripLineEnd(FPartial));
            FPartial.resize(0);
        }
    }
}

TFtpListItems TFtpListParser::Finish() {
    if (!FPartial.isEmpty()) {
        const FtpListText::TDateMemoScope dates(FDates);
        ReadLine(StripLineEnd(FPartial));
    }
    TFtpListItems items = std::move(FItems);
    FItems = TFtpListItems();
    if (items.size() < SmallListing) {
        // A copy of exactly their number: the reserved room goes back whole.
        TFtpListItems exact;
        exact.reserve(items.size());
        for (TFtpListItem& item : items)
            exact.append(std::move(item));
        items = std::move(exact);
    }
    // A large list keeps its room for growth: a squeeze would copy it whole, and the room's
    // pages were never touched, so they take no memory.
    FPartial = QByteArray();
    FLoneName = QByteArray();
    FHasLoneName = false;
    FSection = TFtpMainframeListParser::msNone;
    return items;
}

void TFtpListParser::ReadLine(QByteArrayView line) {
    if (FMlsd)
        ReadMlsdLine(line);
    else
        ReadListLine(line);
}

void TFtpListParser::ReadMlsdLine(QByteArrayView line) {
    TFtpListItem item;
    bool selfOrParent = false;
    if (!ParseMlsd(line, item, selfOrParent))
        return;
    if (!FDirectoryFound && IsCurrentDirFacts(line)) {
        FDirectoryFound = true;
        FDirectoryIdentity = item.Unique;
    }
    if (!selfOrParent && !IsSelfOrParentName(item.FileName))
        Keep(item);
}

void TFtpListParser::Keep(TFtpListItem& item) {
    if (FItems.capacity() == 0)
        FItems.reserve(InitialRoom);
    FItems.append(std::move(item));
}
