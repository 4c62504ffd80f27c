#pragma once
// The communication object: settings and Config.Conf, the bus link to the
// relays (serial Modbus RTU or Modbus TCP) and the state of the cloud gateway
// access. The program creates exactly one, `supervisorio_Modbus`, with
// Inicia_Supervisorio_Modbus() before any window exists.

#include "comm/Identidade_Firebase.h"
#include "modbus/ModbusClient.h"
#include "registers/Escala.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Module constants
inline constexpr double DEFAULT_TIMEOUT = 1.0;
inline constexpr const char* DEFAULT_ADDRESS_TCP = "192.168.1.160";
inline constexpr int DEFAULT_PORT_TCP = 502;

// The communication modes as stored in the settings. "None" is stored when
// the operator leaves every mode unchecked; any other text is kept as is.
inline constexpr const char* COM_RS485 = "COM_RS485";
inline constexpr const char* COM_TCP = "COM_TCP";
inline constexpr const char* COM_FIREBASE = "COM_Firebase";

// Shown to the operator and printed in console lines for a failed read.
inline constexpr const char* ERROR_READING = "error reading";

// Line end written to Config.Conf (both are accepted when reading).
#ifdef _WIN32
inline constexpr const char* CONF_LINE_END = "\r\n";
#else
inline constexpr const char* CONF_LINE_END = "\n";
#endif

// Result of a single register read: the value, or no value for "error
// reading" (the relay answered 65535, or the value is above the limit).
using Leitura_Registro = std::optional<int>;
// Result of a block read: the raw values, or no list for "error reading".
using Leitura_Bloco = std::optional<std::vector<int>>;

// The value as decimal text, or "error reading".
std::string Texto_Leitura(const Leitura_Registro& leitura);

// ---------------------------------------------------------------------------
// Conversions used for the settings (the file is text, the dialog hands text).
// Integer: optional blanks around, optional sign, decimal digits, fits an int.
std::optional<int> Converte_Inteiro(const std::string& texto);
// Decimal number: optional blanks around, optional sign, a finite decimal or
// exponent form ("1", "1.5", ".5", "2e-1"), independent of the C locale.
std::optional<double> Converte_Decimal(const std::string& texto);
// Shortest text that reads back to the same number, with at least one
// decimal when it has no exponent: 1.0 -> "1.0", 0.25 -> "0.25".
std::string Formata_Decimal(double valor);

// ---------------------------------------------------------------------------
// Defaults table: the values the communication object starts from. The setters
// that write through keep it up to date; the unit-address getters read it.
struct Conf_Port_Comm_Tabela {
    std::string PortSerial = "COM1";
    int BaudRate = 57600;
    int Paridade = 2;  // 0 even, 1 odd, 2 none
    int ByteZize = 8;
    int StopBits = 1;  // 0 one stop bit, 1 two stop bits
    double TimeOut = DEFAULT_TIMEOUT;
    std::string TCPAddress = DEFAULT_ADDRESS_TCP;
    int PortTCP = DEFAULT_PORT_TCP;
    std::string SerialEnable = COM_RS485;
    std::string PollRS485 = "600";  // milliseconds, kept as text
    int PollFirebaise = 60;         // seconds
    int PollTCP = 10;               // seconds
    int Retries = 10;
    // Read by the poll worker for every slot it polls.
    std::atomic<int> Address_TQ3{3};
    std::atomic<int> Address_TQ4{1};
    std::atomic<int> Address_TQ9{7};
};

// ---------------------------------------------------------------------------
// Process-wide link counters, shared with the poll worker.
extern std::atomic<int> Error;  // link errors of the current scan
extern std::atomic<int> Scan;   // successful writes of the current scan

