#pragma once
#include <QString>

// A local symbolic link that stands for a server's link to a folder of the same downloaded
// tree: it points to the same folder, relative to the link's own folder, so the copy keeps
// working when it is moved. Both paths are local paths inside the download's folder.
class TFtpFolderLink {
public:
    enum TOutcome {
        flMade,  // the link was made
        flKept,  // an earlier download of the same tree made it already
        flFailed // Error() says why
    };

    TFtpFolderLink(const QString& localLink, const QString& localTarget);
    TOutcome Make();
    // The target as the link holds it (relative to the link's folder).
    const QString& Relative() const { return FRelative; }
    const QString& Error() const { return FError; }

private:
    QString FLocalLink;
    QString FRelative;
    QString FError;
};
