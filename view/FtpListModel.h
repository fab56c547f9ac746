#pragma once
#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "engine/FtpExtraFileData.h"

// One item of the remote file list: caption, its own entry data and what its three sub-texts
// (size, date, type) are made from. The size and date texts are formatted when shown.
struct TFtpListRow {
    static constexpr qint64 NoDate = std::numeric_limits<qint64>::min();

    QString Caption;
    TExtraFileData Data;       // owned by the item, stored in place
    qint64 DateMSecs = NoDate; // wall-clock milliseconds after 30 Dec 1899 00:00, > 0 when set
    QString TypeText;
    bool HasSizeText = false; // a file whose size the listing gave
};

// The flat item store behind every style of the remote file list. Rows are replaced or
// appended in batches and reordered in place, so that a listing of many thousands of entries
// costs one model signal, not one per entry.
class TFtpListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { NameColumn, SizeColumn, DateColumn, TypeColumn, ColumnCount };

    explicit TFtpListModel(QObject* parent = nullptr);
    ~TFtpListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    int Count() const { return int(FRows.size()); }
    const TFtpListRow& Row(int row) const { return FRows[size_t(row)]; }
    TFtpListRow& Row(int row) { return FRows[size_t(row)]; }
    const std::vector<TFtpListRow>& Rows() const { return FRows; }
    // Sub-text 0 (size), 1 (date) or 2 (type) of a row, as the columns show it.
    QString SubText(int row, int subIndex) const;
    QString SizeText(const TFtpListRow& row) const;
    QString DateText(const TFtpListRow& row) const;
    // Date texts in the format in use that together hold its widest forms: every month name,
    // every weekday name, both halves of the day, two-digit days and hours.
    QStringList DateTextSamples() const;
    // The date and time formats and the numbers of the current default QLocale (a new
    // language); the views show every row in them.
    void TakeLocale();

    void Append(std::vector<TFtpListRow>&& rows);
    void Clear();
    void RemoveRow(int row);
    // Puts the rows in the given order: order[i] is the old row that becomes row i.
    void Reorder(const std::vector<int>& order);

    void SetCaption(int row, const QString& caption);
    void SetTypeText(int row, const QString& text);
    // Every row's type text anew (rows without one, the ".." entry, keep none), with one signal.
    void SetTypeTexts(const std::function<QString(const TFtpListRow& row)>& typeText);
    void SetImageIndex(int row, int imageIndex);

    void SetColumnCaption(int column, const QString& caption);
    QString ColumnCaption(int column) const { return FCaptions[column]; }
    void SetColumnAlignment(int column, Qt::Alignment alignment);
    Qt::Alignment ColumnAlignment(int column) const { return FAlignments[column]; }
    void SetEditable(bool editable) { FEditable = editable; }
    bool Editable() const { return FEditable; }
    // While held, no name is editable, whatever Editable says (holds nest).
    void HoldEditing(bool held) { FEditHolds += held ? 1 : -1; }
    // Whether the name at index may be edited in place: the model is editable and the row is
    // not the ".." entry.
    bool IsEditable(const QModelIndex& index) const;

    // Called when an in-place edit of a caption ends with a text; the handler decides what
    // becomes of it (the caption is not changed here).
    std::function<void(int row, QString& text)> OnEdited;

private:
    void EmitRowChanged(int row, int firstColumn, int lastColumn);

    std::vector<TFtpListRow> FRows;
    QString FCaptions[ColumnCount];
    Qt::Alignment FAlignments[ColumnCount] = {Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft, Qt::AlignLeft};
    bool FEditable = false;
    int FEditHolds = 0;
    QString FDateFormat;
    QString FTimeFormat;
};