// Seconds since the epoch, with fractions: for log lines, statistics and the
// screens, never for measuring an interval (the clock may be stepped).
double get_Time();
// Seconds on a clock that never steps back (arbitrary origin): loop pacing,
// poll intervals and every other interval.
double get_Monotonic();
// Test seam: shifts the clock get_Time reads by `segundos` (negative: stepped back).
void Set_Desvio_Relogio(double segundos);
// Text with its control characters escaped (\n, \t, \x1b ...), for echoing
// outside values in console lines.
std::string Texto_Visivel(const std::string& texto);
// Seconds elapsed since `tempo`; for a `tempo` after now: now + (60 - tempo).
// A `tempo` more than 60 s after now, or not finite, counts as long expired:
// infinity.
double dif_Time(double tempo);
// Raises Error by one and prints the error / write counts.
void Print_Error();

// Every fixed wait of the link goes through here: sleeps `segundos` times the
// process-wide scale (1.0 unless a test lowers it).
void Pausa_Link(double segundos);
// The same wait counted from `desde` (get_Monotonic()), the moment the line went
// quiet: work done since then is part of the pause, and the wake-up is at a
// deadline on the monotonic clock. Returns at once when the deadline has passed.
void Pausa_Link_Desde(double desde, double segundos);
void Set_Escala_Pausas(double escala);
double Get_Escala_Pausas();

// ---------------------------------------------------------------------------
class Supervisorio_Modbus {
public:
    // Works in the process's current directory.
    Supervisorio_Modbus();
    // Works in `diretorio_trabalho`: the folders "Log" and "Conf" are made there.
    explicit Supervisorio_Modbus(const std::filesystem::path& diretorio_trabalho);
    ~Supervisorio_Modbus();

    Supervisorio_Modbus(const Supervisorio_Modbus&) = delete;
    Supervisorio_Modbus& operator=(const Supervisorio_Modbus&) = delete;

    // ---- settings --------------------------------------------------------
    void Set_SerialPort(const std::string& porta);
    std::string Get_SerialPort() const;
    void Set_BaudRate(int baudrate);
    // Position in the dialog's list 2400, 4800, 9600, 19200, 38400, 57600;
    // any other rate gives 3 (19200).
    int Get_BaudRate() const;
    int Get_BaudRate_Valor() const { return viewBaudrate; }
    void Set_Parity(int paridade);
    int Get_Parity() const { return viewParity; }
    void Set_StopBits(int stopbits);
    int Get_StopBits() const { return viewStopbits; }
    void Set_DataBits(int databits);
    int Get_DataBits() const { return viewDataBits; }
    // A text that is no decimal number gives DEFAULT_TIMEOUT.
    void Set_TimeOut(const std::string& texto);
    void Set_TimeOut(double segundos);
    double Get_TimeOut() const { return viewtimeout; }
    void Set_TCP_IP(const std::string& endereco);
    std::string Get_TCP_IP() const;
    // A text that is no integer gives DEFAULT_PORT_TCP.
    void Set_PORT_TCP_IP(const std::string& texto);
    void Set_PORT_TCP_IP(int porta);
    int Get_PORT_TCP_IP() const { return viewPortTCP; }
    // Stores the mode and returns it.
    std::string Set_SerialEnable(const std::string& modo = COM_RS485);
    std::string Get_SerialEnable() const;
    // Stored as given; the serial poll loop converts it when a scan starts.
    void Set_Pulling_RS485(const std::string& milissegundos);
    std::string Get_Pulling_RS485() const;
    // These three keep the previous value for a text that is no integer; they
    // return whether the value was taken.
    bool Set_Pulling_Firebaise(const std::string& texto);
    void Set_Pulling_Firebaise(int segundos);
    int Get_Pulling_Firebaise() const { return _Pulling_Firebaise; }
    bool Set_Pulling_TCP(const std::string& texto);
    void Set_Pulling_TCP(int segundos);
    int Get_Pulling_TCP() const { return _Pulling_TCP; }
    bool Set_Retries_Comunicacao(const std::string& texto);
    void Set_Retries_Comunicacao(int tentativas);
    int Get_Retries_Comunicacao() const { return _Retries_Comunicacao; }
    // Store the address in the table and select it as viewAddress.
    void Set_Address_TQ3(int endereco = 1);
    void Set_Address_TQ4(int endereco = 1);
    void Set_Address_TQ9(int endereco = 1);
    int Get_Address_TQ3() const { return Conf_Port_Comm.Address_TQ3; }
    int Get_Address_TQ4() const { return Conf_Port_Comm.Address_TQ4; }
    int Get_Address_TQ9() const { return Conf_Port_Comm.Address_TQ9; }
    // Converts to an integer; a text that is none keeps the previous address.
    bool Set_FirebaseAddress(const std::string& texto);

