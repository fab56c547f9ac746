#include "tests/support/TestWatchdog.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

TWatchdog::TWatchdog(int seconds, const char* program)
    : FThread([this, seconds, program] {
          std::unique_lock lock(FMutex);
          if (!FDone.wait_for(lock, std::chrono::seconds(seconds), [this] { return FStopped; })) {
              std::fprintf(stderr, "%s: a test hung for %d s\n", program, seconds);
              std::_Exit(3);
          }
      }) {}

TWatchdog::~TWatchdog() {
    {
        std::lock_guard lock(FMutex);
        FStopped = true;
    }
    FDone.notify_all();
    FThread.join();
}
