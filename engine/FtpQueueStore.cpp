/*
 * Turns the unfinished rows of a transfer queue into one compact JSON file and back. Save filters
 * and measures the rows, has RowObject build an object for each and replaces the file in one step.
 * Load checks the file's kind and size, hands the text to ReadRows and sorts the accepted rows
 * into groups by server. Writing and reading share the key constants, DirectionName, StateName and
 * the limits of TFtpQueueStore, so a change to one side has to fit the other. The first fault
 * found while parsing rejects the whole file, which Load then renames through SetAside.
 */
#include "engine/FtpQueueStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <optional>

#include "ftp/FtpNameCodec.h"
#include "platform/TextLookup.h"

namespace {

const QString KeyFormat = QStringLiteral("format");
const QString KeyRows = QStringLiteral("rows");
const QString KeyName = QStringLiteral("name");
const QString KeyDirection = QStringLiteral("direction");
const QString KeyRemotePath = QStringLiteral("remotePath");
const QString KeyLocalPath = QStringLiteral("localPath");
const QString KeySize = QStringLiteral("size");
const QString KeyBytesDone = QStringLiteral("bytesDone");
const QString KeyState = QStringLiteral("state");
const QString KeyReason = QStringLiteral("reason");
const QString KeyHost = QStringLiteral("host");
const QString KeyPort = QStringLiteral("port");
const QString KeyLogin = QStringLiteral("login");
const QString KeyProtocol = QStringLiteral("protocol");

// Integers up to 2^53 survive a JSON double exactly; sizes beyond that are no real files.
constexpr qint64 MaxExactInteger = qint64(1) << 53;

QString DirectionName(TFtpTransferDirection direction) {
    return direction == tdUpload ? QStringLiteral("upload") : QStringLiteral("download");
}

// States without a name of their own are stored as "queued", so a row that was running when the
// program ended is read back as waiting. Finished rows do not get here from Save, which skips them
// first.
QString StateName(TFtpTransferState state) {
    switch (state) {
    case tsFailed:
        return QStringLiteral("failed");
    case tsStopped:
        return QStringLiteral("stopped");
    default:
        return QStringLiteral("queued");
    }
}

// The length counts UTF-16 units. Save and TRowReader use the same test, so a text within the
// limit when written passes it again when read.
bool TextFits(const QString& text) {
    return text.size() <= TFtpQueueStore::MaxTextLength;
}

// Covers the texts only. The numbers need no test here because RowObject clamps them into the
// range the reader accepts.
bool RowFits(const TFtpTransferRow& row) {
    return TextFits(row.Name) && TextFits(row.RemotePath) && TextFits(row.LocalPath) &&
           TextFits(row.FailureReason) && TextFits(row.Server.Host) && TextFits(row.Server.Login) &&
           TextFits(row.Server.Protocol);
}

// A name from the server that was not valid UTF-8 holds lone surrogates for its odd bytes
// (TFtpNameCodec), which JSON text cannot carry: such a text goes as its bytes in Base64
// under the key with "Bytes" appended, so that it comes back byte for byte.
const QString BytesSuffix = QStringLiteral("Bytes");

// Writes exactly one of the two keys. TRowReader::Text relies on that and refuses a row that has
// both.
void InsertText(QJsonObject& object, const QString& key, const QString& text) {
    if (text.isValidUtf16())
        object.insert(key, text);
    else
        object.insert(key + BytesSuffix, QString::fromLatin1(TFtpNameCodec::Encode(text).toBase64()));
}

QJsonObject RowObject(const TFtpTransferRow& row) {
    QJsonObject object;
    InsertText(object, KeyName, row.Name);
    object.insert(KeyDirection, DirectionName(row.Direction));
    InsertText(object, KeyRemotePath, row.RemotePath);
    InsertText(object, KeyLocalPath, row.LocalPath);
    // The clamps match the ranges that Read accepts: a Size of -5 is stored as -1, a BytesDone of
    // -5 as 0. Without them one odd number would make the whole file count as damaged at the next
    // start.
    object.insert(KeySize, double(std::clamp<qint64>(row.Size, -1, MaxExactInteger)));
    object.insert(KeyBytesDone, double(std::clamp<qint64>(row.BytesDone, 0, MaxExactInteger)));
    object.insert(KeyState, StateName(row.State));
    // Other states store no reason, which is why the reader takes an absent reason as an empty
    // one.
    if (row.State == tsFailed)
        InsertText(object, KeyReason, row.FailureReason);
    InsertText(object, KeyHost, row.Server.Host);
    object.insert(KeyPort, int(row.Server.Port));
    InsertText(object, KeyLogin, row.Server.Login);
    InsertText(object, KeyProtocol, row.Server.Protocol);
    return object;
}

// Reads one row; on a fault, fault names it and nothing is returned.
class TRowReader {
public:
    TRowReader(const QJsonObject& object, QString& fault) : FObject(object), FFault(fault) {}

