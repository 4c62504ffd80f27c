// Construction of the communication object, its settings and accessors, and
// the one process-wide instance.

#include "Defaut_Setup.h"

#include "Console.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

// Covers the same six characters as std::isspace in the C locale, but takes a plain char safely:
// bytes of UTF-8 text may be negative as char, which std::isspace does not allow.
bool ehBranco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The text without blanks around it, and a leading '+' dropped when a digit or
// a point follows (from_chars knows only '-').
std::string apara(const std::string& texto) {
    std::size_t ini = 0;
    std::size_t fim = texto.size();
    // The bound is tested before the character is read, so an empty or all-blank text ends with
    // ini equal to fim and yields an empty string, which both converters refuse.
    while (ini < fim && ehBranco(texto[ini]))
        ++ini;
    while (fim > ini && ehBranco(texto[fim - 1]))
        --fim;
    std::string s = texto.substr(ini, fim - ini);
    // "+5" becomes "5", while "+-5" keeps its plus so that from_chars refuses it instead of
    // reading -5. A lone "+" also stays and is refused later.
    if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+')
        s.erase(0, 1);
    return s;
}

}  // namespace

// Trims with apara, then lets from_chars parse the whole remainder, so " +42 " gives 42. It
// reports failure through an empty optional and never throws, which lets the setters choose
// between a default and the previous value.
std::optional<int> Converte_Inteiro(const std::string& texto) {
    const std::string s = apara(texto);
    if (s.empty())
        return std::nullopt;
    int valor = 0;
    const char* fim = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), fim, valor, 10);
    // from_chars stops at the first character it cannot use, so the end check is what refuses
    // "12a" or "1.5". An overflow such as "3000000000" is caught by ec, for a 32-bit int.
    if (ec != std::errc() || ptr != fim)
        return std::nullopt;
    return valor;
}

std::optional<double> Converte_Decimal(const std::string& texto) {
    const std::string s = apara(texto);
    if (s.empty())
        return std::nullopt;
    double valor = 0.0;
    const char* fim = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), fim, valor, std::chars_format::general);
    // from_chars also accepts "inf" and "nan" as numbers; the isfinite test turns these into a
    // failure like any other bad text.
    if (ec != std::errc() || ptr != fim || !std::isfinite(valor))
        return std::nullopt;
    return valor;
}

std::string Formata_Decimal(double valor) {
    // The shortest form of a double needs at most 24 characters, so 64 leaves ample room and the
    // error branch is only a fallback.
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, valor);
    if (ec != std::errc())
        return "1.0";
    std::string s(buf, ptr);
    // to_chars writes 1.0 as "1", which gets ".0" appended. The set also holds 'e', 'n' and 'i' so
    // that "1e+22", "inf" and "nan" are left as they are.
    if (s.find_first_of(".eEni") == std::string::npos)
        s += ".0";
    return s;
}

// Tests whether a value is present, not the value itself, so a register holding 0 prints "0" and
// not the error text.
std::string Texto_Leitura(const Leitura_Registro& leitura) {
    return leitura ? std::to_string(*leitura) : std::string(ERROR_READING);
}

// ---------------------------------------------------------------------------

Supervisorio_Modbus::Supervisorio_Modbus() : Supervisorio_Modbus(std::filesystem::current_path()) {}

// Copies the table into the live settings first, then creates the client from the port name, and
// only then runs the folder and configuration steps. Keep that order: the client needs
// viewSerialPort, and the later steps would otherwise have their results overwritten by the
// defaults.
Supervisorio_Modbus::Supervisorio_Modbus(const std::filesystem::path& diretorio_trabalho)
    : _diretorio_trabalho(diretorio_trabalho) {
    // Start from the defaults table.
    Set_Modo(Conf_Port_Comm.SerialEnable);
    viewSerialPort = Conf_Port_Comm.PortSerial;
    viewBaudrate = Conf_Port_Comm.BaudRate;
    viewParity = Conf_Port_Comm.Paridade;
    viewStopbits = Conf_Port_Comm.StopBits;
    viewDataBits = Conf_Port_Comm.ByteZize;
    viewtimeout = Conf_Port_Comm.TimeOut;
    _Pulling_RS485 = Conf_Port_Comm.PollRS485;
    _Pulling_Firebaise = Conf_Port_Comm.PollFirebaise;
    _Pulling_TCP = Conf_Port_Comm.PollTCP;
    _Retries_Comunicacao = Conf_Port_Comm.Retries;
    viewIpAddress = Conf_Port_Comm.TCPAddress;
    viewPortTCP = Conf_Port_Comm.PortTCP;
    TCPAddress = 1;

    // A client for the default port; nothing is opened.
    try {
        // A failure here is only logged and leaves viewConfig null, so the object still exists and
        // its settings can still be read and changed.
        viewConfig = std::make_unique<ModbusClient>(viewSerialPort);
    } catch (const std::exception& e) {
        Console_Line(std::string("Cliente Modbus nao criado: ") + e.what());
    }
    _viewError = 0;
    _contErrorGateway = 0;
    Error_Gateway = false;

    Set_Identidade_Firebase(Identidade_Firebase{});
    FirebaseAddress = 1;

    Init_Dir_Memoria();
    Configura_Comunicacao_Memoria();

    Lista_Log_Firebase.clear();
    TimeStamp_Firebase_ESP = 0;
    TimeStamp_Firebase_Device = 0;
}

