#pragma once
// What this process holds, from /proc: its open descriptors and its resident memory, for the
// leak checks of tests and the soak benchmark.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

// One line per open descriptor: "number -> target".
inline QStringList DescriptorTargets() {
    QStringList targets;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        targets << fd.fileName() + QStringLiteral(" -> ") + fd.symLinkTarget();
    return targets;
}

inline int OpenDescriptorCount() {
    return int(DescriptorTargets().size());
}

// Resident memory in KiB (VmRSS of /proc/self/status), 0 when it cannot be read.
inline qint64 ResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}
