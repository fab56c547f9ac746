#include "engine/FtpExtraFileData.h"

#include "engine/FtpNames.h"
#include "platform/FileTypes.h"

qint64 TExtraFileData::SizeInKB() const {
    return TFtpNames::SizeInKB(Size);
}

void TExtraFileData::UpdateImageIndex() {
    ImageIndex = TFileTypes::Instance().IconIndex(Name, IsDirectory);
}

TExtraFileData* NewExtraFileData(const TFtpListItem& item) {
    auto* data = new TExtraFileData;
    data->Name = item.FileName;
    data->IsDirectory = item.ItemType == litDirectory || item.ItemType == litSymbolicLinkDir;
    data->IsLinkOfUnknownKind = item.ItemType == litSymbolicLink;
    if (item.SizeAvail)
        data->Size = item.Size;
    data->UpdateImageIndex();
    return data;
}
