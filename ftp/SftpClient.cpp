#include "ftp/SftpClient.h"

#include <poll.h>
#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <cstring>
#include <mutex>

#include "ftp/FtpHostSpec.h"
#include "ftp/SftpClientImpl.h"
#include "ftp/SftpHostConfig.h"

namespace {

// The connect and the login wait in slices of this length, so that the wait hook is called
// and a stop is seen while the server is silent.
constexpr qint64 ConnectSliceMs = 50;

// Host key algorithms in libssh's own order of preference; the types known for a host move
// to the front, so a server offering several keys shows the one known_hosts holds.
const QStringList DefaultHostKeyAlgorithms = {
    QStringLiteral("ssh-ed25519"),         QStringLiteral("ecdsa-sha2-nistp521"),
    QStringLiteral("ecdsa-sha2-nistp384"), QStringLiteral("ecdsa-sha2-nistp256"),
    QStringLiteral("rsa-sha2-512"),        QStringLiteral("rsa-sha2-256"),
};

QStringList AlgorithmsOfKeyType(const QString& keyType) {
    if (keyType == QLatin1String("ssh-rsa"))
        return {QStringLiteral("rsa-sha2-512"), QStringLiteral("rsa-sha2-256")};
    return {keyType};
}

QString HomePath(const QString& relative) {
    return QDir::home().filePath(relative);
}

QString LocalUserName() {
    const passwd* entry = getpwuid(getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : qEnvironmentVariable("USER");
}

// Methods in the order the server's list bits are reported.
QStringList MethodNames(int methods) {
    QStringList names;
    if (methods & SSH_AUTH_METHOD_PUBLICKEY)
        names << QStringLiteral("publickey");
    if (methods & SSH_AUTH_METHOD_PASSWORD)
        names << QStringLiteral("password");
    if (methods & SSH_AUTH_METHOD_INTERACTIVE)
        names << QStringLiteral("keyboard-interactive");
    if (methods & SSH_AUTH_METHOD_GSSAPI_MIC)
        names << QStringLiteral("gssapi-with-mic");
    if (methods & SSH_AUTH_METHOD_HOSTBASED)
        names << QStringLiteral("hostbased");
    return names;
}

// Hands libssh the passphrase of the key being loaded.
struct TPassphraseRequest {
    const std::function<bool(const QString&, QString&)>* Ask = nullptr;
    QString KeyFile;
    bool Asked = false;
    bool Declined = false;
};

int PassphraseCallback(const char*, char* buffer, size_t length, int, int, void* userdata) {
    auto* request = static_cast<TPassphraseRequest*>(userdata);
    request->Asked = true;
    QString passphrase;
    if (!*request->Ask || !(*request->Ask)(request->KeyFile, passphrase)) {
        request->Declined = true;
        return -1;
    }
    const QByteArray bytes = passphrase.toUtf8();
    if (size_t(bytes.size()) >= length)
        return -1;
    std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
    buffer[bytes.size()] = '\0';
    return 0;
}

struct TKeyDeleter {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using TKeyPtr = std::unique_ptr<std::remove_pointer_t<ssh_key>, TKeyDeleter>;

} // namespace

TSftpClient::TSftpClient() : FImpl(std::make_unique<TImpl>(*this)) {}

TSftpClient::~TSftpClient() = default;

void TSftpClient::Connect() {
    const TOperation operation(*this);
    // A close request made since the last Disconnect() (from another thread, while the caller
    // was about to connect) ends this connect at its first wait.
    FImpl->Close();
    FImpl->Open();
}

void TSftpClient::RequestClose() {
    FImpl->FCloseRequested = true;
}

bool TSftpClient::Connected() const {
    return FImpl->IsOpen() && ssh_is_connected(FImpl->FSession);
}

void TSftpClient::Disconnect() {
    FImpl->FCloseRequested = false;
    FImpl->Close();
}

void TSftpClient::ForgetKeysTrustedOnce() {
    FImpl->FTrustedOnce.clear();
}

void TSftpClient::Abort() {
    if (FImpl->FOperations > 0 || FImpl->FTransferring)
        FImpl->FAbort = true;
}

TSftpClient::TOperation::TOperation(TSftpClient& client) : FClient(client) {
    if (FClient.FImpl->FOperations++ == 0)
        FClient.FImpl->FAbort = false;
}

TSftpClient::TOperation::~TOperation() {
    if (--FClient.FImpl->FOperations == 0)
        FClient.FImpl->FAbort = false;
}

bool TSftpClient::TransferInProgress() const {
    return FImpl->FTransferring;
}

void TSftpClient::TImpl::Close() {
    FInboxStart = FInboxEnd = 0;
    FAbandoned.clear();
    if (FChannel) {
        ssh_channel_free(FChannel);
        FChannel = nullptr;
    }
    if (FSession) {
        ssh_disconnect(FSession);
        ssh_free(FSession);
        FSession = nullptr;
    }
}

void TSftpClient::TImpl::StopPoint(const QString& what) {
    const auto stopIfAsked = [&] {
        if (FCloseRequested.exchange(false)) {
            Close();
            throw EFtpConnectionClosed(QStringLiteral("the connection was closed while %1").arg(what));
        }
        if (FAbort) {
            Close();
            throw EFtpAborted(QStringLiteral("stopped while %1; not connected").arg(what));
        }
    };
    stopIfAsked();
    if (!FOwner.OnWait || (FSinceWait.isValid() && FSinceWait.elapsed() < ConnectSliceMs))
        return;
    FSinceWait.start();
    try {
        FOwner.OnWait();
    } catch (...) {
        Close();
        throw;
    }
    stopIfAsked();
}

void TSftpClient::TImpl::WaitForSocket(qint64 waitMs) {
    const socket_t fd = ssh_get_fd(FSession);
    if (fd == SSH_INVALID_SOCKET) {
        ::poll(nullptr, 0, int(waitMs));
        return;
    }
    pollfd entry{};
    entry.fd = fd;
    entry.events = POLLIN;
    // While the TCP connect runs or data waits to go out, libssh waits for writability.
    if (ssh_get_poll_flags(FSession) & SSH_WRITE_PENDING)
        entry.events |= POLLOUT;
    ::poll(&entry, 1, int(waitMs));
}

int TSftpClient::TImpl::AwaitSsh(const std::function<int()>& step, int again, const QString& what,
                                 const QString& timeoutMessage) {
    const qint64 limit = qint64(qMax(1, FOwner.FSettings.ConnectTimeout)) * 1000;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int rc = step();
        if (rc != again)
            return rc;
        StopPoint(what);
        const qint64 left = limit - clock.elapsed();
        if (left <= 0) {
            Close();
            throw EFtpTimeout(timeoutMessage);
        }
        qint64 slice = qMin(left, ConnectSliceMs);
        if (FOwner.OnWait && FSinceWait.isValid())
            slice = qBound<qint64>(1, ConnectSliceMs - FSinceWait.elapsed(), slice);
        WaitForSocket(slice);
    }
}

void TSftpClient::TImpl::FailConnection(const QString& message, bool timeout) {
    Close();
    if (timeout)
        throw EFtpTimeout(message);
    throw EFtpNetworkError(message);
}

void TSftpClient::TImpl::Open() {
    static std::once_flag initialized;
    std::call_once(initialized, [] { ssh_init(); });
    const TSftpSettings& settings = FOwner.FSettings;
    QString host;
    quint16 port = settings.Port;
    if (!ParseFtpHost(settings.Host, settings.Port, host, port))
        throw EFtpInvalidArgument(QStringLiteral("no valid server address: \"%1\"").arg(settings.Host));
    const QString where = QStringLiteral("%1 port %2").arg(host).arg(port);
    const QString sshDir = settings.SshDir.isEmpty() ? HomePath(QStringLiteral(".ssh")) : settings.SshDir;
    const QString knownHosts = settings.KnownHostsFile.isEmpty()
                                   ? QDir(sshDir).filePath(QStringLiteral("known_hosts"))
                                   : settings.KnownHostsFile;

    FSession = ssh_new();
    if (!FSession)
        throw EFtpNetworkError(QStringLiteral("cannot create an SSH session"));
    FLastId = 0;
    const QByteArray hostBytes = host.toUtf8();
    ssh_options_set(FSession, SSH_OPTIONS_HOST, hostBytes.constData());
    const QByteArray sshDirBytes = QFile::encodeName(sshDir);
    ssh_options_set(FSession, SSH_OPTIONS_SSH_DIR, sshDirBytes.constData());
    FKnownHost = host;
    FKnownPort = port;
    FConfigIdentities.clear();
    if (settings.ReadSshConfig) {
        ssh_options_parse_config(FSession, nullptr);
        ReadHostConfig(host, port, sshDir);
    } else {
        bool processConfig = false;
        ssh_options_set(FSession, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
    }
    // What the caller set wins over the configuration files.
    unsigned int portValue = port;
    ssh_options_set(FSession, SSH_OPTIONS_PORT, &portValue);
    if (!settings.Username.isEmpty()) {
        const QByteArray user = settings.Username.toUtf8();
        ssh_options_set(FSession, SSH_OPTIONS_USER, user.constData());
    }
    // Without it libssh's small writes wait for the peer's acknowledgements (Nagle).
    int noDelay = 1;
    ssh_options_set(FSession, SSH_OPTIONS_NODELAY, &noDelay);
    long timeout = qMax(1, settings.ConnectTimeout);
    ssh_options_set(FSession, SSH_OPTIONS_TIMEOUT, &timeout);
    const QByteArray knownHostsBytes = QFile::encodeName(knownHosts);
    ssh_options_set(FSession, SSH_OPTIONS_KNOWNHOSTS, knownHostsBytes.constData());
    const QByteArray agent =
        settings.AgentSocket.isEmpty() ? qgetenv("SSH_AUTH_SOCK") : QFile::encodeName(settings.AgentSocket);
    if (!agent.isEmpty())
        ssh_options_set(FSession, SSH_OPTIONS_IDENTITY_AGENT, agent.constData());

    const TSshKnownHosts known(knownHosts, settings.GlobalKnownHostsFile);
    QStringList algorithms;
    for (const QString& type : known.KnownKeyTypes(FKnownHost, FKnownPort))
        algorithms << AlgorithmsOfKeyType(type);
    for (const QString& algorithm : DefaultHostKeyAlgorithms)
        algorithms << algorithm;
    algorithms.removeDuplicates();
    const QByteArray algorithmList = algorithms.join(QLatin1Char(',')).toLatin1();
    ssh_options_set(FSession, SSH_OPTIONS_HOSTKEYS, algorithmList.constData());

    // The connect, the key exchange and the login run on a non-blocking session, in slices:
    // the wait hook is called and a stop ends them at once. Requests and transfers then run
    // on a blocking one, in libssh's own timed reads.
    ssh_set_blocking(FSession, 0);
    const int connected = AwaitSsh([this] { return ssh_connect(FSession); }, SSH_AGAIN,
                                   QStringLiteral("connecting to %1").arg(where),
                                   QStringLiteral("cannot connect to %1: no SSH greeting and key exchange within %2 s")
                                       .arg(where)
                                       .arg(qMax(1, settings.ConnectTimeout)));
    if (connected != SSH_OK) {
        const QString error = QString::fromUtf8(ssh_get_error(FSession));
        FailConnection(QStringLiteral("cannot connect to %1: %2").arg(where, error),
                       error.contains(QLatin1String("imeout"), Qt::CaseInsensitive));
    }
    try {
        CheckHostKey();
        Login();
        long readTimeout = qMax(1, settings.ReadTimeout);
        ssh_options_set(FSession, SSH_OPTIONS_TIMEOUT, &readTimeout);
        StartSubsystem();
    } catch (...) {
        Close();
        throw;
    }
}

void TSftpClient::TImpl::ReadHostConfig(const QString& host, quint16 port, const QString& sshDir) {
    // libssh connects to the configuration's Hostname: known_hosts holds the key under that
    // name, as OpenSSH looks it up.
    char* effective = nullptr;
    if (ssh_options_get(FSession, SSH_OPTIONS_HOST, &effective) == SSH_OK && effective) {
        FKnownHost = QString::fromUtf8(effective);
        ssh_string_free_char(effective);
    }
    TSftpHostConfig::TContext context;
    context.Host = host;
    context.User = FOwner.FSettings.Username;
    context.Port = port;
    context.LocalUser = LocalUserName();
    context.HomeDir = QDir::homePath();
    context.UserSshDir = sshDir;
    const TSshHostOptions options = TSftpHostConfig::Read({QDir(sshDir).filePath(QStringLiteral("config"))},
                                                          {QStringLiteral("/etc/ssh/ssh_config")}, context);
    // HostKeyAlias names the entry itself, without a port, as OpenSSH writes it; the entry
    // name of a host on port 22 is just that name.
    if (!options.HostKeyAlias.isEmpty()) {
        FKnownHost = options.HostKeyAlias;
        FKnownPort = 22;
    }
    FConfigIdentities = options.IdentityFiles;
}

void TSftpClient::TImpl::CheckHostKey() {
    const TSftpSettings& settings = FOwner.FSettings;
    const QString host = FKnownHost;
    const quint16 port = FKnownPort;
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(FSession, &key) != SSH_OK)
        throw ESshHostKeyError(QStringLiteral("the server %1 sent no host key").arg(host), {});
    TKeyPtr keyHolder(key);
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK)
        throw ESshHostKeyError(QStringLiteral("the host key of %1 cannot be read").arg(host), {});
    const QByteArray blob = QByteArray::fromBase64(base64);
    ssh_string_free_char(base64);

