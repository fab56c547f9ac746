#pragma once

// Without TZ, the C library checks /etc/localtime again on every local-time conversion, which
// the dates of a long listing turn into file-system queries per entry. Naming the same file
// keeps the zone and lets the library read it once. Call at the start of main, before any
// thread exists; a TZ that is already set stays as it is.
void PinLocalTimeZone();