Supervisorio_Modbus::~Supervisorio_Modbus() = default;

// ---- settings ---------------------------------------------------------------

void Supervisorio_Modbus::Set_SerialPort(const std::string& porta) {
    // One lock covers both copies, so the live text and the table entry change together for
    // readers that take the same mutex.
    std::lock_guard<std::mutex> lock(_mutex_textos);
    viewSerialPort = porta;
    Conf_Port_Comm.PortSerial = porta;
}

std::string Supervisorio_Modbus::Get_SerialPort() const {
    std::lock_guard<std::mutex> lock(_mutex_textos);
    // Returns a copy made while the lock is held; a reference would let the caller read the string
    // while another thread replaces it.
    return viewSerialPort;
}

void Supervisorio_Modbus::Set_BaudRate(int baudrate) {
    viewBaudrate = baudrate;
    Conf_Port_Comm.BaudRate = baudrate;
}

// Gives a list position, not a rate: 9600 gives 2 and 57600 gives 5. Use Get_BaudRate_Valor for
// the rate itself, since an unlisted rate such as 115200 shows here as 3 although the stored value
// is unchanged.
int Supervisorio_Modbus::Get_BaudRate() const {
    switch (viewBaudrate.load()) {
    case 2400:
        return 0;
    case 4800:
        return 1;
    case 9600:
        return 2;
    case 19200:
        return 3;
    case 38400:
        return 4;
    case 57600:
        return 5;
    default:
        return 3;
    }
}

void Supervisorio_Modbus::Set_Parity(int paridade) {
    viewParity = paridade;
    Conf_Port_Comm.Paridade = paridade;
}

void Supervisorio_Modbus::Set_StopBits(int stopbits) {
    viewStopbits = stopbits;
    Conf_Port_Comm.StopBits = stopbits;
}

void Supervisorio_Modbus::Set_DataBits(int databits) {
    viewDataBits = databits;
    Conf_Port_Comm.ByteZize = databits;
}

void Supervisorio_Modbus::Set_TimeOut(const std::string& texto) {
    // "0.5" is stored as 0.5, while "abc" or an empty text replaces the current time-out with the
    // default instead of keeping it.
    Set_TimeOut(Converte_Decimal(texto).value_or(DEFAULT_TIMEOUT));
}

void Supervisorio_Modbus::Set_TimeOut(double segundos) {
    // Text input is already finite at this point; the test guards direct callers that pass an
    // infinity or NaN.
    if (!std::isfinite(segundos))
        segundos = DEFAULT_TIMEOUT;
    viewtimeout = segundos;
    Conf_Port_Comm.TimeOut = segundos;
}

void Supervisorio_Modbus::Set_TCP_IP(const std::string& endereco) {
    std::lock_guard<std::mutex> lock(_mutex_textos);
    viewIpAddress = endereco;
    Conf_Port_Comm.TCPAddress = endereco;
}

std::string Supervisorio_Modbus::Get_TCP_IP() const {
    std::lock_guard<std::mutex> lock(_mutex_textos);
    return viewIpAddress;
}

void Supervisorio_Modbus::Set_PORT_TCP_IP(const std::string& texto) {
    Set_PORT_TCP_IP(Converte_Inteiro(texto).value_or(DEFAULT_PORT_TCP));
}

void Supervisorio_Modbus::Set_PORT_TCP_IP(int porta) {
    viewPortTCP = porta;
    Conf_Port_Comm.PortTCP = porta;
}

// Updates only the live mode, not the table. The flag _modo_serial is derived from the text under
// the same lock, so Modo_Serial can be asked without locking or comparing strings; any text other
// than COM_RS485 makes it false.
void Supervisorio_Modbus::Set_Modo(const std::string& modo) {
    std::lock_guard<std::mutex> lock(_mutex_textos);
    viewSerialEnable = modo;
    _modo_serial = (modo == COM_RS485);
}

std::string Supervisorio_Modbus::Set_SerialEnable(const std::string& modo) {
    // Set_Modo takes and releases _mutex_textos itself. It must finish before the lock below is
    // taken, because a std::mutex locked twice by one thread is undefined behaviour.
    Set_Modo(modo);
    std::lock_guard<std::mutex> lock(_mutex_textos);
    Conf_Port_Comm.SerialEnable = modo;
    return modo;
}

std::string Supervisorio_Modbus::Get_SerialEnable() const {
    std::lock_guard<std::mutex> lock(_mutex_textos);
    return viewSerialEnable;
}

