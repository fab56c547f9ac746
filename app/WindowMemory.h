#pragma once
#include <QString>

class TMainForm;

// What the main window looks like between runs: its size and place, the height of the log
// below the splitter, the widths the user gave the list's columns, the list's view style and
// its order. Kept with QSettings in "window.ini" of the user's configuration folder for the
// application (never the working folder, which holds the connection settings); a missing or
// unreadable file leaves the window as it is made.
class TWindowMemory {
public:
    // Empty when the desktop names no configuration folder: nothing is kept then.
    static QString FileName();
    static void Restore(TMainForm& form);
    static void Save(const TMainForm& form);
};
