#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include "ftp/FtpListItem.h"
#include "ftp/FtpListText.h"
#include "ftp/FtpMainframeListParser.h"

// The server's system as its SYST reply names it (RFC 959 4.1.3). It only decides which
// LIST grammar is tried first; a line that no grammar reads completely is skipped whatever
// the system.
enum TFtpListSystem { lsUnknown, lsUnix, lsWindows, lsVms, lsMvs, lsOs400, lsVm, lsNetWare, lsOs2 };

// Parses the lines of directory listings into entries. A line that cannot be parsed is
// skipped (false), never guessed. Names are decoded with TFtpNameCodec so that they go back
// to the server byte for byte. The LIST grammars live in one class per family of systems
// (TFtpUnixListParser, TFtpDosListParser, TFtpEplfListParser, TFtpVmsListParser,
// TFtpMainframeListParser, TFtpNameFirstListParser); this class tries them in turn.
// An object of it reads one listing piece by piece as it arrives (Feed, then Finish), so
// that the listing's text never has to be held whole: only the entries stay.
class TFtpListParser {
public:
    // mlsd selects the line parser; now decides the year of LIST dates that give none.
    explicit TFtpListParser(bool mlsd, TFtpListSystem system = lsUnknown,
                            const QDateTime& now = QDateTime::currentDateTime());
    // Reads every line that data completes; a line not yet ended waits for the next piece.
    void Feed(QByteArrayView data);
    // Reads the last line (which needs no line end) and hands over the entries, in the
    // order of the listing, in a list of exactly their number. One listing per parser.
    TFtpListItems Finish();
    // MLSD: the unique fact of the listed directory itself (see MlsdDirectoryIdentity), once
    // its line has been read.
    QString DirectoryIdentity() const { return FDirectoryIdentity; }

    // One MLSD line (RFC 3659 7.2): "fact=value;fact=value; name". Entries of type cdir and
    // pdir ("." and "..") are returned with their names so callers can skip them. A line
    // without a type fact is skipped. Dates (modify) are UTC.
    [[nodiscard]] static bool ParseMlsdLine(const QByteArray& line, TFtpListItem& item);
    // The unique fact of the listed directory itself (its cdir entry) in an MLSD listing;
    // empty when the listing has no such entry or fact.
    static QString MlsdDirectoryIdentity(const QByteArray& data);
    // One LIST line of any known form. Header, summary and other non-entry lines give false.
    // Dates are the server's local time, taken as given, unless the line names its zone; a
    // date without a year gets the year that puts it at most one day after now.
    static bool ParseListLine(const QByteArray& line, TFtpListItem& item);
    static bool ParseListLine(const QByteArray& line, TFtpListItem& item, const QDateTime& now,
                              TFtpListSystem system = lsUnknown);
    // A whole listing (lines ended by CR LF or LF); mlsd selects the line parser. Leaves out
    // the entries for the directory itself and its parent (".", "..", cdir, pdir). LIST
    // listings are read as a whole where a format needs it: z/OS column titles say which
    // table follows, and an OpenVMS entry may continue on the next line.
    static TFtpListItems ParseListing(const QByteArray& data, bool mlsd, TFtpListSystem system = lsUnknown);
    // The system named by a SYST reply text, e.g. "UNIX Type: L8", "Windows_NT",
    // "MVS is the operating system of this server.".
    static TFtpListSystem SystemFromSystReply(const QString& text);

private:
    // One line without its line end.
    void ReadLine(QByteArrayView line);
    void ReadMlsdLine(QByteArrayView line);
    void ReadListLine(QByteArrayView line);
    void Keep(TFtpListItem& item);

    bool FMlsd;
    TFtpListSystem FSystem;
    QDateTime FNow;
    QByteArray FPartial; // the start of a line whose end has not come yet
    // LIST: an OpenVMS name too long for its column; the rest of its entry may be the next line.
    QByteArray FLoneName;
    bool FHasLoneName = false;
    TFtpMainframeListParser::TSection FSection = TFtpMainframeListParser::msNone;
    QString FDirectoryIdentity;
    bool FDirectoryFound = false;
    FtpListText::TDateMemo FDates; // in force while lines are read
    TFtpListItems FItems;
};