    // Plain properties.
    int TCPAddress = 1;  // saved only; the TCP link always uses unit 1
    // Read by the cloud poll cycle while the settings dialog may change it.
    std::atomic<int> FirebaseAddress{1};

    // The cloud identity. Each text is a read/write property; a cloud
    // operation takes all three at once, and the settings dialog stores all
    // three at once, so an operation never mixes an old and a new identity.
private:
    mutable std::mutex _mutex_identidade;

public:
    Texto_Guardado FirebaseApiKey{_mutex_identidade, DEFAULT_FIREBASE_API_KEY};
    Texto_Guardado FirebaseMac_ID{_mutex_identidade, DEFAULT_FIREBASE_MAC_ID};
    Texto_Guardado FirebaseProjectId{_mutex_identidade, DEFAULT_FIREBASE_PROJECT_ID};
    Identidade_Firebase Get_Identidade_Firebase() const;
    void Set_Identidade_Firebase(const Identidade_Firebase& identidade);

    // ---- folders and Config.Conf ----------------------------------------
    void Init_Dir_Memoria();
    void Configura_Comunicacao_Memoria();
    // Non-empty lines of Config.Conf without line ends; empty when the file
    // cannot be read.
    std::vector<std::string> Read_Conf_Salva() const;
    // Splits text into lines: empty lines and a last line without line end are
    // dropped, a CR right before a LF is removed, nothing else is trimmed.
    static std::vector<std::string> Read_Config_Save(const std::string& texto);
    // The 28 lines of the file, each with its line end. An empty cloud identity
    // (API key, gateway identifier, project identifier) is written as its
    // placeholder, the text the settings dialog shows for an empty field.
    std::vector<std::string> List_Setup_Comunicacion() const;
    // Replaces Config.Conf whole: writes a temporary file beside it, flushes it
    // to disk and renames it over the old one. False (and a console line) when
    // anything fails; the old file is then untouched. A text setting that holds
    // a line break, or a port name, IP address, mode or serial poll text that is
    // empty, is refused the same way: written, it would move every later entry.
    bool Write_Config_Comunicacao();
    // Applies a list of entries as read from Config.Conf. An entry that is
    // missing or does not convert keeps the current value; each problem is
    // reported with one console line. Returns the number of problems.
    int Aplica_Config(const std::vector<std::string>& linhas);

    const std::filesystem::path& Get_Path_Log() const { return _path_Log; }
    const std::filesystem::path& Get_Path_Conf() const { return _path_Conf; }
    const std::filesystem::path& Get_Path_Conf_Full() const { return _pathConfFull; }

    // Test seam of the writer: called after the temporary file is complete and
    // before it replaces Config.Conf; returning false abandons the save there.
    std::function<bool()> Antes_De_Substituir_Conf;

    // ---- bus link ---------------------------------------------------------
    bool Open_Port_Serial();
    bool conect_Serial();
    bool Open_Port_TCP(bool Enable);
    bool Test_Port_Serial(const std::string& Port = "COM1");

    void config_Address_Read(int address = 1, double Time = 0.5);
    void config_Address_Write(int address = 1);

