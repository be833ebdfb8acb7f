// Work done on several threads and taken back in the order it was given:
// the writers' compression. The caller fills the next slot and puts it;
// helper threads run the work; the caller takes the slots back oldest first
// and writes what they hold, so that the file comes out as one thread would
// have written it. A job no helper has begun when the caller waits for it
// the caller runs itself: with no helper, it runs them all.
#pragma once

struct OrderedJobs;

// Runs on any thread; the slot's buffers are its own until it returns.
typedef void (*SlotWork)(void *context, int slot);

// `slots` jobs may be under way at once (at least 1); `helpers` threads are
// started beside the caller, and those that cannot be are done without: the
// caller then runs the work itself. Null when out of memory.
OrderedJobs *jobs_open(int slots, int helpers, SlotWork work, void *context);
// The helpers stopped and joined; jobs put but not begun are dropped.
void jobs_close(OrderedJobs *jobs);

// Whether every slot holds a job not yet taken back: then the oldest must
// be taken back before another is put.
bool jobs_full(const OrderedJobs *jobs);
// The slot the next job is filled in.
int jobs_next_slot(const OrderedJobs *jobs);
// The next slot is filled: its work may begin.
void jobs_put(OrderedJobs *jobs);
// Whether a job was put and not yet taken back.
bool jobs_pending(const OrderedJobs *jobs);
// Waits for the oldest job to be done, running it where no helper has
// begun it; answers its slot, which stays the caller's until jobs_release.
int jobs_take(OrderedJobs *jobs);
void jobs_release(OrderedJobs *jobs);
// How many helper threads run (for the tests and the benchmarks).
int jobs_helpers(const OrderedJobs *jobs);
