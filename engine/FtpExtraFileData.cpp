#include "engine/FtpExtraFileData.h"

#include "platform/FileTypes.h"

qint32 TExtraFileData::SizeInKB() const {
    if (Size <= 0)
        return 0;
    return static_cast<qint32>((Size + 1023) / 1024);
}

void TExtraFileData::UpdateImageIndex() {
    ImageIndex = TFileTypes::Instance().IconIndex(Name, IsDirectory);
}

TExtraFileData* NewExtraFileData(const TFtpListItem& item) {
    auto* data = new TExtraFileData;
    data->Name = item.FileName;
    data->IsDirectory = item.ItemType == litDirectory || item.ItemType == litSymbolicLinkDir;
    if (item.SizeAvail)
        data->Size = item.Size;
    data->UpdateImageIndex();
    return data;
}
