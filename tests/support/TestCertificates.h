#pragma once
#include <QString>

// A certificate file and its private key, both PEM.
struct TTestCertificate {
    QString Certificate;
    QString Key;
};

// Certificates for the TLS tests, made once per test process with the openssl command in a
// temporary folder (so no private key is ever committed): a local certificate authority; a
// server certificate from it for 127.0.0.1, ::1 and localhost; one from it for another name;
// and a self-signed one for the loopback names. Fails the test and throws
// std::runtime_error when openssl does not make them.
class TTestCertificates {
public:
    static const TTestCertificates& Get();

    QString AuthorityFile() const { return FAuthority; }
    TTestCertificate Loopback() const { return FLoopback; }
    TTestCertificate OtherName() const { return FOtherName; }
    TTestCertificate SelfSigned() const { return FSelfSigned; }
    // The SHA-256 fingerprint as openssl prints it, written "SHA256:AB:CD:...".
    static QString Fingerprint(const QString& certificateFile);

private:
    TTestCertificates();

    QString FAuthority;
    TTestCertificate FLoopback;
    TTestCertificate FOtherName;
    TTestCertificate FSelfSigned;
};
