#include "tests/ftp/support/FtpClientFixture.h"

#include <QFile>
#include <stdexcept>

std::string FtpModeName(const TFtpMode& mode) {
    return std::string(mode.Passive ? "Passive" : "Active") + (mode.Ipv6 ? "Ipv6" : "Ipv4");
}

std::unique_ptr<TFtpClient> MakeFtpClient(const TFtpTestServer& server, bool passive) {
    auto client = std::make_unique<TFtpClient>();
    client->SetHost(server.Host());
    client->SetPort(server.Port());
    client->SetUsername(server.Username());
    client->SetPassword(server.Password());
    client->SetPassive(passive);
    client->SetConnectTimeout(10);
    client->SetReadTimeout(10);
    return client;
}

QByteArray PatternBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = char(state >> 24);
    }
    return bytes;
}
