#include "platform/FileTypes.h"

#include "platform/TextFormat.h"
#include "platform/TextLookup.h"

namespace {

// Keys come from server listings: the memo starts over at this size whatever names arrive.
constexpr qsizetype MaxRememberedKeys = 4096;

// The key of a suffix: a file name made of it, as the glob matching expects ("file.gz").
QString FileKey(QStringView suffix) {
    QString key;
    key.reserve(4 + suffix.size());
    key += u"file";
    key += suffix;
    return key;
}

// Names that share their last one or two suffixes share their icon; names without a dot are
// looked up whole. This keeps the glob matching off the hot path of a large listing.
QString IconKey(const QString& name) {
    const qsizetype lastDot = name.lastIndexOf(u'.');
    if (lastDot <= 0)
        return name;
    const qsizetype previousDot = name.lastIndexOf(u'.', lastDot - 1);
    return FileKey(QStringView(name).mid(previousDot > 0 ? previousDot : lastDot));
}

// The type text used when nothing is registered: "<EXT> File", or "File".
QString FallbackTypeText(QStringView extension) {
    if (extension.size() <= 1)
        return FernviewText(TFernviewText::Id("File"));
    return FormatText(FernviewText(TFernviewText::Id("%s File")), {AsciiUpper(extension.mid(1).toString())})
        .trimmed();
}

} // namespace

QString AsciiUpper(QString text) {
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - (u'a' - u'A'));
    return text;
}

TFileTypes& TFileTypes::Instance() {
    static TFileTypes instance;
    return instance;
}

TFileTypes::TFileTypes() {
    IndexOfIcon(QStringLiteral("folder"), QStringLiteral("folder"));
}

TFileTypes::TKnownType& TFileTypes::Known(const QString& key) {
    auto found = FKnown.find(key);
    if (found != FKnown.end())
        return *found;
    if (FKnown.size() >= MaxRememberedKeys)
        FKnown.clear();
    TKnownType known;
    known.Type = FMimeDatabase.mimeTypeForFile(key, QMimeDatabase::MatchExtension);
    return *FKnown.insert(key, known);
}

const QString& TFileTypes::DescriptionOf(TKnownType& known) {
    if (!known.HasDescription) {
        known.HasDescription = true;
        if (known.Type.isValid() && !known.Type.isDefault())
            known.Description = known.Type.comment();
    }
    return known.Description;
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
    TKnownType& known = Known(IconKey(name));
    if (known.IconIndex < 0)
        known.IconIndex = IndexOfIcon(known.Type.iconName(), known.Type.genericIconName());
    return known.IconIndex;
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
    return DescriptionOf(Known(IconKey(name)));
}

QString TFileTypes::TypeText(const QString& fileName, bool isFolder) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QStringView extension = dot < 0 ? QStringView() : QStringView(fileName).mid(dot);
    if (isFolder)
        return FolderTypeText();
    if (extension.isEmpty())
        return FallbackTypeText(extension);
    TKnownType& known = Known(FileKey(extension));
    if (known.TypeText.isEmpty()) {
        const QString& description = DescriptionOf(known);
        known.TypeText = description.isEmpty() ? FallbackTypeText(extension) : description;
    }
    return known.TypeText;
}

void TFileTypes::ForgetTypeTexts() {
    for (TKnownType& known : FKnown) {
        known.TypeText.clear();
        known.HasDescription = false; // the desktop's descriptions follow the default QLocale
        known.Description.clear();
    }
}

// The program's own text: the desktop's description of folders is missing in many languages.
QString TFileTypes::FolderTypeText() {
    return FernviewText(TFernviewText::Id("folder"));
}
