#pragma once
// Diagnostic lines on the console. The worker and the GUI thread both print;
// each call writes one whole line (text plus line end) under a lock and flushes,
// so lines of two threads never interleave.

#include <string>

void Console_Line(const std::string& line);
