// Whether a standard stream is an interactive terminal.
#pragma once
#include <cstdio>

bool is_terminal(FILE *stream);

// Standard output sent nowhere, and back: what the process writes there in
// between (the module's report included) is dropped. begin answers what end
// takes, or -1 when standard output stays as it was.
int stdout_silence_begin();
void stdout_silence_end(int saved);
