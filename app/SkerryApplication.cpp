#include "app/SkerryApplication.h"

#include "platform/gui/ErrorHandler.h"

TSkerryApplication::TSkerryApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // The application name titles the message boxes; a display name is left unset, since Qt
    // would append it to every window title.
    setApplicationName(QStringLiteral("Skerry"));
}

bool TSkerryApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    RunReportingErrors([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
