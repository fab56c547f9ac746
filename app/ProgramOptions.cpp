#include "app/ProgramOptions.h"

#include "app/IniFile.h"

namespace {
const QString OptionsSection = QStringLiteral("OPTIONS");
const QString FileCommandsKey = QStringLiteral("FILECOMMANDS");
} // namespace

bool ReadFileCommandsAllowed(const QString& defaultSettingsFile) {
    return TIniFile(defaultSettingsFile).ReadBool(OptionsSection, FileCommandsKey, false);
}

void WriteFileCommandsAllowed(const QString& defaultSettingsFile, bool allowed) {
    TIniFile(defaultSettingsFile).WriteBool(OptionsSection, FileCommandsKey, allowed);
}
