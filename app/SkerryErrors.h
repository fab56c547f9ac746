#pragma once
#include <QString>
#include <stdexcept>

// Base of every error the application itself raises; the message is shown to the user as it is.
class ESkerryError : public std::runtime_error {
public:
    explicit ESkerryError(const QString& message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};

// A settings file could not be written.
class EIniFileError : public ESkerryError {
public:
    using ESkerryError::ESkerryError;
};
