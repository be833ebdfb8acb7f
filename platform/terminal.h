// Whether a standard stream is an interactive terminal.
#pragma once
#include <cstdio>

bool is_terminal(FILE *stream);

// A standard stream sent nowhere, and back: what the process writes there in
// between (the module's report included) is dropped. begin answers what end
// takes, or -1 when the stream stays as it was.
int silence_begin(FILE *stream);
void silence_end(FILE *stream, int saved);
inline int stdout_silence_begin()
{
    return silence_begin(stdout);
}
inline void stdout_silence_end(int saved)
{
    silence_end(stdout, saved);
}