    std::optional<TFtpTransferRow> Read() {
        TFtpTransferRow row;
        row.Name = Text(KeyName, false);
        row.RemotePath = Text(KeyRemotePath, false);
        row.LocalPath = Text(KeyLocalPath, false);
        row.Server.Host = Text(KeyHost, false);
        row.Server.Login = Text(KeyLogin, true);
        row.Server.Protocol = Text(KeyProtocol, false);
        row.FailureReason = FObject.contains(KeyReason) || FObject.contains(KeyReason + BytesSuffix)
                                ? Text(KeyReason, true)
                                : QString();
        row.Size = Integer(KeySize, -1, MaxExactInteger);
        row.BytesDone = Integer(KeyBytesDone, 0, MaxExactInteger);
        // The range is checked before the narrowing to 16 bits, so 70000 is refused instead of
        // wrapping to 4464.
        row.Server.Port = quint16(Integer(KeyPort, 1, 65535));
        const QString direction = Text(KeyDirection, false);
        // The comparison uses the names that the writer produces. "download" assigns nothing and
        // leaves the row's initial direction; another word is a fault.
        if (direction == DirectionName(tdUpload))
            row.Direction = tdUpload;
        else if (direction != DirectionName(tdDownload))
            Fail(KeyDirection);
        // As with the direction, "queued" leaves the initial state as it is and an unknown word is
        // a fault.
        const QString state = Text(KeyState, false);
        if (state == StateName(tsFailed))
            row.State = tsFailed;
        else if (state == StateName(tsStopped))
            row.State = tsStopped;
        else if (state != StateName(tsQueued))
            Fail(KeyState);
        if (!FFault.isEmpty())
            return std::nullopt;
        return row;
    }

private:
    // Takes a text from its plain key or from the Base64 twin that InsertText writes. A missing
    // key, a value of another type and a text over the limit are faults; an empty text is one only
    // where mayBeEmpty is false.
    QString Text(const QString& key, bool mayBeEmpty) {
        QJsonValue value = FObject.value(key);
        QString text = value.toString();
        const QJsonValue bytes = FObject.value(key + BytesSuffix);
        if (!bytes.isUndefined()) {
            // Decoding stops at the first character that is not Base64, so a corrupted name is
            // reported instead of coming back altered.
            const auto decoded = QByteArray::fromBase64Encoding(bytes.toString().toLatin1(),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            // Both forms in one row contradict each other, and neither is preferred.
            if (!bytes.isString() || !value.isUndefined() || !decoded) {
                Fail(key + BytesSuffix);
                return QString();
            }
            // The string test below looks at value, which is undefined when only the Base64 key
            // exists; without this line each such text would be refused.
            value = bytes;
            text = TFtpNameCodec::Decode(*decoded);
        }
        // The limits apply to the decoded text, not to its longer Base64 form.
        if (!value.isString() || (!mayBeEmpty && text.isEmpty()) || !TextFits(text)) {
            Fail(key);
            return QString();
        }
        return text;
    }

    // JSON numbers arrive as doubles, so a whole number has to be proved: 12.5 becomes 12 in the
    // conversion and no longer equals itself. The lowest value returned after a fault is only a
    // filler, as Read then gives no row.
    qint64 Integer(const QString& key, qint64 lowest, qint64 highest) {
        const QJsonValue value = FObject.value(key);
        const double number = value.toDouble();
        if (!value.isDouble() || number != double(qint64(number)) || number < double(lowest) ||
            number > double(highest)) {
            Fail(key);
            return lowest;
        }
        return qint64(number);
    }

    // Later faults do not overwrite the first one.
    void Fail(const QString& key) {
        if (FFault.isEmpty())
            FFault =
                FernviewText(TFernviewText::Id("the entry \"%1\" of a row is missing or wrong")).arg(key);
    }

    const QJsonObject& FObject;
    QString& FFault;
};

// The rows of the file's text; on a fault, fault says what is wrong.
QList<TFtpTransferRow> ReadRows(const QByteArray& text, QString& fault) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fault = FernviewText(TFernviewText::Id("it is no JSON text (%1 at byte %2)"))
                    .arg(parseError.errorString())
                    .arg(parseError.offset);
        return {};
    }
    const QJsonObject top = document.object();
    const QJsonValue format = top.value(KeyFormat);
    // A top level that is an array yields an empty object here, so the document itself is asked
    // too. The version must match exactly; other numbers are refused, not converted.
    if (!document.isObject() || !format.isDouble() ||
        format.toDouble() != double(TFtpQueueStore::FormatVersion)) {
        fault = FernviewText(TFernviewText::Id("it is not a transfer queue of format %1"))
                    .arg(TFtpQueueStore::FormatVersion);
        return {};
    }
    const QJsonValue rowsValue = top.value(KeyRows);
    if (!rowsValue.isArray() || rowsValue.toArray().size() > TFtpQueueStore::MaxRows) {
        fault = FernviewText(TFernviewText::Id("its list of rows is missing or longer than %1"))
                    .arg(TFtpQueueStore::MaxRows);
        return {};
    }
    QList<TFtpTransferRow> rows;
    const QJsonArray array = rowsValue.toArray();
    // One bad row discards the rows already collected, so the caller gets the full list or an
    // empty one with fault set.
    for (const QJsonValue& value : array) {
        if (!value.isObject()) {
            fault = FernviewText(TFernviewText::Id("a row is not an object"));
            return {};
        }
        TRowReader reader(value.toObject(), fault);
        const std::optional<TFtpTransferRow> row = reader.Read();
        if (!row)
            return {};
        rows.append(*row);
    }
    return rows;
}

} // namespace

