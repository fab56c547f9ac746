#include "platform/FileTypes.h"

namespace {

constexpr qsizetype MaxRememberedKeys = 4096;

// Names that share their last one or two suffixes share their type; names without a dot are
// looked up whole. This keeps the glob matching off the hot path of a large listing.
QString TypeKey(const QString& name) {
    const qsizetype lastDot = name.lastIndexOf(u'.');
    if (lastDot <= 0)
        return name;
    const qsizetype previousDot = name.lastIndexOf(u'.', lastDot - 1);
    return QStringLiteral("file") + name.mid(previousDot > 0 ? previousDot : lastDot);
}

} // namespace

TFileTypes& TFileTypes::Instance() {
    static TFileTypes instance;
    return instance;
}

TFileTypes::TFileTypes() {
    IndexOfIcon(QStringLiteral("folder"), QStringLiteral("folder"));
}

QMimeType TFileTypes::MimeTypeOf(const QString& name) {
    const QString key = TypeKey(name);
    auto found = FTypeByKey.constFind(key);
    if (found != FTypeByKey.cend())
        return *found;
    const QMimeType type = FMimeDatabase.mimeTypeForFile(key, QMimeDatabase::MatchExtension);
    // Keys come from server listings: keep the memo bounded whatever names arrive.
    if (FTypeByKey.size() >= MaxRememberedKeys)
        FTypeByKey.clear();
    FTypeByKey.insert(key, type);
    return type;
}

int TFileTypes::IndexOfIcon(const QString& iconName, const QString& genericName) {
    auto found = FIndexByIconName.constFind(iconName);
    if (found != FIndexByIconName.cend())
        return *found;
    const int index = int(FIconNames.size());
    FIconNames.append(iconName);
    FGenericIconNames.append(genericName);
    FIndexByIconName.insert(iconName, index);
    return index;
}

int TFileTypes::IconIndex(const QString& name, bool isDirectory) {
    if (isDirectory)
        return FolderIconIndex;
    const QMimeType type = MimeTypeOf(name);
    return IndexOfIcon(type.iconName(), type.genericIconName());
}

QString TFileTypes::IconName(int index) const {
    return index >= 0 && index < FIconNames.size() ? FIconNames[index] : QString();
}

QString TFileTypes::GenericIconName(int index) const {
    return index >= 0 && index < FGenericIconNames.size() ? FGenericIconNames[index] : QString();
}

int TFileTypes::IconCount() const {
    return int(FIconNames.size());
}

QString TFileTypes::Description(const QString& name) {
    const QMimeType type = MimeTypeOf(name);
    if (!type.isValid() || type.isDefault())
        return QString();
    return type.comment();
}
