#include "ftp/FtpDeadline.h"

#include <limits>

int FtpDeadline::RemainingMs(const QDeadlineTimer& deadline) {
    const qint64 ms = deadline.remainingTime();
    return ms < 0 ? 0 : int(qMin<qint64>(ms, std::numeric_limits<int>::max()));
}
