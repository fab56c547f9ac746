#pragma once
// Shared pieces of the ftp tests that talk to the loopback test server: the connection modes
// the tests run in, a connected client and small local file helpers.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "ftp/FtpClient.h"
#include "tests/support/FtpTestServer.h"

// Passive or active data connections over IPv4 or IPv6.
struct TFtpMode {
    bool Passive;
    bool Ipv6;
};

std::string FtpModeName(const TFtpMode& mode);

// A client set up for the server (host, port, login, mode), not yet connected.
std::unique_ptr<TFtpClient> MakeFtpClient(const TFtpTestServer& server, bool passive);

// Bytes that do not repeat within a few MiB, so a misplaced chunk shows.
QByteArray PatternBytes(qsizetype size, quint32 seed = 1);
