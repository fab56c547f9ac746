#pragma once
#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>

class QWidget;

// A set of the members of a small enumeration (ordinals 0 to 7), held in one byte with bit n
// standing for the member of ordinal n.
template <typename TEnum> class TByteSet {
public:
    constexpr TByteSet() = default;
    constexpr TByteSet(std::initializer_list<TEnum> members) {
        for (TEnum member : members)
            FBits |= Bit(member);
    }
    static constexpr TByteSet FromBits(quint8 bits) {
        TByteSet set;
        set.FBits = bits;
        return set;
    }

    constexpr quint8 Bits() const { return FBits; }
    constexpr bool Contains(TEnum member) const { return (FBits & Bit(member)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr void Include(TEnum member) { FBits |= Bit(member); }
    constexpr void Exclude(TEnum member) { FBits &= quint8(~Bit(member)); }
    constexpr bool operator==(const TByteSet&) const = default;

private:
    static constexpr quint8 Bit(TEnum member) { return quint8(1u << unsigned(member)); }
    quint8 FBits = 0;
};

// Columns of the remote file list that may be hidden; the name column always shows.
enum TVisibleColumn { vcSize, vcDate, vcType };
using TVisibleColumns = TByteSet<TVisibleColumn>;

// Asks the host instead of a message box: confirm is in/out and starts as false.
using TGetConfirmationEvent = std::function<void(QObject* Sender, const QString& MessageText, bool& Confirm)>;

// How the browser component asks and reports: confirmations, error boxes, the password prompt
// at connect and the report of the server's verification support. Named "FtpOptionsBehaviour".
class TOptionsBehaviour : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool ShowErrorDialog MEMBER ShowErrorDialog)
    Q_PROPERTY(bool ShowPasswordDialog MEMBER ShowPasswordDialog)
    Q_PROPERTY(bool AutoVerifyFile MEMBER AutoVerifyFile)
public:
    explicit TOptionsBehaviour(QObject* owner = nullptr);

    // Yes/No question: the handler's answer when OnGetConfirmation is assigned (no box then),
    // otherwise true exactly when the user chose Yes.
    bool AskConfirmation(const QString& message);
    // Shows an error box with OK when ShowErrorDialog is set; otherwise does nothing.
    void ShowError(const QString& message);

    TGetConfirmationEvent OnGetConfirmation;
    bool ShowErrorDialog = false;
    bool ShowPasswordDialog = false;
    bool AutoVerifyFile = false;

private:
    QWidget* DialogParent() const;
};

// What the browser component shows: panels, columns, column widths, command images.
// Named "FtpOptionsView".
class TOptionsView : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool AutoWidth MEMBER AutoWidth)
    Q_PROPERTY(bool ShowLogWindow MEMBER ShowLogWindow)
    Q_PROPERTY(bool ShowRemoteDirectory MEMBER ShowRemoteDirectory)
public:
    explicit TOptionsView(QObject* owner = nullptr);

    // Images of the commands and their menu; none by default, at least 7 when set.
    std::optional<QList<QIcon>> ActionImages;
    bool AutoWidth = false;
    bool ShowLogWindow = true;
    bool ShowRemoteDirectory = true;
    TVisibleColumns VisibleColumns{vcSize, vcDate, vcType};
};
