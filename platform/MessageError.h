#pragma once
#include <QString>
#include <stdexcept>

// Base of the errors that Skerry raises itself, in every layer (EFtpError, EFernviewError,
// ESkerryError): a message that says what failed, shown to the user as it is. what() holds it
// as UTF-8.
class EMessageError : public std::runtime_error {
public:
    explicit EMessageError(const QString& message);
    QString Message() const { return FMessage; }

private:
    QString FMessage;
};
