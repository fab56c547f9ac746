#pragma once
#include <QString>
#include <QStringList>

// The folders visited in one connection, in the order they were shown, with a place in them:
// Back and Forward move the place, a folder reached otherwise drops what lay ahead of it, as a
// web browser's history does. Folders are the server's own absolute paths.
class TFtpNavigationHistory {
public:
    // Going back or forward: the step the next arrival is meant to take (-1, 0 or +1).
    enum TStep { hsBack = -1, hsNew = 0, hsForward = 1 };

    // A folder has been listed. When it is the folder that step leads to, the place moves
    // there; otherwise (a new folder, or a step that led elsewhere) it becomes the newest
    // entry after the place, and what lay ahead is forgotten. The folder shown already
    // changes nothing.
    void Arrive(const QString& folder, TStep step = hsNew);
    bool CanGoBack() const { return FPlace > 0; }
    bool CanGoForward() const { return FPlace + 1 < FFolders.size(); }
    // The folder one step back or forward; empty when there is none.
    QString BackTarget() const { return CanGoBack() ? FFolders[FPlace - 1] : QString(); }
    QString ForwardTarget() const { return CanGoForward() ? FFolders[FPlace + 1] : QString(); }
    QString Current() const { return FPlace >= 0 ? FFolders[FPlace] : QString(); }
    const QStringList& Folders() const { return FFolders; }
    void Clear();

private:
    QStringList FFolders;
    qsizetype FPlace = -1;
};
