#include "Biblioteca_Tardia.h"

#include <dlfcn.h>

#include <cstdio>

void* Biblioteca_Tardia::Simbolo(const char* nome) {
    std::call_once(carga_, [this] {
        handle_ = ::dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            const char* erro = ::dlerror();
            std::fprintf(stderr, "%s\n", erro ? erro : (soname_ + ": not loaded").c_str());
        }
    });
    return handle_ ? ::dlsym(handle_, nome) : nullptr;
}
