// Raw and RLE rows of a band decoded on several threads: the rows split into
// runs, each decoded on a thread of its own through a stream of its own over
// the handle (positional reads, so that no thread moves another's), with its
// messages kept and written after all are done, in file order, exactly as
// one thread would have written them.
#pragma once
#include <cstdint>

#include "channel/channel.h"
#include "psd/stream.h"

// The fewest rows a thread is given: fewer are not worth a thread.
enum { fewest_rows_per_thread = 16 };

// Rows first .. first + count - 1 (all within the channel's rows) into
// destination, as the channel's codec produces them, on up to `threads`
// threads. False when they can't be split so (the codec isn't raw or RLE, a
// thread's memory can't be had, or a thread had more to say than its log
// holds): nothing of the tally is then counted, and the caller produces the
// rows as usual.
bool produce_rows_in_parallel(Stream *stream, ChannelRows *rows, int32_t first, int32_t count,
                              uint8_t *destination, int32_t threads, RowTally *tally);
