// The LIST side of TFtpListParser: tries the grammar families in turn, the one the server's
// system suggests first, and reads the listing as a whole where a format needs it.
#include "ftp/FtpListParser.h"

#include "ftp/FtpDosListParser.h"
#include "ftp/FtpEplfListParser.h"
#include "ftp/FtpListText.h"
#include "ftp/FtpMainframeListParser.h"
#include "ftp/FtpNameFirstListParser.h"
#include "ftp/FtpUnixListParser.h"
#include "ftp/FtpVmsListParser.h"

namespace {

enum TFamily { fmUnix, fmDos, fmEplf, fmVms, fmMainframe, fmNameFirst };

TFamily FamilyOf(TFtpListSystem system) {
    switch (system) {
    case lsWindows:
    case lsOs2:
        return fmDos;
    case lsVms:
        return fmVms;
    case lsMvs:
    case lsOs400:
    case lsVm:
        return fmMainframe;
    default:
        return fmUnix;
    }
}

bool ParseWith(TFamily family, const FtpListText::TLine& line, TFtpListItem& item, const QDateTime& now,
               TFtpMainframeListParser::TSection section) {
    switch (family) {
    case fmUnix:
        return TFtpUnixListParser::Parse(line, item, now);
    case fmDos:
        return TFtpDosListParser::Parse(line, item);
    case fmEplf:
        return TFtpEplfListParser::Parse(line, item);
    case fmVms:
        return TFtpVmsListParser::Parse(line, item);
    case fmMainframe:
        return TFtpMainframeListParser::Parse(line, item, section);
    case fmNameFirst:
        return TFtpNameFirstListParser::Parse(line, item);
    }
    return false;
}

bool ParseListText(const FtpListText::TLine& line, TFtpListItem& item, const QDateTime& now,
                   TFtpListSystem system, TFtpMainframeListParser::TSection section) {
    if (line.Fields.isEmpty())
        return false;
    const TFamily first = FamilyOf(system);
    if (ParseWith(first, line, item, now, section))
        return true;
    for (const TFamily family : {fmUnix, fmDos, fmEplf, fmVms, fmMainframe, fmNameFirst})
        if (family != first && ParseWith(family, line, item, now, section))
            return true;
    return false;
}

} // namespace

bool TFtpListParser::ParseListLine(const QByteArray& line, TFtpListItem& item) {
    return ParseListLine(line, item, QDateTime::currentDateTime());
}

bool TFtpListParser::ParseListLine(const QByteArray& line, TFtpListItem& item, const QDateTime& now,
                                   TFtpListSystem system) {
    return ParseListText(FtpListText::SplitLine(FtpListText::StripLineEnd(line)), item, now, system,
                         TFtpMainframeListParser::msNone);
}

void TFtpListParser::ReadListLine(QByteArrayView text) {
    TFtpListItem item;
    // An OpenVMS name too long for its column, the rest of its entry on this line.
    if (FHasLoneName) {
        FHasLoneName = false;
        const QByteArray joined = FLoneName + ' ' + text.toByteArray();
        FLoneName = QByteArray();
        if (TFtpVmsListParser::Parse(FtpListText::SplitLine(joined), item)) {
            if (!FtpListText::IsSelfOrParentName(item.FileName))
                Keep(item);
            return;
        }
    }
    const FtpListText::TLine line = FtpListText::SplitLine(text);
    if (TFtpMainframeListParser::IsHeader(line, FSection))
        return;
    if (ParseListText(line, item, FNow, FSystem, FSection)) {
        if (!FtpListText::IsSelfOrParentName(item.FileName))
            Keep(item);
        return;
    }
    if (TFtpVmsListParser::IsLoneName(line)) {
        FLoneName = text.toByteArray();
        FHasLoneName = true;
    }
}

TFtpListSystem TFtpListParser::SystemFromSystReply(const QString& text) {
    const QString upper = text.trimmed().toUpper();
    const auto has = [&](const char* word) { return upper.contains(QLatin1String(word)); };
    if (has("WINDOWS"))
        return lsWindows;
    if (has("VMS"))
        return lsVms;
    if (has("MVS") || has("Z/OS"))
        return lsMvs;
    if (has("OS/400"))
        return lsOs400;
    if (upper.startsWith(QLatin1String("VM ")) || has("Z/VM") || has("VM/"))
        return lsVm;
    if (has("NETWARE"))
        return lsNetWare;
    if (has("OS/2"))
        return lsOs2;
    if (has("UNIX"))
        return lsUnix;
    return lsUnknown;
}