    const QString sshDir = settings.SshDir.isEmpty() ? HomePath(QStringLiteral(".ssh")) : settings.SshDir;
    const QString knownHosts = settings.KnownHostsFile.isEmpty()
                                   ? QDir(sshDir).filePath(QStringLiteral("known_hosts"))
                                   : settings.KnownHostsFile;
    const TSshKnownHosts known(knownHosts, settings.GlobalKnownHostsFile);
    TSshHostKeyCheck check = known.Check(host, port, blob);
    FOwner.FHostKey = check;
    switch (check.Status) {
    case hkTrusted:
        return;
    case hkRevoked:
        throw ESshHostKeyError(QStringLiteral("the host key of %1 (%2 %3) is marked as revoked in %4 line %5")
                                   .arg(check.Host, check.KeyType, check.Fingerprint, check.OldFile)
                                   .arg(check.OldLine),
                               check);
    case hkChanged:
        throw ESshHostKeyError(
            QStringLiteral(
                "the host key of %1 has changed: it is now %2 %3, known_hosts holds %4 (%5 line %6); "
                "someone may be intercepting the connection, or the server's key was replaced")
                .arg(check.Host, check.KeyType, check.Fingerprint, check.OldFingerprint, check.OldFile)
                .arg(check.OldLine),
            check);
    case hkUnknown:
        break;
    }
    if (FTrustedOnce.contains(check.Host + QLatin1Char(' ') + check.Fingerprint))
        return;
    const TSshHostKeyDecision decision = FOwner.OnHostKeyCheck ? FOwner.OnHostKeyCheck(check) : hdRefuse;
    if (decision == hdRefuse)
        throw ESshHostKeyError(QStringLiteral("the host key of %1 (%2 %3) is not known and was not accepted")
                                   .arg(check.Host, check.KeyType, check.Fingerprint),
                               check);
    if (decision == hdTrustAlways) {
        QString error;
        if (!known.Add(host, port, blob, error))
            throw EFtpLocalFileError(
                QStringLiteral("the host key of %1 cannot be recorded: %2").arg(check.Host, error));
    } else {
        FTrustedOnce.append(check.Host + QLatin1Char(' ') + check.Fingerprint);
    }
}

