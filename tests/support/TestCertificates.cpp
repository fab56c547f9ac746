#include "tests/support/TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

constexpr int OpensslTimeoutMs = 30000;
const QStringList NewKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
const QString LoopbackNames = QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1");

[[noreturn]] void Fail(const QString& message) {
    ADD_FAILURE() << message.toStdString();
    throw std::runtime_error(message.toStdString());
}

QByteArray RunOpenssl(const QString& folder, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForStarted(OpensslTimeoutMs) || !process.waitForFinished(OpensslTimeoutMs) ||
        process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        Fail(QStringLiteral("openssl %1 failed: %2 %3")
                 .arg(arguments.join(QLatin1Char(' ')), process.errorString(),
                      QString::fromUtf8(process.readAllStandardError())));
    return process.readAllStandardOutput();
}

void WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        Fail(QStringLiteral("cannot write %1").arg(path));
}

QTemporaryDir& Folder() {
    static QTemporaryDir folder;
    return folder;
}

// A certificate for subjectName and the loopback or other names, signed by the authority.
TTestCertificate IssueCertificate(const QString& folder, const QString& name, const QString& subjectName,
                                  const QString& altNames) {
    const TTestCertificate made{folder + QStringLiteral("/%1.pem").arg(name),
                                folder + QStringLiteral("/%1.key").arg(name)};
    const QString request = folder + QStringLiteral("/%1.csr").arg(name);
    const QString extensions = folder + QStringLiteral("/%1.ext").arg(name);
    RunOpenssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-new")} + NewKey +
                           QStringList{QStringLiteral("-keyout"), made.Key, QStringLiteral("-out"), request,
                                       QStringLiteral("-subj"), QStringLiteral("/CN=") + subjectName});
    WriteText(extensions, (altNames + QStringLiteral("\nbasicConstraints=CA:FALSE\n"
                                                     "keyUsage=critical,digitalSignature\n"
                                                     "extendedKeyUsage=serverAuth\n"))
                              .toUtf8());
    RunOpenssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                        QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"),
                        QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                        QStringLiteral("3"), QStringLiteral("-extfile"), extensions, QStringLiteral("-out"),
                        made.Certificate});
    return made;
}

} // namespace

TTestCertificates::TTestCertificates() {
    if (!Folder().isValid())
        Fail(QStringLiteral("cannot create a temporary folder for the test certificates"));
    const QString folder = Folder().path();
    FAuthority = folder + QStringLiteral("/ca.pem");
    RunOpenssl(folder,
               QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new")} + NewKey +
                   QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                               FAuthority, QStringLiteral("-days"), QStringLiteral("3"),
                               QStringLiteral("-subj"), QStringLiteral("/CN=Skerry Test Authority"),
                               QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                               QStringLiteral("-addext"),
                               QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
    FLoopback =
        IssueCertificate(folder, QStringLiteral("loopback"), QStringLiteral("localhost"), LoopbackNames);
    FOtherName = IssueCertificate(folder, QStringLiteral("other"), QStringLiteral("other.invalid"),
                                  QStringLiteral("subjectAltName=DNS:other.invalid"));
    FSelfSigned = {folder + QStringLiteral("/self.pem"), folder + QStringLiteral("/self.key")};
    RunOpenssl(folder, QStringList{QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new")} +
                           NewKey +
                           QStringList{QStringLiteral("-keyout"), FSelfSigned.Key, QStringLiteral("-out"),
                                       FSelfSigned.Certificate, QStringLiteral("-days"), QStringLiteral("3"),
                                       QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                       QStringLiteral("-addext"), LoopbackNames});
}

const TTestCertificates& TTestCertificates::Get() {
    static const TTestCertificates certificates;
    return certificates;
}

QString TTestCertificates::Fingerprint(const QString& certificateFile) {
    // "sha256 Fingerprint=AB:CD:..." (the label's letter case varies between versions)
    const QString line =
        QString::fromUtf8(RunOpenssl(QString(), {QStringLiteral("x509"), QStringLiteral("-noout"),
                                                 QStringLiteral("-fingerprint"), QStringLiteral("-sha256"),
                                                 QStringLiteral("-in"), certificateFile}))
            .trimmed();
    return QStringLiteral("SHA256:") + line.section(QLatin1Char('='), 1);
}
