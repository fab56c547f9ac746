#pragma once
// Moved to tests/support/QtPrinters.h, shared by every test folder.
#include "tests/support/QtPrinters.h"
