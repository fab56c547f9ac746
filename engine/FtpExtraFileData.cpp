#include "engine/FtpExtraFileData.h"

#include "platform/FileTypes.h"

qint64 TExtraFileData::SizeInKB() const {
    if (Size <= 0)
        return 0;
    return Size / 1024 + (Size % 1024 != 0 ? 1 : 0);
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
