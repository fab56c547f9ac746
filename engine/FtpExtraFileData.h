#pragma once
#include <QString>
#include <QtGlobal>

#include "ftp/FtpListItem.h"
#include "ftp/FtpListText.h"

// Describes one directory entry: what the tree walk examines and what every list item keeps.
class TExtraFileData {
public:
    qint32 ImageIndex = 0; // index into the file-type icon list (TFileTypes)
    QString Name;          // the entry's name as the server lists it, without a path
    qint64 Size = 0;       // bytes; 0 when the listing gave no size
    bool IsDirectory = false;
    // A link whose target the listing does not say is a folder or a file ("name -> target" of
    // LIST, a symlink fact of MLSD): the listed size is the link's own.
    bool IsLinkOfUnknownKind = false;

    bool IsParentDir() const { return IsDirectory && FtpListText::IsParentName(Name); }
    bool IsRealDir() const { return IsDirectory && !FtpListText::IsSelfOrParentName(Name); }
    // Size in KB of 1,024 bytes, rounded up; 0 bytes give 0. 64-bit, since listed sizes of
    // 2 TiB and more must not wrap.
    qint64 SizeInKB() const;
    // Recomputes ImageIndex from Name and IsDirectory (after a rename).
    void UpdateImageIndex();
};

// Builds the data of one listing entry; directories and links to directories count as
// directories, everything else as files. The icon is looked up by name only.
TExtraFileData* NewExtraFileData(const TFtpListItem& item);
