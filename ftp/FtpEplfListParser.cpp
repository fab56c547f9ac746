#include "ftp/FtpEplfListParser.h"

#include "ftp/FtpListText.h"

using namespace FtpListText;

namespace {

bool ApplyFact(QByteArrayView fact, TFtpListItem& item, bool& folder, bool& file) {
    if (fact.isEmpty())
        return true;
    switch (fact[0]) {
    case '/':
        folder = fact.size() == 1;
        return folder;
    case 'r':
        file = fact.size() == 1;
        return file;
    case 's':
        item.SizeAvail = ToNumber(fact.sliced(1), item.Size);
        return item.SizeAvail;
    case 'm': {
        qint64 seconds = 0;
        // Up to the year 9999; anything larger is no time.
        if (!ToNumber(fact.sliced(1), seconds) || seconds > 253402300799LL)
            return false;
        item.ModifiedDate = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        return true;
    }
    default:
        return true; // facts this client does not use
    }
}

} // namespace

bool TFtpEplfListParser::Parse(const TLine& line, TFtpListItem& item) {
    const QByteArrayView text = line.Text;
    if (text.size() < 3 || text[0] != '+')
        return false;
    const qsizetype tab = text.indexOf('\t');
    if (tab < 0 || tab + 1 >= text.size())
        return false;
    TFtpListItem result;
    bool folder = false, file = false;
    for (const QByteArrayView fact : QByteArrayView(text.sliced(1, tab - 1)).toByteArray().split(','))
        if (!ApplyFact(fact, result, folder, file))
            return false;
    // A line of no facts at all says nothing about its entry.
    if (text.sliced(1, tab - 1).count(',') == tab - 1)
        return false;
    if (!result.SizeAvail)
        result.Size = 0;
    result.ItemType = folder ? litDirectory : file ? litFile : litOther;
    result.FileName = DecodeName(text.sliced(tab + 1));
    item = result;
    return true;
}