void Supervisorio_Modbus::Set_Pulling_RS485(const std::string& milissegundos) {
    std::lock_guard<std::mutex> lock(_mutex_textos);
    _Pulling_RS485 = milissegundos;
    Conf_Port_Comm.PollRS485 = milissegundos;
}

std::string Supervisorio_Modbus::Get_Pulling_RS485() const {
    std::lock_guard<std::mutex> lock(_mutex_textos);
    return _Pulling_RS485;
}

// "30" is stored and returns true; "30s" returns false and leaves both the live value and the
// table untouched, so the caller can tell the operator.
bool Supervisorio_Modbus::Set_Pulling_Firebaise(const std::string& texto) {
    const auto v = Converte_Inteiro(texto);
    if (v)
        Set_Pulling_Firebaise(*v);
    return v.has_value();
}

void Supervisorio_Modbus::Set_Pulling_Firebaise(int segundos) {
    _Pulling_Firebaise = segundos;
    Conf_Port_Comm.PollFirebaise = segundos;
}

bool Supervisorio_Modbus::Set_Pulling_TCP(const std::string& texto) {
    const auto v = Converte_Inteiro(texto);
    if (v)
        Set_Pulling_TCP(*v);
    return v.has_value();
}

void Supervisorio_Modbus::Set_Pulling_TCP(int segundos) {
    _Pulling_TCP = segundos;
    Conf_Port_Comm.PollTCP = segundos;
}

bool Supervisorio_Modbus::Set_Retries_Comunicacao(const std::string& texto) {
    const auto v = Converte_Inteiro(texto);
    if (v)
        Set_Retries_Comunicacao(*v);
    return v.has_value();
}

void Supervisorio_Modbus::Set_Retries_Comunicacao(int tentativas) {
    _Retries_Comunicacao = tentativas;
    Conf_Port_Comm.Retries = tentativas;
}

// Besides storing its own entry, each of the three address setters moves viewAddress, so the last
// one called decides the selected unit.
void Supervisorio_Modbus::Set_Address_TQ3(int endereco) {
    Conf_Port_Comm.Address_TQ3 = endereco;
    viewAddress = endereco;
}

void Supervisorio_Modbus::Set_Address_TQ4(int endereco) {
    Conf_Port_Comm.Address_TQ4 = endereco;
    viewAddress = endereco;
}

void Supervisorio_Modbus::Set_Address_TQ9(int endereco) {
    Conf_Port_Comm.Address_TQ9 = endereco;
    viewAddress = endereco;
}

Identidade_Firebase Supervisorio_Modbus::Get_Identidade_Firebase() const {
    // One lock spans all three texts, which makes the result a consistent snapshot. The texts
    // share this mutex, so valor_ is read directly while it is held.
    const std::lock_guard<std::mutex> trava(_mutex_identidade);
    Identidade_Firebase id;
    id.ApiKey = FirebaseApiKey.valor_;
    id.Mac_ID = FirebaseMac_ID.valor_;
    id.ProjectId = FirebaseProjectId.valor_;
    return id;
}

void Supervisorio_Modbus::Set_Identidade_Firebase(const Identidade_Firebase& identidade) {
    const std::lock_guard<std::mutex> trava(_mutex_identidade);
    FirebaseApiKey.valor_ = identidade.ApiKey;
    FirebaseMac_ID.valor_ = identidade.Mac_ID;
    FirebaseProjectId.valor_ = identidade.ProjectId;
}

bool Supervisorio_Modbus::Set_FirebaseAddress(const std::string& texto) {
    const auto v = Converte_Inteiro(texto);
    if (v)
        FirebaseAddress = *v;
    return v.has_value();
}

// ---- the process's object -----------------------------------------------------

namespace {
// The function-local static is built on first use, so it does not depend on the initialisation
// order of other source files. It starts out null.
std::unique_ptr<Supervisorio_Modbus>& instancia() {
    static std::unique_ptr<Supervisorio_Modbus> objeto;
    return objeto;
}
}  // namespace

Supervisorio_Modbus& Inicia_Supervisorio_Modbus() {
    auto& objeto = instancia();
    // The check and the creation are not locked together, so the first call must be finished
    // before other threads use the object.
    if (!objeto)
        objeto = std::make_unique<Supervisorio_Modbus>();
    return *objeto;
}

Supervisorio_Modbus& supervisorio_Modbus() {
    auto& objeto = instancia();
    // Throws instead of creating the object, so a wrong start-up order shows at once.
    if (!objeto)
        throw std::logic_error("supervisorio_Modbus used before Inicia_Supervisorio_Modbus()");
    return *objeto;
}

// Every reference handed out earlier dangles after this, so threads using the object must have
// stopped. Calling it with no object does nothing, and a later Inicia_Supervisorio_Modbus builds a
// new one.
void Encerra_Supervisorio_Modbus() { instancia().reset(); }
