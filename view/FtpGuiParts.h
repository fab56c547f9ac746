#pragma once
// The three panels of the browser component: directory bar, list container and log window.
#include "view/FtpCenterPanel.h"
#include "view/FtpDirectoryPanel.h"
#include "view/FtpLogPanel.h"
