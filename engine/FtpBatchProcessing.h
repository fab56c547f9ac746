#pragma once
// The tree collector and the three batch transporters.
#include "engine/FtpFileCollector.h"
#include "engine/FtpFileDeleter.h"
#include "engine/FtpFileDownloader.h"
#include "engine/FtpFileTransporter.h"
#include "engine/FtpFileUploader.h"
