#pragma once
#include <QStringList>
#include <QWidget>
#include <functional>

class QComboBox;

// The bar above the remote file list: an editable drop-down box that shows the current remote
// directory and keeps every directory shown so far (first spelling kept, letter case ignored).
class TDirectoryPanel : public QWidget {
    Q_OBJECT
public:
    explicit TDirectoryPanel(QWidget* owner);

    QString GetDirectory() const;
    // Shows a directory and records it in the history unless it is empty or already there.
    void SetDirectory(const QString& value);
    QStringList History() const;
    // Replaces the history; the text shown stays as it is.
    void AssignHistory(const QStringList& history);
    // Receives the key code and modifiers of each key released in the box.
    // Enter is handed on only when it was also pressed in the box: the release of an Enter that
    // picked an entry in the drop-down, or closed a dialog, is no second command.
    void SetKeyUpHandler(std::function<void(int key, Qt::KeyboardModifiers modifiers)> handler);
    // Receives the folder that the user picked from the drop-down list (mouse or keys).
    void SetPickHandler(std::function<void(const QString& folder)> handler);

    QComboBox* DirectoryBox() const { return FDirectoryBox; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* FDirectoryBox;
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> FOnKeyUp;
    std::function<void(const QString& folder)> FOnPick;
    bool FEnterPressed = false; // an Enter was pressed in the box and not yet released
};
