#pragma once
#include <QString>
#include <exception>
#include <functional>

// The program's handler of uncaught errors. Qt's event loop does not carry exceptions, so
// every place where an event enters the program's own code (a key, a mouse click, an action,
// a drop) runs that code through RunReportingErrors: an error that escapes it goes to one
// process-wide handler instead of crossing the event loop. The default handler shows the
// error's text in an error message box through the prompt service; tests replace it.
using TUncaughtErrorHandler = std::function<void(const QString& message)>;

// The text an uncaught error shows: the exception's message (what()), read as UTF-8.
QString UncaughtErrorText(const std::exception& error);

// Hands the text to the installed handler.
void ReportUncaughtError(const QString& message);

// Installs a handler and returns the one it replaces; an empty handler restores the default.
TUncaughtErrorHandler SetUncaughtErrorHandler(TUncaughtErrorHandler handler);

// Runs the code; any exception that escapes it is reported and swallowed. Returns false
// when the code ended by an error.
bool RunReportingErrors(const std::function<void()>& code);