QString TFtpQueueStore::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/transfer-queue.json");
}

// Goes through the rows in their order and keeps each one that still fits. A row that is too long
// or too big is passed over, not the end of the list, so a smaller one after it can still be
// stored.
bool TFtpQueueStore::Save(const QList<TFtpTransferRow>& rows, QString* error, int* leftOut) const {
    // Room for the frame around the rows: {"format":1,"rows":[ ... ]} and a line end.
    constexpr qint64 FrameBytes = 64;
    QJsonArray array;
    qint64 bytes = FrameBytes;
    int unfinished = 0;
    for (const TFtpTransferRow& row : rows) {
        if (row.Finished())
            continue;
        ++unfinished;
        if (array.size() >= MaxRows || !RowFits(row))
            continue;
        const QJsonObject object = RowObject(row);
        // The row is measured in the same compact form in which it is written; the extra byte is
        // the comma between rows. The sum therefore does not fall below the real file size, and
        // Load does not reject the file as too large.
        const qint64 rowBytes = QJsonDocument(object).toJson(QJsonDocument::Compact).size() + 1;
        if (bytes + rowBytes > MaxFileBytes)
            continue;
        bytes += rowBytes;
        array.append(object);
    }
    // Set before the file is touched, so the count is there even when writing fails.
    if (leftOut)
        *leftOut = unfinished - int(array.size());
    // With nothing to store, an old file has to go, or the next Load would bring back rows of an
    // earlier save.
    if (array.isEmpty()) {
        if (QFile::exists(FPath) && !QFile::remove(FPath)) {
            if (error)
                *error = FernviewText(TFernviewText::Id("cannot remove %1")).arg(FPath);
            return false;
        }
        return true;
    }
    // The result is not looked at: if the folder cannot be made, opening the file fails below and
    // that error is reported.
    QDir().mkpath(QFileInfo(FPath).absolutePath());
    QJsonObject top;
    top.insert(KeyFormat, FormatVersion);
    top.insert(KeyRows, array);
    QSaveFile file(FPath);
    // QSaveFile writes to a temporary file and puts it in place of the old one in commit(), so a
    // failure at one of these three steps leaves the previous queue as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(QJsonDocument(top).toJson(QJsonDocument::Compact) + '\n') < 0 || !file.commit()) {
        if (error)
            *error = FernviewText(TFernviewText::Id("cannot write %1: %2")).arg(FPath, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}

TFtpQueueLoad TFtpQueueStore::Load() const {
    TFtpQueueLoad result;
    const QFileInfo info(FPath);
    if (!info.exists())
        return result;
    QString fault;
    QList<TFtpTransferRow> rows;
    QFile file(FPath);
    if (!info.isFile()) {
        fault = FernviewText(TFernviewText::Id("it is not a file"));
    } else if (info.size() > MaxFileBytes) {
        fault = FernviewText(TFernviewText::Id("it is larger than %1 bytes")).arg(MaxFileBytes);
    } else if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable is not damaged: leave it where it is and say so.
        result.Message = FernviewText(TFernviewText::Id("The transfer queue %1 cannot be read: %2"))
                             .arg(FPath, file.errorString());
        return result;
    } else {
        // Reading is bounded on its own, because the file may have grown since its size was taken
        // above.
        rows = ReadRows(file.read(MaxFileBytes + 1), fault);
    }
    // Closed before SetAside renames it, as Windows does not let a file be renamed while it is
    // open this way.
    file.close();
    if (!fault.isEmpty()) {
        QString moveError;
        result.SetAsidePath = SetAside(&moveError);
        if (result.SetAsidePath.isEmpty())
            result.Message =
                FernviewText(TFernviewText::Id("The transfer queue %1 is damaged (%2) and could not be "
                                               "set aside: %3"))
                    .arg(FPath, fault, moveError);
        else
            result.Message =
                FernviewText(TFernviewText::Id("The transfer queue %1 is damaged (%2); it was set aside "
                                               "as %3 and the queue starts empty."))
                    .arg(FPath, fault, result.SetAsidePath);
        return result;
    }
    // Rows of servers A, B, A give group A with two rows, then group B with one. Within a group
    // the rows keep the order of the file.
    for (const TFtpTransferRow& row : rows) {
        auto group = std::find_if(result.Groups.begin(), result.Groups.end(),
                                  [&](const TFtpQueueGroup& g) { return g.Server == row.Server; });
        if (group == result.Groups.end()) {
            result.Groups.append(TFtpQueueGroup{row.Server, {}});
            // Appending may move the list's storage, so the iterator is taken anew.
            group = result.Groups.end() - 1;
        }
        group->Rows.append(row);
    }
    return result;
}

// Renames the damaged file to a free name with the suffix ".damaged" (and a number when that
// is taken); returns the new path, or an empty one with error set.
QString TFtpQueueStore::SetAside(QString* error) const {
    // The names tried are ".damaged", then ".damaged-2" up to ".damaged-1000"; earlier copies are
    // not overwritten. Only a taken name leads to the next number: a rename that fails ends the
    // search with its error.
    for (int n = 1; n <= 1000; ++n) {
        const QString aside =
            n == 1 ? FPath + QStringLiteral(".damaged") : FPath + QStringLiteral(".damaged-%1").arg(n);
        if (QFileInfo::exists(aside))
            continue;
        QFile file(FPath);
        if (file.rename(aside))
            return aside;
        *error = file.errorString();
        return QString();
    }
    *error = FernviewText(TFernviewText::Id("too many damaged copies are kept beside it"));
    return QString();
}
