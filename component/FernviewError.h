#pragma once
#include "platform/MessageError.h"

// An error the browser component raises itself (missing connection settings, no FTP client).
class EFernviewError : public EMessageError {
public:
    using EMessageError::EMessageError;
};