void TSftpClient::TImpl::Login() {
    const TSftpSettings& settings = FOwner.FSettings;
    QStringList tried;
    QStringList offered;
    const auto refused = [&](const QString& reason) {
        return ESshAuthError(
            QStringLiteral("login refused by %1 port %2: %3; the server offers %4; tried %5")
                .arg(settings.Host)
                .arg(settings.Port)
                .arg(reason,
                     offered.isEmpty() ? QStringLiteral("nothing") : offered.join(QStringLiteral(", ")),
                     tried.isEmpty() ? QStringLiteral("nothing") : tried.join(QStringLiteral(", "))),
            offered, tried);
    };
    const auto failIfFatal = [&](int rc) {
        // A blocking call answers "again" when the connect timeout ran out.
        if (rc == SSH_AUTH_AGAIN)
            throw EFtpTimeout(QStringLiteral("the server %1 did not answer the login within %2 s")
                                  .arg(settings.Host)
                                  .arg(settings.ConnectTimeout));
        if (rc == SSH_AUTH_ERROR) {
            const QString error = QString::fromUtf8(ssh_get_error(FSession));
            if (error.contains(QLatin1String("imeout"), Qt::CaseInsensitive))
                throw EFtpTimeout(QStringLiteral("the server %1 did not answer the login within %2 s: %3")
                                      .arg(settings.Host)
                                      .arg(settings.ConnectTimeout)
                                      .arg(error));
            if (!ssh_is_connected(FSession))
                throw EFtpConnectionClosed(
                    QStringLiteral("the server closed the connection during login: %1").arg(error));
            throw refused(error);
        }
    };
    const QString loggingIn = QStringLiteral("logging in to %1 port %2").arg(settings.Host).arg(settings.Port);
    const QString loginTimeout = QStringLiteral("the server %1 did not answer the login within %2 s")
                                     .arg(settings.Host)
                                     .arg(qMax(1, settings.ConnectTimeout));
    const auto await = [&](const std::function<int()>& step) {
        return AwaitSsh(step, SSH_AUTH_AGAIN, loggingIn, loginTimeout);
    };
    int rc = await([this] { return ssh_userauth_none(FSession, nullptr); });
    failIfFatal(rc);
    if (rc == SSH_AUTH_SUCCESS) {
        FOwner.FLoginMethod = QStringLiteral("none");
        return;
    }
    int methods = ssh_userauth_list(FSession, nullptr);
    offered = MethodNames(methods);
    // After a partial success the server names what it wants next.
    const auto succeeded = [&](int result, const QString& method) {
        failIfFatal(result);
        if (result == SSH_AUTH_SUCCESS) {
            FOwner.FLoginMethod = method;
            return true;
        }
        if (result == SSH_AUTH_PARTIAL) {
            methods = ssh_userauth_list(FSession, nullptr);
            offered = MethodNames(methods);
        }
        return false;
    };

    if (methods & SSH_AUTH_METHOD_PUBLICKEY) {
        QStringList keyFiles;
        if (!settings.IdentityFile.isEmpty())
            keyFiles << settings.IdentityFile;
        // The configuration's IdentityFile lines for this host come next.
        for (const QString& keyFile : FConfigIdentities)
            if (!keyFiles.contains(keyFile))
                keyFiles << keyFile;
        const bool agentSet =
            !settings.AgentSocket.isEmpty() || !qEnvironmentVariableIsEmpty("SSH_AUTH_SOCK");
        if (settings.UseAgent && agentSet) {
            tried << QStringLiteral("publickey (agent)");
            if (succeeded(await([this] { return ssh_userauth_agent(FSession, nullptr); }),
                          QStringLiteral("publickey (agent)")))
                return;
        }
        if (settings.UseDefaultKeys) {
            const QDir sshDir(settings.SshDir.isEmpty() ? HomePath(QStringLiteral(".ssh")) : settings.SshDir);
            for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
                const QString path = sshDir.filePath(QLatin1String(name));
                if (QFile::exists(path) && !keyFiles.contains(path))
                    keyFiles << path;
            }
        }
        for (const QString& keyFile : keyFiles) {
            if (!(methods & SSH_AUTH_METHOD_PUBLICKEY))
                break;
            const QString label = QStringLiteral("publickey (%1)").arg(keyFile);
            if (!QFile::exists(keyFile)) {
                tried << QStringLiteral("publickey (%1: no such file)").arg(keyFile);
                continue;
            }
            // The public half, when beside it, tells without a passphrase whether the server
            // would take the key.
            const QByteArray publicPath = QFile::encodeName(keyFile + QStringLiteral(".pub"));
            ssh_key publicKey = nullptr;
            if (ssh_pki_import_pubkey_file(publicPath.constData(), &publicKey) == SSH_OK) {
                TKeyPtr holder(publicKey);
                const int offeredRc =
                    await([&] { return ssh_userauth_try_publickey(FSession, nullptr, publicKey); });
                failIfFatal(offeredRc);
                if (offeredRc != SSH_AUTH_SUCCESS) {
                    tried << label;
                    continue;
                }
            }
            TPassphraseRequest request;
            request.Ask = &FOwner.OnPassphrase;
            request.KeyFile = keyFile;
            ssh_key privateKey = nullptr;
            const QByteArray privatePath = QFile::encodeName(keyFile);
            bool loaded = false;
            for (int attempt = 0; attempt < 3 && !loaded && !request.Declined; ++attempt) {
                loaded = ssh_pki_import_privkey_file(privatePath.constData(), nullptr, PassphraseCallback,
                                                     &request, &privateKey) == SSH_OK;
                if (!request.Asked)
                    break; // not a passphrase problem: asking again would not help
            }
            if (!loaded) {
                tried << QStringLiteral("publickey (%1: %2)")
                             .arg(keyFile, request.Declined ? QStringLiteral("no passphrase given")
                                           : request.Asked  ? QStringLiteral("wrong passphrase")
                                                            : QStringLiteral("not a readable private key"));
                continue;
            }
            TKeyPtr holder(privateKey);
            tried << label;
            if (succeeded(await([&] { return ssh_userauth_publickey(FSession, nullptr, privateKey); }), label))
                return;
        }
    }
    bool passwordTried = false;
    if ((methods & SSH_AUTH_METHOD_PASSWORD) && !settings.Password.isEmpty()) {
        passwordTried = true;
        tried << QStringLiteral("password");
        const QByteArray password = settings.Password.toUtf8();
        if (succeeded(await([&] { return ssh_userauth_password(FSession, nullptr, password.constData()); }),
                      QStringLiteral("password")))
            return;
    }
    if ((methods & SSH_AUTH_METHOD_INTERACTIVE) && (!settings.Password.isEmpty() || FOwner.OnLoginPrompt)) {
        tried << QStringLiteral("keyboard-interactive");
        // The password answers the first hidden question, unless the password method was
        // already refused; the rest go to OnLoginPrompt.
        bool passwordUsed = passwordTried || settings.Password.isEmpty();
        for (int round = 0; round < 10; ++round) {
            rc = await([this] { return ssh_userauth_kbdint(FSession, nullptr, nullptr); });
            if (rc != SSH_AUTH_INFO)
                break;
            const int count = ssh_userauth_kbdint_getnprompts(FSession);
            for (int index = 0; index < count; ++index) {
                char echo = 0;
                TSshLoginPrompt prompt;
                prompt.Name = QString::fromUtf8(ssh_userauth_kbdint_getname(FSession));
                prompt.Instruction = QString::fromUtf8(ssh_userauth_kbdint_getinstruction(FSession));
                prompt.Prompt =
                    QString::fromUtf8(ssh_userauth_kbdint_getprompt(FSession, unsigned(index), &echo));
                prompt.Echo = echo != 0;
                QString answer;
                if (!prompt.Echo && !passwordUsed) {
                    answer = settings.Password;
                    passwordUsed = true;
                } else if (!FOwner.OnLoginPrompt || !FOwner.OnLoginPrompt(prompt, answer)) {
                    throw refused(QStringLiteral("the question \"%1\" was not answered").arg(prompt.Prompt));
                }
                const QByteArray answerBytes = answer.toUtf8();
                ssh_userauth_kbdint_setanswer(FSession, unsigned(index), answerBytes.constData());
            }
        }
        if (succeeded(rc, QStringLiteral("keyboard-interactive")))
            return;
    }
    throw refused(tried.isEmpty() ? QStringLiteral("no offered login method could be tried")
                                  : QStringLiteral("no login method succeeded"));
}

