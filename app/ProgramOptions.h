#pragma once
#include <QString>

// Options of the program itself, kept in section "OPTIONS" of the default settings file
// ("skerry.ini"), beside the name of the last saved connection settings file.

// "FILECOMMANDS": whether the window grants the component its file commands (download,
// upload, delete, rename, new folder, transfer type). Off when missing. The component fixes
// its commands when it is loaded, so the value counts from the next start.
bool ReadFileCommandsAllowed(const QString& defaultSettingsFile);
// Raises EIniFileError when the file cannot be written.
void WriteFileCommandsAllowed(const QString& defaultSettingsFile, bool allowed);

// "LANGUAGE": the language of the window's texts, "en" or "de"; empty when the user never
// chose one (the window then follows the desktop's language).
QString ReadLanguage(const QString& defaultSettingsFile);
// Raises EIniFileError when the file cannot be written.
void WriteLanguage(const QString& defaultSettingsFile, const QString& language);
// "PARALLEL": how many connections a folder download or a drop upload uses at once, 1 to 10;
// 4 when missing or not a number (a value outside the range is brought into it).
constexpr int DefaultParallelTransfers = 4;
int ReadParallelTransfers(const QString& defaultSettingsFile);
