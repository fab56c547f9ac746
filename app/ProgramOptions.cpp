#include "app/ProgramOptions.h"

#include "app/IniFile.h"

namespace {
const QString OptionsSection = QStringLiteral("OPTIONS");
const QString FileCommandsKey = QStringLiteral("FILECOMMANDS");
const QString LanguageKey = QStringLiteral("LANGUAGE");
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
