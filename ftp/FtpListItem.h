#pragma once
#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>

// Kind of a directory listing entry.
enum TFtpListItemType {
    litFile,
    litDirectory,
    litSymbolicLink,    // a link to a file, or a link whose target kind is unknown
    litSymbolicLinkDir, // a link known to point at a directory
    litOther            // devices, pipes, sockets and other special entries
};

// A text that most entries leave empty (a link's target, the server's identity), held in
// one pointer: an empty one costs 8 bytes instead of a QString's 24, which counts in a
// listing of 100,000 entries. Reads as a const QString&.
class TFtpSparseText {
public:
    TFtpSparseText() = default;
    TFtpSparseText(const QString& text) { *this = text; } // NOLINT: stands in for a QString
    TFtpSparseText& operator=(const QString& text) {
        if (text.isEmpty())
            FText.reset();
        else
            FText = new TData(text);
        return *this;
    }
    operator const QString&() const { return Text(); } // NOLINT: reads as a QString
    const QString& Text() const { return FText ? FText->Text : Empty(); }
    bool isEmpty() const { return !FText; }
    qsizetype size() const { return Text().size(); }
    QByteArray toUtf8() const { return Text().toUtf8(); }
    friend bool operator==(const TFtpSparseText& a, const TFtpSparseText& b) { return a.Text() == b.Text(); }
    friend bool operator==(const TFtpSparseText& a, const QString& b) { return a.Text() == b; }
    friend bool operator==(const QString& a, const TFtpSparseText& b) { return a == b.Text(); }
    friend bool operator!=(const TFtpSparseText& a, const QString& b) { return a.Text() != b; }
    friend bool operator!=(const QString& a, const TFtpSparseText& b) { return a != b.Text(); }

private:
    struct TData : QSharedData {
        explicit TData(const QString& text) : Text(text) {}
        QString Text;
    };
    static const QString& Empty() {
        static const QString empty;
        return empty;
    }
    QExplicitlySharedDataPointer<TData> FText;
};

// One entry of a detailed directory listing (MLSD or LIST). Kept small: a listing holds one
// per line.
struct TFtpListItem {
    QString FileName; // the entry's name, decoded losslessly (see TFtpNameCodec)
    qint64 Size = 0;
    QDateTime ModifiedDate;    // invalid when the listing gave no date
    TFtpSparseText LinkTarget; // "name -> target" forms of LIST; empty otherwise
    // The server's identity of what the entry names (the MLSD "unique" fact, RFC 3659
    // 7.5.2): equal values name the same file or folder. Empty when not given.
    TFtpSparseText Unique;
    TFtpListItemType ItemType = litFile;
    bool SizeAvail = false;
};
static_assert(sizeof(TFtpListItem) <= 64, "a listing holds one TFtpListItem per line");
// Every member moves by its bytes, so a growing list of entries is moved with realloc: with
// large lists that is the kernel's remapping, without a second copy held beside the first.
Q_DECLARE_TYPEINFO(TFtpListItem, Q_RELOCATABLE_TYPE);

using TFtpListItems = QList<TFtpListItem>;