void TSftpClient::TImpl::StartSubsystem() {
    const QString starting = QStringLiteral("starting SFTP on %1").arg(FOwner.FSettings.Host);
    const QString startTimeout = QStringLiteral("the server %1 did not start SFTP within %2 s")
                                     .arg(FOwner.FSettings.Host)
                                     .arg(qMax(1, FOwner.FSettings.ConnectTimeout));
    FChannel = ssh_channel_new(FSession);
    if (!FChannel ||
        AwaitSsh([this] { return ssh_channel_open_session(FChannel); }, SSH_AGAIN, starting, startTimeout) !=
            SSH_OK ||
        AwaitSsh([this] { return ssh_channel_request_subsystem(FChannel, "sftp"); }, SSH_AGAIN, starting,
                 startTimeout) != SSH_OK) {
        const QString error = QString::fromUtf8(ssh_get_error(FSession));
        FailConnection(
            QStringLiteral("the server %1 does not start SFTP: %2").arg(FOwner.FSettings.Host, error), false);
    }
    ssh_set_blocking(FSession, 1);
    TSftpPacketWriter init(Sftp::fxpInit);
    init.Uint32(3);
    Send(init.Packet());
    // VERSION carries no id: Receive reads its first field as one, the version.
    const std::optional<TReply> answer = ReceivePacket(true);
    if (!answer) {
        Close();
        throw EFtpAborted(QStringLiteral("stopped while %1; not connected").arg(starting));
    }
    const TReply& version = *answer;
    if (version.Type != Sftp::fxpVersion)
        FailConnection(QStringLiteral("the server %1 answered the SFTP start with packet type %2")
                           .arg(FOwner.FSettings.Host)
                           .arg(version.Type),
                       false);
    if (version.Id < 3)
        FailConnection(QStringLiteral("the server %1 speaks SFTP version %2; version 3 is needed")
                           .arg(FOwner.FSettings.Host)
                           .arg(version.Id),
                       false);
    FOwner.FExtensions.clear();
    FExtensionData.clear();
    TSftpPacketReader reader(version.Payload);
    while (!reader.AtEnd()) {
        const QString name = QString::fromUtf8(reader.String());
        FOwner.FExtensions << name;
        FExtensionData.insert(name, reader.String());
    }
}
