/*
 * Turns alarm events into semicolon-separated text lines and parses such lines back into events.
 * Grava formats an event on the caller's thread and queues it with its file name; Executa, on the
 * writer thread, takes the pairs out in order and appends them with the mutex released. mutex_
 * guards fila_, ocupado_ and fim_. Reading goes the other way: Le_Arquivo_Alarmes loads the end of
 * a file, cuts it into lines and keeps what Le_Linha_Alarme accepts. Formatter and parser must
 * change together, because the parser rejects a line over a single unexpected field.
 */
#include "records/Arquivo_Alarmes.h"

#include "comm/Console.h"
#include "comm/Defaut_Setup.h"
#include "records/LogArquivos.h"
#include "records/LogLine.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace tq::records {

namespace {

// When the time cannot be converted, the line still gets a dashed placeholder. Le_Hora_Local
// rejects it, so such a line is not read back as an event.
std::string Hora_Local(double tempo) {
    const std::time_t t = static_cast<std::time_t>(std::floor(tempo));
    std::tm local{};
#ifdef _WIN32
    // The Windows call takes the result first and returns 0 on success; the POSIX one takes it
    // last and returns null on failure.
    const bool ok = localtime_s(&local, &t) == 0;
#else
    const bool ok = localtime_r(&t, &local) != nullptr;
#endif
    char texto[32];
    if (!ok || std::strftime(texto, sizeof texto, "%Y-%m-%d %H:%M:%S", &local) == 0)
        return "----------- --:--:--";
    return texto;
}

const char* Modelo(int device) {
    const tq::alarmes::Modelo_Alarmes* m = tq::alarmes::Modelo_Alarmes_De(device);
    return m ? m->modelo : "TQ";
}

// "2026-12-15 17:44:17" in local time, as Hora_Local writes it.
std::optional<double> Le_Hora_Local(std::string_view t) {
    // Length and separators are checked first, so the fixed offsets below stay inside the view.
    if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return std::nullopt;
    int campos[6];
    const std::size_t inicio[6] = {0, 5, 8, 11, 14, 17};
    const std::size_t tamanho[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; ++i) {
        const char* p = t.data() + inicio[i];
        const char* fim = p + tamanho[i];
        const auto r = std::from_chars(p, fim, campos[i]);
        // The number must use up its whole field: "1x" stops early and " 7" does not start, so
        // both fail.
        if (r.ec != std::errc() || r.ptr != fim)
            return std::nullopt;
    }
    if (campos[1] < 1 || campos[1] > 12 || campos[2] < 1 || campos[2] > 31 || campos[3] > 23 || campos[4] > 59 ||
        campos[5] > 60)
        return std::nullopt;
    std::tm local{};
    // tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
    local.tm_year = campos[0] - 1900;
    local.tm_mon = campos[1] - 1;
    local.tm_mday = campos[2];
    local.tm_hour = campos[3];
    local.tm_min = campos[4];
    local.tm_sec = campos[5];
    // -1 makes mktime work out whether daylight saving was in force at that time.
    local.tm_isdst = -1;
    // mktime also normalizes local in place, and the comparison with campos below depends on that.
    const std::time_t tempo = std::mktime(&local);
    if (tempo == static_cast<std::time_t>(-1))
        return std::nullopt;
    // Only a time the writer could have written: no 31 February made 3 March,
    // no year before the clocks of these programs (written back unpadded).
    if (campos[0] < 1970 || local.tm_year != campos[0] - 1900 || local.tm_mon != campos[1] - 1 ||
        local.tm_mday != campos[2])
        return std::nullopt;
    return static_cast<double>(tempo);
}

}  // namespace

