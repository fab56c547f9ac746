#pragma once
#include <QString>

// Splits the Host setting into a host and a port: "ftp.example.org", "192.0.2.1",
// "[2001:db8::1]" or an unbracketed IPv6 address, each optionally followed by ":port" (not
// for an unbracketed IPv6 address), which overrides the default port. False for an empty
// host or a port that is not a number from 1 to 65535.
[[nodiscard]] bool ParseFtpHost(const QString& spec, quint16 defaultPort, QString& host, quint16& port);
