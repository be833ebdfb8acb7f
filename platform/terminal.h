// Whether a standard stream is an interactive terminal.
#pragma once
#include <cstdio>

bool is_terminal(FILE *stream);