// Splits the line into exactly seven fields and checks them from left to right. The model has to
// come before the kind and the sensor, because its entry supplies the register names and the
// sensor count they are checked against.
std::optional<tq::alarmes::Evento_Alarme> Le_Linha_Alarme(std::string_view linha) {
    while (!linha.empty() && (linha.back() == '\n' || linha.back() == '\r'))
        linha.remove_suffix(1);
    std::string_view campos[7];
    std::size_t n = 0;
    for (std::size_t p = 0;;) {
        const std::size_t q = linha.find(';', p);
        // Tested before the store, so an eighth field ends the parse instead of writing past
        // campos. Empty fields count: "a;;b" has three.
        if (n == 7)
            return std::nullopt;
        campos[n++] = linha.substr(p, q == std::string_view::npos ? std::string_view::npos : q - p);
        if (q == std::string_view::npos)
            break;
        p = q + 1;
    }
    if (n != 7)
        return std::nullopt;

    tq::alarmes::Evento_Alarme e;
    const std::optional<double> tempo = Le_Hora_Local(campos[0]);
    if (!tempo)
        return std::nullopt;
    e.tempo = *tempo;

    const tq::alarmes::Modelo_Alarmes* modelo = nullptr;
    for (const tq::alarmes::Modelo_Alarmes& m : tq::alarmes::Modelos_Alarmes())
        if (campos[1] == m.modelo)
            modelo = &m;
    if (!modelo)
        return std::nullopt;
    e.device = modelo->device;

    const std::string_view endereco = campos[2];
    const auto r = std::from_chars(endereco.data(), endereco.data() + endereco.size(), e.endereco);
    if (endereco.empty() || r.ec != std::errc() || r.ptr != endereco.data() + endereco.size() || e.endereco < 0)
        return std::nullopt;

    const std::string_view nome = campos[3];
    bool conhecido = false;
    // This kind is compared before the model's registers; a match sets conhecido, which keeps the
    // loop below from running.
    if (nome == tq::alarmes::Nome_Tipo(tq::alarmes::Tipo_Evento::Fora_De_Linha)) {
        e.tipo = tq::alarmes::Tipo_Evento::Fora_De_Linha;
        conhecido = true;
    }
    // The file holds the register's name, not its kind, so the kind is looked up again in the
    // model's list.
    for (int i = 0; i < modelo->n_registros && !conhecido; ++i) {
        if (nome == modelo->registros[static_cast<std::size_t>(i)].nome) {
            e.tipo = modelo->registros[static_cast<std::size_t>(i)].tipo;
            conhecido = true;
        }
    }
    if (!conhecido)
        return std::nullopt;
    e.nome = std::string(nome);

    const std::string_view sensor = campos[4];
    if (e.tipo == tq::alarmes::Tipo_Evento::Fora_De_Linha) {
        if (!sensor.empty() || !campos[5].empty())
            return std::nullopt;
    } else {
        int s = 0;
        const char* fim = sensor.data() + sensor.size();
        if (sensor.size() < 2 || sensor[0] != 'S')
            return std::nullopt;
        const auto rs = std::from_chars(sensor.data() + 1, fim, s);
        if (rs.ec != std::errc() || rs.ptr != fim || s < 1 || s > modelo->sensores)
            return std::nullopt;
        // The file counts sensors from 1 and the event from 0: "S2" gives 1 here, and
        // Formata_Linha_Alarme adds the 1 back.
        e.sensor = s - 1;
    }

    // An empty field leaves the temperature unset, which differs from a reading of 0.
    if (!campos[5].empty()) {
        const std::string_view texto = campos[5];
        double t = 0;
        // from_chars also accepts "nan" and "inf". The isfinite test is needed because a NaN would
        // pass the range comparison.
        const auto rt = std::from_chars(texto.data(), texto.data() + texto.size(), t);
        // A register's tenths: never beyond ±6553.6 ºC.
        if (rt.ec != std::errc() || rt.ptr != texto.data() + texto.size() || !std::isfinite(t) ||
            std::fabs(t) > 6553.6)
            return std::nullopt;
        e.temperatura = t;
    }

    if (campos[6] == "On")
        e.ligado = true;
    else if (campos[6] == "Off")
        e.ligado = false;
    else
        return std::nullopt;
    return e;
}

