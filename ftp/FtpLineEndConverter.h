#pragma once
#include <QByteArray>

// Converts line ends of ASCII-type transfers (RFC 959 3.1.1.1) chunk by chunk: downloads turn
// CR LF into LF, uploads turn a bare LF into CR LF (an LF already preceded by CR is left as it
// is, so a file with CR LF line ends is not doubled up). A CR at the end of one chunk is
// decided together with the start of the next one.
class TFtpLineEndConverter {
public:
    // Network to local. Writes to out, which has room for size + 1 bytes; out may be in - 1
    // (in-place conversion with one byte of headroom before the chunk). Returns the length.
    qsizetype FromNetwork(const char* in, qsizetype size, char* out);
    // At the end of a download: a CR held back from the last chunk, or nothing.
    QByteArray FinishFromNetwork();
    // Local to network: writes the converted bytes to out (replacing its content).
    void ToNetwork(const char* data, qsizetype size, QByteArray& out);

private:
    bool FPendingCr = false; // download: the last chunk ended in a CR not yet written
    bool FLastWasCr = false; // upload: the last byte handed over was a CR
};