    // Why the last link operation failed: the platform's text (busy, permission
    // denied, no such device, connection refused ...); empty after a success of
    // the set-up operations.
    std::string Ultima_Falha_Link() const;
    // A serial port that vanished is reopened at most once per this interval
    // (seconds, monotonic) while the scan runs.
    std::atomic<double> Intervalo_Reabertura{1.0};

    // Throws whatever the client throws (time-out, CRC, exception answer,
    // closed port); a failed-read value (Leitura_Falhou) gives no value ("error reading"). A lost link
    // is opened again first (TCP: connect; serial: at most once per
    // Intervalo_Reabertura).
    Leitura_Registro readHoldingRegistersSingle(int registro = 0);
    // Any failure gives no list ("error reading").
    Leitura_Bloco readHoldingRegistersMultiple(int registro = 0, int quantidade = 1);
    static Leitura_Registro readHoldingRegistersMax(int Dado = 0, int Max = REGISTRO_FALHA_LEITURA);
    bool WriteSingleRegister(int registro = 0, int dado = 0);
    void Limpa_Buffer();

    int viewError() const { return _viewError.load(); }
    void viewError(int valor) { _viewError.store(valor); }

    std::unique_ptr<ModbusClient> viewConfig;
    std::atomic<int> viewAddress{1};

    // ---- cloud gateway state (cleared at construction) ---------------------
    std::atomic<long long> TimeStamp_Firebase_ESP{0};
    std::atomic<long long> TimeStamp_Firebase_Device{0};
    int _contErrorGateway = 0;
    std::atomic<bool> Error_Gateway{false};
    std::vector<std::string> Lista_Log_Firebase;

    // The defaults table of this object.
    Conf_Port_Comm_Tabela Conf_Port_Comm;

private:
    void Set_Modo(const std::string& modo);
    void Registra_Falha(const std::string& motivo);
    // Before an exchange: reconnects a lost TCP link or reopens a vanished serial
    // port; false (reason kept) when the link is still down.
    bool Garante_Link();
    // After a failed exchange: notes a link that went down with it.
    void Verifica_Perda(const std::string& motivo);
    std::string Descricao_Link() const;
    bool Modo_Serial() const { return _modo_serial.load(); }

    std::filesystem::path _diretorio_trabalho;
    std::filesystem::path _path_Log;
    std::filesystem::path _path_Conf;
    std::filesystem::path _pathConfFull;

    // Text settings are guarded: the worker reads them while the GUI thread may
    // be changing them in the settings dialog.
    mutable std::mutex _mutex_textos;
    std::string viewSerialPort;
    std::string viewIpAddress;
    std::string viewSerialEnable;
    std::string _Pulling_RS485;
    std::atomic<bool> _modo_serial{true};

    std::atomic<int> viewBaudrate{57600};
    std::atomic<int> viewParity{2};
    std::atomic<int> viewStopbits{1};
    std::atomic<int> viewDataBits{8};
    std::atomic<double> viewtimeout{DEFAULT_TIMEOUT};
    std::atomic<int> viewPortTCP{DEFAULT_PORT_TCP};
    std::atomic<int> _Pulling_Firebaise{60};
    std::atomic<int> _Pulling_TCP{10};
    std::atomic<int> _Retries_Comunicacao{10};
    std::atomic<int> _viewError{0};

    // Link state of the worker (written on its thread only).
    mutable std::mutex _mutex_falha;
    std::string _ultima_falha;
    bool _link_ativo = false;            // the current client's link was opened by a set-up
    bool _link_perdido = false;          // ... and went down since (console line printed)
    double _ultima_reabertura = -1e300;  // get_Monotonic() of the last reopen attempt
};

// Creates the one communication object in the current working directory (once;
// later calls return the same object).
Supervisorio_Modbus& Inicia_Supervisorio_Modbus();
// The object made by Inicia_Supervisorio_Modbus(); throws std::logic_error
// when it was not made yet.
Supervisorio_Modbus& supervisorio_Modbus();
// Destroys it (closes its port) before the program's end; optional.
void Encerra_Supervisorio_Modbus();
