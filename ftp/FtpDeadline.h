#pragma once
#include <QDeadlineTimer>

// Waiting on sockets against one deadline per operation.
namespace FtpDeadline {
// Milliseconds left until the deadline, for the waitFor* calls: 0 once passed, at most
// INT_MAX.
int RemainingMs(const QDeadlineTimer& deadline);
} // namespace FtpDeadline
