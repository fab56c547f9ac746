#include "platform/MessageError.h"

EMessageError::EMessageError(const QString& message)
    : std::runtime_error(message.toStdString()), FMessage(message) {}
