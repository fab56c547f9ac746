#pragma once
#include "platform/MessageError.h"

// Base of every error the application itself raises; the message is shown to the user as it is.
class ESkerryError : public EMessageError {
public:
    using EMessageError::EMessageError;
};

// A settings file could not be written.
class EIniFileError : public ESkerryError {
public:
    using ESkerryError::ESkerryError;
};
