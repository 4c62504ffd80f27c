#pragma once
// Shared libraries loaded when first used rather than at the program's start.
// libcurl and libarchive, with everything they depend on, are bound all at
// once when loaded (their builds ask for immediate binding): linked into the
// programs they cost a sixth of a window's start-up, although most runs never
// make an HTTPS request nor unpack anything. The functions of theirs that the
// program calls are defined in this library under the same names and forward
// to the library, loaded on the first call (Curl_Tardia.cpp, Archive_Tardia.cpp).

#include <mutex>
#include <string>

// The folder of the running program, where the modules of its own lie beside
// it ("." when /proc/self/exe cannot be read).
std::string Pasta_Do_Programa();

class Biblioteca_Tardia {
public:
    // `soname`: the library's file name for dlopen ("libcurl.so.4").
    explicit Biblioteca_Tardia(std::string soname) : soname_(std::move(soname)) {}
    Biblioteca_Tardia(const Biblioteca_Tardia&) = delete;
    Biblioteca_Tardia& operator=(const Biblioteca_Tardia&) = delete;

    // The address of `nome` in the library, loading the library the first
    // time; nullptr when the library or the symbol is missing.
    void* Simbolo(const char* nome);

    // The function `nome` as a pointer of type F (nullptr when missing).
    template <class F>
    F Funcao(const char* nome) {
        return reinterpret_cast<F>(Simbolo(nome));
    }

private:
    std::string soname_;
    std::once_flag carga_;
    void* handle_ = nullptr;
};

// Defines the C function `nome` (its `tipo`, `parametros` and the `argumentos`
// that pass them on) to call the one of the library `biblioteca` gives, or to
// give `falha` when the library or the function is missing.
#define TQ_ENCAMINHA(biblioteca, tipo, nome, parametros, argumentos, falha)        \
    extern "C" tipo nome parametros {                                              \
        static const auto funcao = (biblioteca).Funcao<tipo(*) parametros>(#nome); \
        return funcao ? funcao argumentos : falha;                                 \
    }
#define TQ_ENCAMINHA_VOID(biblioteca, nome, parametros, argumentos)                \
    extern "C" void nome parametros {                                              \
        static const auto funcao = (biblioteca).Funcao<void(*) parametros>(#nome); \
        if (funcao)                                                                \
            funcao argumentos;                                                     \
    }
