#include "app/SkerryErrors.h"

ESkerryError::ESkerryError(const QString& message)
    : std::runtime_error(message.toStdString()), FMessage(message) {}