std::vector<tq::alarmes::Evento_Alarme> Le_Arquivo_Alarmes(const std::filesystem::path& arquivo, int device,
                                                           int endereco, std::size_t maximo_bytes) {
    std::vector<tq::alarmes::Evento_Alarme> eventos;
    // Binary mode keeps byte counts and file positions equal; a '\r' left at the end of a line is
    // stripped by Le_Linha_Alarme.
    std::ifstream in(arquivo, std::ios::binary);
    if (!in)
        return eventos;
    in.seekg(0, std::ios::end);
    const std::streamoff tamanho = in.tellg();
    if (tamanho <= 0)
        return eventos;
    // With the default limit of 262144 bytes, a file of 300000 bytes is read from offset 37856, a
    // shorter one from 0.
    const std::streamoff inicio = tamanho > static_cast<std::streamoff>(maximo_bytes)
                                      ? tamanho - static_cast<std::streamoff>(maximo_bytes)
                                      : 0;
    std::string texto(static_cast<std::size_t>(tamanho - inicio), '\0');
    in.seekg(inicio);
    in.read(texto.data(), static_cast<std::streamsize>(texto.size()));
    // Keeps only the bytes that really arrived, in case the read came up short.
    texto.resize(static_cast<std::size_t>(in.gcount()));

    std::string_view resto(texto);
    if (inicio > 0) {
        // The first line was cut by the limit (unless the limit fell just after a line end).
        in.clear();
        // Looks at the byte just before the window. A line end there means the first line is whole
        // and is kept; otherwise everything up to the first line end is dropped.
        in.seekg(inicio - 1);
        char antes = '\0';
        in.get(antes);
        if (antes != '\n') {
            const std::size_t fim = resto.find('\n');
            resto = fim == std::string_view::npos ? std::string_view() : resto.substr(fim + 1);
        }
    }
    while (!resto.empty()) {
        const std::size_t fim = resto.find('\n');
        // Without a further line end, fim is npos and substr takes the rest, so an unfinished last
        // line goes to the parser too.
        const std::string_view linha = resto.substr(0, fim);
        resto = fim == std::string_view::npos ? std::string_view() : resto.substr(fim + 1);
        std::optional<tq::alarmes::Evento_Alarme> e = Le_Linha_Alarme(linha);
        if (e && e->device == device && e->endereco == endereco)
            eventos.push_back(std::move(*e));
    }
    return eventos;
}

std::string Nome_Alarmes(int device, long long Address) {
    return "Alarmes_" + std::to_string(Address) + "." + Modelo(device);
}

std::string Formata_Linha_Alarme(const tq::alarmes::Evento_Alarme& e) {
    std::string linha = Hora_Local(e.tempo);
    linha += ';';
    linha += Modelo(e.device);
    linha += ';' + std::to_string(e.endereco) + ';' + e.nome + ';';
    // An absent sensor or temperature still leaves its separators, so the line keeps seven fields,
    // as in "...;TQ4;1;Alarme;;;On".
    if (e.sensor >= 0)
        linha += "S" + std::to_string(e.sensor + 1);
    linha += ';';
    if (e.temperatura && std::isfinite(*e.temperatura)) {
        char t[32];
        std::snprintf(t, sizeof t, "%.1f", *e.temperatura);
        linha += t;
    }
    linha += e.ligado ? ";On" : ";Off";
    linha += FIM_DE_LINHA;
    return linha;
}

// thread_ is the last member declared, so the mutex, the queue and the flags exist before Executa
// starts to use them.
Gravador_Alarmes::Gravador_Alarmes() : thread_([this] { Executa(); }) {}

// fim_ is set under the mutex so that the writer cannot miss it between testing its condition and
// going to sleep. The join lasts until the queue has been worked off.
Gravador_Alarmes::~Gravador_Alarmes() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fim_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void Gravador_Alarmes::Grava(const tq::alarmes::Evento_Alarme& e) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The queue holds finished text, so nothing in it refers to the caller's event.
        fila_.emplace_back(Nome_Alarmes(e.device, e.endereco), Formata_Linha_Alarme(e));
    }
    cv_.notify_one();
}

void Gravador_Alarmes::Espera() {
    std::unique_lock<std::mutex> lock(mutex_);
    // An empty queue is not enough: the writer removes a line before writing it, and ocupado_
    // stands for that line.
    vazio_.wait(lock, [this] { return fila_.empty() && !ocupado_; });
}

void Gravador_Alarmes::Executa() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock, [this] { return fim_ || !fila_.empty(); });
        // fim_ counts only once the queue is empty, so lines queued before the destructor ran are
        // still handled.
        if (fila_.empty()) {
            if (fim_)
                return;
            continue;
        }
        auto [arquivo, linha] = std::move(fila_.front());
        fila_.pop_front();
        // Set before the unlock; otherwise Espera could see an empty queue and return while this
        // line is still being written.
        ocupado_ = true;
        lock.unlock();
        try {
            Acrescenta_Linha(Pasta_Log(), arquivo, linha);
            if (falhando_) {
                falhando_ = false;
                Console_Line("Arquivo de alarmes de volta: " + Texto_Visivel((Pasta_Log() / arquivo).u8string()));
            }
        } catch (const std::exception& e) {
            // The line is already out of the queue and is not put back. One flag serves every
            // file, so only the first failure of a series prints.
            if (!falhando_) {
                falhando_ = true;
                Console_Line("\x1b[43m Arquivo de alarmes falhou: " + Texto_Visivel(e.what()) + " \x1b[0;0;0m");
            }
        }
        lock.lock();
        ocupado_ = false;
        if (fila_.empty())
            vazio_.notify_all();
    }
}

}  // namespace tq::records
