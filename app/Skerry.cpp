// Skerry: the application's start. Creates the main window, shows it and runs the event loop
// until the window is closed.
#include "app/MainFrm.h"
#include "app/SkerryApplication.h"
#include "platform/HeapRetention.h"
#include "platform/LocalTimeZone.h"
#include "platform/gui/ErrorHandler.h"

int main(int argc, char** argv) {
    PinLocalTimeZone();
    KeepFreedHeapForReuse();
    TSkerryApplication application(argc, argv);
    int exitCode = 1;
    RunReportingErrors([&] {
        TMainForm mainForm;
        mainForm.show();
        exitCode = TSkerryApplication::exec();
    });
    return exitCode;
}
