#include "ftp/FtpLineEndConverter.h"

#include <cstring>

qsizetype TFtpLineEndConverter::FromNetwork(const char* in, qsizetype size, char* out) {
    qsizetype o = 0;
    qsizetype i = 0;
    if (FPendingCr && size > 0) {
        FPendingCr = false;
        if (in[0] == '\n') {
            out[o++] = '\n';
            i = 1;
        } else {
            out[o++] = '\r';
        }
    }
    while (i < size) {
        const void* found = std::memchr(in + i, '\r', size_t(size - i));
        const qsizetype cr = found ? static_cast<const char*>(found) - in : size;
        if (cr > i) {
            std::memmove(out + o, in + i, size_t(cr - i));
            o += cr - i;
        }
        if (cr >= size)
            break;
        if (cr + 1 >= size) {
            FPendingCr = true;
            break;
        }
        if (in[cr + 1] == '\n') {
            out[o++] = '\n';
            i = cr + 2;
        } else {
            out[o++] = '\r';
            i = cr + 1;
        }
    }
    return o;
}

QByteArray TFtpLineEndConverter::FinishFromNetwork() {
    const bool pending = FPendingCr;
    FPendingCr = false;
    return pending ? QByteArray(1, '\r') : QByteArray();
}

void TFtpLineEndConverter::ToNetwork(const char* data, qsizetype size, QByteArray& out) {
    out.resize(size * 2);
    char* target = out.data();
    qsizetype o = 0;
    qsizetype i = 0;
    while (i < size) {
        const void* found = std::memchr(data + i, '\n', size_t(size - i));
        const qsizetype lf = found ? static_cast<const char*>(found) - data : size;
        if (lf > i) {
            std::memcpy(target + o, data + i, size_t(lf - i));
            o += lf - i;
            FLastWasCr = data[lf - 1] == '\r';
        }
        if (lf >= size)
            break;
        if (!FLastWasCr)
            target[o++] = '\r';
        target[o++] = '\n';
        FLastWasCr = false;
        i = lf + 1;
    }
    out.resize(o);
}
