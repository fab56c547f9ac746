#pragma once

// A TLS upload makes Qt allocate and release a buffer for every record it queues. With the C
// library's starting limits, freed memory above 128 KiB at the top of the heap goes back to
// the system at once, and every refill of the queue faults its pages in again: on a 512 MiB
// upload about 40,000 page faults, more CPU time than the encryption. The limits set here are
// those the library moves to by itself once a 4 MiB block has been freed (blocks below that
// come from the heap, and up to twice that stays free for reuse), fixed from the start. Call
// at the start of main, before any thread exists.
void KeepFreedHeapForReuse();
