#include "engine/FtpSessionSettings.h"

#include "ftp/FtpClient.h"

TFtpSessionSettings TFtpSessionSettings::Of(const TFtpClient& ftp, bool useUtf8) {
    TFtpSessionSettings settings;
    settings.Host = ftp.Host();
    settings.Port = ftp.Port();
    settings.Username = ftp.Username();
    settings.Password = ftp.Password();
    settings.Passive = ftp.Passive();
    settings.TransferType = ftp.TransferType();
    settings.ClientInfo = ftp.ClientInfo();
    settings.ConnectTimeout = ftp.ConnectTimeout();
    settings.ReadTimeout = ftp.ReadTimeout();
    settings.VerifyRate = ftp.VerifyRate();
    settings.DefaultEncoding = ftp.DefaultEncoding();
    settings.UseTLS = ftp.UseTLS();
    settings.Protocol = ftp.Protocol();
    settings.IdentityFile = ftp.IdentityFile();
    settings.SshDir = ftp.SshDir();
    settings.TrustedHostKeys = ftp.TrustedHostKeys();
    settings.KeyPassphrases = ftp.KeyPassphrases();
    const QString hostKey = ftp.AcceptedHostKeyFingerprint();
    if (!hostKey.isEmpty() && !settings.TrustedHostKeys.contains(hostKey))
        settings.TrustedHostKeys.append(hostKey);
    settings.TrustedFingerprints = ftp.TrustedFingerprints();
    const QString accepted = ftp.AcceptedCertificateFingerprint();
    if (!accepted.isEmpty() && !settings.TrustedFingerprints.contains(accepted))
        settings.TrustedFingerprints.append(accepted);
    settings.CaCertificatesFile = ftp.CaCertificatesFile();
    settings.UseUTF8 = useUtf8;
    return settings;
}

void TFtpSessionSettings::ApplyTo(TFtpClient& ftp) const {
    ftp.SetHost(Host);
    ftp.SetPort(Port);
    ftp.SetUsername(Username);
    ftp.SetPassword(Password);
    ftp.SetPassive(Passive);
    ftp.SetTransferType(TransferType);
    ftp.ClientInfo() = ClientInfo;
    ftp.SetConnectTimeout(ConnectTimeout);
    ftp.SetReadTimeout(ReadTimeout);
    if (VerifyRate > 0)
        ftp.SetVerifyRate(VerifyRate);
    ftp.SetDefaultEncoding(DefaultEncoding);
    ftp.SetProtocol(Protocol == fpSftp ? fpSftp : UseTLS ? fpFtpTls : fpFtp);
    ftp.SetIdentityFile(IdentityFile);
    ftp.SetSshDir(SshDir);
    ftp.SetTrustedHostKeys(TrustedHostKeys);
    ftp.SetKeyPassphrases(KeyPassphrases);
    ftp.SetTrustedFingerprints(TrustedFingerprints);
    ftp.SetCaCertificatesFile(CaCertificatesFile);
}
