#include "Console.h"

#include <iostream>
#include <mutex>

namespace {
std::mutex& consoleMutex() {
    static std::mutex m;
    return m;
}
}  // namespace

void Console_Line(const std::string& line) {
    std::string whole;
    whole.reserve(line.size() + 1);
    whole += line;
    whole += '\n';
    std::lock_guard<std::mutex> lock(consoleMutex());
    std::cout.write(whole.data(), static_cast<std::streamsize>(whole.size()));
    std::cout.flush();
}
