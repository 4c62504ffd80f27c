/*
 * Finds the running program's folder and looks up symbols in a library opened once per object,
 * whichever thread asks first; a failed opening is printed and later lookups give nullptr.
 */
#include "Biblioteca_Tardia.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

std::string Pasta_Do_Programa() {
    std::vector<char> caminho(4096);
    const ssize_t n = ::readlink("/proc/self/exe", caminho.data(), caminho.size() - 1);
    if (n <= 0)
        return ".";
    const std::string texto(caminho.data(), static_cast<std::size_t>(n));
    const std::size_t barra = texto.rfind('/');
    return barra == std::string::npos ? std::string(".") : texto.substr(0, barra);
}

void* Biblioteca_Tardia::Simbolo(const char* nome) {
    std::call_once(carga_, [this] {
        // RTLD_LOCAL keeps the library's names out of the global scope, where the forwarders carry
        // the same ones.
        handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* erro = ::dlerror();
            std::fprintf(stderr, "%s\n", erro ? erro : (soname_ + ": not loaded").c_str());
        }
    });
    return handle_ ? ::dlsym(handle_, nome) : nullptr;
}
