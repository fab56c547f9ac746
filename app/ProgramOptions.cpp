#include "app/ProgramOptions.h"

#include "app/IniFile.h"

namespace {
const QString OptionsSection = QStringLiteral("OPTIONS");
const QString FileCommandsKey = QStringLiteral("FILECOMMANDS");
const QString LanguageKey = QStringLiteral("LANGUAGE");
const QString ParallelKey = QStringLiteral("PARALLEL");
constexpr int MaxParallelTransfers = 10;
} // namespace

bool ReadFileCommandsAllowed(const QString& defaultSettingsFile) {
    return TIniFile(defaultSettingsFile).ReadBool(OptionsSection, FileCommandsKey, false);
}

void WriteFileCommandsAllowed(const QString& defaultSettingsFile, bool allowed) {
    TIniFile(defaultSettingsFile).WriteBool(OptionsSection, FileCommandsKey, allowed);
}

QString ReadLanguage(const QString& defaultSettingsFile) {
    return TIniFile(defaultSettingsFile).ReadString(OptionsSection, LanguageKey, QString()).toLower();
}

void WriteLanguage(const QString& defaultSettingsFile, const QString& language) {
    TIniFile(defaultSettingsFile).WriteString(OptionsSection, LanguageKey, language);
}

int ReadParallelTransfers(const QString& defaultSettingsFile) {
    const QString text = TIniFile(defaultSettingsFile).ReadString(OptionsSection, ParallelKey, QString());
    bool number = false;
    const int value = text.trimmed().toInt(&number, 10);
    return number ? qBound(1, value, MaxParallelTransfers) : DefaultParallelTransfers;
}
