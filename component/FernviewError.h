#pragma once
#include <QString>
#include <stdexcept>

// An error the browser component raises itself (missing connection settings, no FTP client).
// what() holds the message as UTF-8.
class EFernviewError : public std::runtime_error {
public:
    explicit EFernviewError(const QString& message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};
