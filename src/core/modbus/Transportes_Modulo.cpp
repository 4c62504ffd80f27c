// The transports of the module beside the program (Transportes.h). A transport
// made here loads the module only when it is first opened: a program that
// never opens a link never loads it.

#include "Transportes.h"

#include "Biblioteca_Tardia.h"
#include "ModbusException.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <utility>

namespace {

#define TQ_TEXTO_(x) #x
#define TQ_TEXTO(x) TQ_TEXTO_(x)

// The module's table, loaded once; throws TransportError when it cannot be.
const Tabela_Transportes& Tabela() {
    static std::once_flag uma_vez;
    static const Tabela_Transportes* tabela = nullptr;
    static std::string erro;
    std::call_once(uma_vez, [] {
        const std::string caminho = Pasta_Do_Programa() + "/" + NOME_MODULO_TRANSPORTES;
        // Stays loaded for the life of the process.
        void* modulo = ::dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!modulo) {
            const char* e = ::dlerror();
            erro = "transport module not loaded: " + std::string(e ? e : caminho);
            return;
        }
        using Funcao = const Tabela_Transportes* (*)();
        const auto funcao = reinterpret_cast<Funcao>(::dlsym(modulo, TQ_TEXTO(TQ_TABELA_TRANSPORTES)));
        if (!funcao) {
            erro = "transport module without its table: " + caminho;
            return;
        }
        tabela = funcao();
    });
    if (!tabela)
        throw TransportError(erro);
    return *tabela;
}

// Keeps the settings given before the first open() and makes the module's
// transport then; everything after goes to it.
class Transporte_Adiado : public ModbusTransport {
public:
    Transporte_Adiado(bool serial, std::string porta_ou_host, int porta_tcp)
        : serial_(serial), nome_(std::move(porta_ou_host)), porta_tcp_(porta_tcp) {}

    void open() override { Real().open(); }
    void close() override {
        if (real_)
            real_->close();
    }
    bool isOpen() const override { return real_ && real_->isOpen(); }
    void send(const std::vector<uint8_t>& frame) override { Real().send(frame); }
    std::vector<uint8_t> receive(std::size_t count, double timeoutSec) override {
        return Real().receive(count, timeoutSec);
    }
    void discardInput() override {
        if (real_)
            real_->discardInput();
    }
    void configureSerial(const SerialSettings& s) override {
        serie_ = s;
        if (real_)
            real_->configureSerial(s);
    }
    void configureTcp(const std::string& host, int porta) override {
        tcp_ = {host, porta};
        if (real_)
            real_->configureTcp(host, porta);
    }

private:
    ModbusTransport& Real() {
        if (!real_) {
            const Tabela_Transportes& t = Tabela();
            std::unique_ptr<ModbusTransport> r = serial_ ? t.serial(nome_) : t.tcp(nome_, porta_tcp_);
            if (serie_)
                r->configureSerial(*serie_);
            if (tcp_)
                r->configureTcp(tcp_->first, tcp_->second);
            real_ = std::move(r);
        }
        return *real_;
    }

    bool serial_;
    std::string nome_;
    int porta_tcp_;
    std::optional<SerialSettings> serie_;
    std::optional<std::pair<std::string, int>> tcp_;
    std::unique_ptr<ModbusTransport> real_;
};

}  // namespace

std::unique_ptr<ModbusTransport> Cria_Transporte_Serial(const std::string& porta) {
    return std::make_unique<Transporte_Adiado>(true, porta, 0);
}

std::unique_ptr<ModbusTransport> Cria_Transporte_Tcp(const std::string& host, int porta) {
    return std::make_unique<Transporte_Adiado>(false, host, porta);
}

std::vector<std::string> Portas_Serie_Disponiveis() { return Tabela().portas_serie(); }
