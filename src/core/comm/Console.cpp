#include "Console.h"

#include <iostream>
#include <mutex>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#endif

namespace {

std::mutex& consoleMutex() {
    static std::mutex m;
    return m;
}

#ifdef _WIN32
// The lines are UTF-8 ("ç", "ã", "º") and carry ANSI colour sequences: the
// Windows console shows both only with the UTF-8 output code page and virtual
// terminal processing. Without a console (a GUI start) nothing changes.
void Prepara_Console() {
    SetConsoleOutputCP(CP_UTF8);
    for (const DWORD saida : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE h = GetStdHandle(saida);
        DWORD modo = 0;
        if (h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &modo))
            SetConsoleMode(h, modo | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

// At program start, and again before the first line in case another module's
// start-up code prints first.
std::once_flag consolePreparado;
[[maybe_unused]] const bool consoleNoInicio = (std::call_once(consolePreparado, Prepara_Console), true);
#endif

}  // namespace

void Console_Line(const std::string& line) {
#ifdef _WIN32
    std::call_once(consolePreparado, Prepara_Console);
#endif
    std::string whole;
    whole.reserve(line.size() + 1);
    whole += line;
    whole += '\n';
    std::lock_guard<std::mutex> lock(consoleMutex());
    std::cout.write(whole.data(), static_cast<std::streamsize>(whole.size()));
    std::cout.flush();
}
