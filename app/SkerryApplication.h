#pragma once
#include <QApplication>

// The application object. An error that escapes an event handler ends up here rather than
// crossing Qt's event loop: it goes to the program's handler of uncaught errors, which shows
// it in a message box, and the event counts as not handled.
class TSkerryApplication : public QApplication {
    Q_OBJECT
public:
    TSkerryApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
