#include "component/FernviewError.h"

EFernviewError::EFernviewError(const QString& message)
    : std::runtime_error(message.toStdString()), FMessage(message) {}
