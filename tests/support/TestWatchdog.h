#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

// Ends the whole test program when a test hangs for longer than the given time, instead of
// waiting for ctest's timeout; the message names the test program.
class TWatchdog {
public:
    TWatchdog(int seconds, const char* program);
    ~TWatchdog();
    TWatchdog(const TWatchdog&) = delete;
    TWatchdog& operator=(const TWatchdog&) = delete;

private:
    std::mutex FMutex;
    std::condition_variable FDone;
    bool FStopped = false;
    std::thread FThread;
};
