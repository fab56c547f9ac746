#include "platform/gui/ErrorHandler.h"

#include <QApplication>
#include <QWidget>

#include "platform/gui/PromptService.h"

namespace {

void ShowInErrorBox(const QString& message) {
    Prompts()->ShowError(QApplication::activeWindow(), message);
}

TUncaughtErrorHandler& InstalledHandler() {
    static TUncaughtErrorHandler handler = &ShowInErrorBox;
    return handler;
}

} // namespace

QString UncaughtErrorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

void ReportUncaughtError(const QString& message) {
    // A handler that fails itself must not take the program down with the original error.
    try {
        InstalledHandler()(message);
    } catch (...) {
    }
}

TUncaughtErrorHandler SetUncaughtErrorHandler(TUncaughtErrorHandler handler) {
    if (!handler)
        handler = &ShowInErrorBox;
    TUncaughtErrorHandler previous = InstalledHandler();
    InstalledHandler() = std::move(handler);
    return previous;
}

bool RunReportingErrors(const std::function<void()>& code) {
    try {
        code();
        return true;
    } catch (const std::exception& error) {
        ReportUncaughtError(UncaughtErrorText(error));
    } catch (...) {
        ReportUncaughtError(QCoreApplication::translate("ErrorHandler", "An unknown error occurred."));
    }
    return false;
}
