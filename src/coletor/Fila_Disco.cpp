#include "coletor/Fila_Disco.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

namespace tq::coletor {

namespace fs = std::filesystem;

namespace {

constexpr char MAGICA[8] = {'T', 'Q', 'F', 'I', 'L', 'A', '1', '\n'};
constexpr std::uint64_t CABECALHO = sizeof MAGICA;
constexpr std::uint64_t MOLDURA = 8;                  // length + CRC-32
constexpr char MENSAGEM = 1, REMOCAO = 2;
constexpr std::size_t MIN_MENSAGEM = 1 + 8 + 1 + 4;   // kind, id, flags, topic length
constexpr std::size_t TAM_REMOCAO = 1 + 8;
constexpr std::uint64_t MAX_CORPO = 300u << 20;       // past the biggest MQTT message
constexpr std::size_t REMOCOES_POR_ESCRITA = 64;   // removals waiting before they are written
constexpr std::uint64_t MAX_COPIAS = 1u << 20;        // bytes of written records also kept in memory
constexpr std::string_view PREFIXO = "segmento-", SUFIXO = ".fila";

std::uint32_t Crc32(const char* p, std::size_t n) {
    static const auto tabela = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i)
        c = tabela[(c ^ static_cast<unsigned char>(p[i])) & 0xFF] ^ (c >> 8);
    return ~c;
}

void Poe(std::string& s, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::uint64_t Tira(const char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

// A record around `corpo`, which starts after MOLDURA placeholder bytes.
std::string Emoldura(std::string s) {
    const std::uint32_t n = static_cast<std::uint32_t>(s.size() - MOLDURA);
    const std::uint32_t crc = Crc32(s.data() + MOLDURA, n);
    for (int i = 0; i < 4; ++i) {
        s[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        s[4 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
    return s;
}

std::string Codifica_Mensagem(std::uint64_t id, const Mensagem_Mqtt& m) {
    std::string s(MOLDURA, '\0');
    s.reserve(MOLDURA + MIN_MENSAGEM + m.topico.size() + m.carga.size());
    s.push_back(MENSAGEM);
    Poe(s, id, 8);
    Poe(s, (m.retida ? 1 : 0) | (m.evento ? 2 : 0) | (std::clamp(m.qos, 0, 2) << 2), 1);
    Poe(s, m.topico.size(), 4);
    s += m.topico;
    s += m.carga;
    return Emoldura(std::move(s));
}

std::string Codifica_Remocao(std::uint64_t id) {
    std::string s(MOLDURA, '\0');
    s.push_back(REMOCAO);
    Poe(s, id, 8);
    return Emoldura(std::move(s));
}

// A record's body as a message; nothing when it is not a whole, sound one.
std::optional<Mensagem_Mqtt> Decodifica(std::string_view corpo, std::uint64_t* id) {
    if (corpo.size() < MIN_MENSAGEM || corpo[0] != MENSAGEM)
        return std::nullopt;
    *id = Tira(corpo.data() + 1, 8);
    const unsigned flags = static_cast<unsigned char>(corpo[9]);
    const std::uint64_t n = Tira(corpo.data() + 10, 4);
    if (*id == 0 || (flags >> 2) > 2 || n > corpo.size() - MIN_MENSAGEM)
        return std::nullopt;
    Mensagem_Mqtt m;
    m.retida = flags & 1;
    m.evento = flags & 2;
    m.qos = static_cast<int>(flags >> 2);
    m.topico.assign(corpo.substr(MIN_MENSAGEM, n));
    m.carga.assign(corpo.substr(MIN_MENSAGEM + n));
    return m;
}

bool Le_Em(int fd, std::uint64_t pos, char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::pread(fd, p, n, static_cast<off_t>(pos));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        pos += static_cast<std::uint64_t>(r);
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

// The body of the record at `pos` when its length and checksum hold and it
// ends by `fim`.
std::optional<std::string> Le_Corpo(int fd, std::uint64_t pos, std::uint64_t fim) {
    char moldura[MOLDURA];
    if (pos + MOLDURA > fim || !Le_Em(fd, pos, moldura, MOLDURA))
        return std::nullopt;
    const std::uint64_t n = Tira(moldura, 4);
    if (n < TAM_REMOCAO || n > MAX_CORPO || n > fim - pos - MOLDURA)
        return std::nullopt;
    std::string corpo(n, '\0');
    if (!Le_Em(fd, pos + MOLDURA, corpo.data(), n) || Crc32(corpo.data(), n) != Tira(moldura + 4, 4))
        return std::nullopt;
    return corpo;
}

std::string Falha(const fs::path& p, const char* o_que) {
    return p.string() + ": " + o_que + ": " + std::strerror(errno);
}

}  // namespace

std::unique_ptr<Fila_Disco> Fila_Disco::Abre(const fs::path& pasta, std::uint64_t max_bytes, std::string* erro) {
    std::error_code ec;
    fs::create_directories(pasta, ec);
    if (!fs::is_directory(pasta, ec)) {
        if (erro)
            *erro = pasta.string() + ": cannot create the queue folder" + (ec ? ": " + ec.message() : "");
        return nullptr;
    }
    const fs::path arquivo_trava = pasta / "fila.lock";
    const int trava = ::open(arquivo_trava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    if (trava < 0) {
        if (erro)
            *erro = Falha(arquivo_trava, "cannot open");
        return nullptr;
    }
    if (::flock(trava, LOCK_EX | LOCK_NB) != 0) {
        if (erro)
            *erro = pasta.string() + ": the queue is in use by another process";
        ::close(trava);
        return nullptr;
    }
    std::unique_ptr<Fila_Disco> f(new Fila_Disco(pasta, max_bytes, trava));
    std::string e;
    if (!f->Carrega(&e)) {
        if (erro)
            *erro = e;
        return nullptr;
    }
    return f;
}

Fila_Disco::Fila_Disco(fs::path pasta, std::uint64_t max_bytes, int trava)
    : pasta_(std::move(pasta)),
      max_bytes_(max_bytes),
      max_segmento_(std::clamp<std::uint64_t>(max_bytes / 8, 4096, 8u << 20)),
      trava_fd_(trava) {}

Fila_Disco::~Fila_Disco() {
    std::lock_guard<std::mutex> l(trava_);
    Grava_Pendentes();
    if (ativo_)
        Fecha_Ativo();
    for (auto& [numero, s] : segmentos_)
        ::close(s.fd);
    ::close(trava_fd_);
}

fs::path Fila_Disco::Caminho(std::uint64_t numero) const {
    std::string n = std::to_string(numero);
    n.insert(0, n.size() < 12 ? 12 - n.size() : 0, '0');
    return pasta_ / (std::string(PREFIXO) + n + std::string(SUFIXO));
}

bool Fila_Disco::Carrega(std::string* erro) {
    std::set<std::uint64_t> numeros;
    std::error_code ec;
    for (fs::directory_iterator it(pasta_, ec), fim; !ec && it != fim; it.increment(ec)) {
        const std::string nome = it->path().filename().string();
        if (nome.size() <= PREFIXO.size() + SUFIXO.size() || nome.compare(0, PREFIXO.size(), PREFIXO) != 0 ||
            nome.compare(nome.size() - SUFIXO.size(), SUFIXO.size(), SUFIXO) != 0)
            continue;
        const std::string digitos = nome.substr(PREFIXO.size(), nome.size() - PREFIXO.size() - SUFIXO.size());
        if (digitos.size() > 18 || !std::all_of(digitos.begin(), digitos.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const std::uint64_t n = std::stoull(digitos);
        numeros.insert(n);
        proximo_segmento_ = std::max(proximo_segmento_, n + 1);
    }
    if (ec) {
        *erro = pasta_.string() + ": cannot list the queue folder: " + ec.message();
        return false;
    }
    for (const std::uint64_t numero : numeros) {
        Segmento s;
        std::map<std::uint64_t, Registro> achados;
        if (!Carrega_Segmento(numero, s, achados, erro))
            return false;
        if (s.fd < 0)
            continue;  // not a file of this queue
        bytes_ += s.tamanho;
        for (auto& [id, r] : achados) {
            if (registros_.count(id)) {
                // a copy made for the bound by a process killed before it deleted the original
                if (!Grava_Em(s, Codifica_Remocao(id)))
                    remocoes_pendentes_.emplace_back(numero, id);
                continue;
            }
            s.ids.insert(id);
            registros_.emplace(id, std::move(r));
        }
        segmentos_.emplace(numero, std::move(s));
    }
    // Two states of one topic: the older was taken when the newer came, or the process was
    // killed between writing the newer and removing the older.
    for (auto it = registros_.begin(); it != registros_.end();) {
        auto atual = it++;
        if (atual->second.evento)
            continue;
        auto [e, novo] = estados_.emplace(atual->second.topico, atual->first);
        if (!novo) {
            const std::uint64_t antigo = e->second;
            e->second = atual->first;
            Remove(registros_.find(antigo));
        }
    }
    std::vector<std::uint64_t> vazios;
    for (const auto& [numero, s] : segmentos_)
        if (s.ids.empty())
            vazios.push_back(numero);
    for (const std::uint64_t numero : vazios)
        Apaga(numero);
    if (!Abre_Ativo()) {
        *erro = Falha(Caminho(proximo_segmento_ - 1), "cannot create");
        return false;
    }
    return true;
}

// Reads one segment: `achados` gets its messages not removed in it. A file too
// short for the header is one this queue began and never wrote: it is emptied
// (and then deleted). A file with another header, or no file, is left alone (s.fd
// stays -1).
bool Fila_Disco::Carrega_Segmento(std::uint64_t numero, Segmento& s, std::map<std::uint64_t, Registro>& achados,
                                  std::string* erro) {
    const fs::path caminho = Caminho(numero);
    const int fd = ::open(caminho.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == EISDIR)
        return true;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        *erro = Falha(caminho, "cannot open");
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return true;
    }
    const std::uint64_t tamanho = static_cast<std::uint64_t>(st.st_size);
    char magica[CABECALHO];
    std::uint64_t pos = 0;
    if (tamanho >= CABECALHO) {
        if (!Le_Em(fd, 0, magica, CABECALHO) || std::memcmp(magica, MAGICA, CABECALHO) != 0) {
            ::close(fd);
            return true;
        }
        pos = CABECALHO;
    }
    std::set<std::uint64_t> removidos;
    while (pos > 0) {
        const auto corpo = Le_Corpo(fd, pos, tamanho);
        if (!corpo)
            break;
        std::uint64_t id = 0;
        if ((*corpo)[0] == REMOCAO && corpo->size() == TAM_REMOCAO) {
            removidos.insert(Tira(corpo->data() + 1, 8));
        } else if (const auto m = Decodifica(*corpo, &id); m && !achados.count(id)) {
            Registro r;
            r.segmento = numero;
            r.pos = pos;
            r.evento = m->evento;
            if (!m->evento)
                r.topico = m->topico;
            achados.emplace(id, std::move(r));
            proximo_id_ = std::max(proximo_id_, id + 1);  // never given again, even once confirmed
        } else {
            break;
        }
        pos += MOLDURA + corpo->size();
    }
    if (pos < tamanho && ::ftruncate(fd, static_cast<off_t>(pos)) != 0) {
        *erro = Falha(caminho, "cannot cut the damaged end");
        ::close(fd);
        return false;
    }
    for (const std::uint64_t id : removidos)
        achados.erase(id);
    s.fd = fd;
    s.tamanho = pos;
    return true;
}

bool Fila_Disco::Abre_Ativo() {
    const std::uint64_t numero = proximo_segmento_++;
    const fs::path caminho = Caminho(numero);
    const int fd = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0)
        return false;
    Segmento s;
    s.fd = fd;
    if (!Grava_Em(s, std::string(MAGICA, CABECALHO))) {
        ::close(fd);
        ::unlink(caminho.c_str());
        return false;
    }
    // the new name itself survives a power cut
    const int d = ::open(pasta_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
    segmentos_.emplace(numero, std::move(s));
    ativo_ = numero;
    return true;
}

void Fila_Disco::Fecha_Ativo() {
    const std::uint64_t numero = *ativo_;
    ativo_.reset();
    Segmento& s = segmentos_.at(numero);
    if (s.ids.empty())
        Apaga(numero);
    else
        ::fsync(s.fd);
}

void Fila_Disco::Apaga(std::uint64_t numero) {
    const auto it = segmentos_.find(numero);
    ::close(it->second.fd);
    ::unlink(Caminho(numero).c_str());
    bytes_ -= it->second.tamanho;
    segmentos_.erase(it);
    if (ativo_ == numero)
        ativo_.reset();
}

// Appends a whole record to `s`, or nothing: a write cut short is cut off
// again; when even that fails the file takes no more records.
bool Fila_Disco::Grava_Em(Segmento& s, const std::string& bytes) {
    if (s.danificado)
        return false;
    std::size_t feito = 0;
    while (feito < bytes.size()) {
        const ssize_t w = ::write(s.fd, bytes.data() + feito, bytes.size() - feito);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            break;
        feito += static_cast<std::size_t>(w);
    }
    if (feito == bytes.size()) {
        s.tamanho += bytes.size();
        bytes_ += bytes.size();
        return true;
    }
    if (feito > 0 && ::ftruncate(s.fd, static_cast<off_t>(s.tamanho)) != 0)
        s.danificado = true;
    return false;
}

// Appends a record to the active segment (a new one past its size); where it went.
std::optional<std::uint64_t> Fila_Disco::Grava(const std::string& bytes, std::uint64_t* segmento) {
    if (ativo_) {
        const Segmento& a = segmentos_.at(*ativo_);
        if (a.danificado || (a.tamanho + bytes.size() > max_segmento_ && a.tamanho > CABECALHO))
            Fecha_Ativo();
    }
    if (!ativo_ && !Abre_Ativo())
        return std::nullopt;
    Segmento& a = segmentos_.at(*ativo_);
    const std::uint64_t pos = a.tamanho;
    if (!Grava_Em(a, bytes))
        return std::nullopt;
    *segmento = *ativo_;
    return pos;
}

// The removals waiting, those of one segment in one write(2).
bool Fila_Disco::Grava_Remocoes_Travada() {
    bool ok = true;
    std::stable_sort(remocoes_pendentes_.begin(), remocoes_pendentes_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::uint64_t, std::uint64_t>> falhas;
    for (auto it = remocoes_pendentes_.begin(); it != remocoes_pendentes_.end();) {
        auto fim = it;
        std::string bytes;
        while (fim != remocoes_pendentes_.end() && fim->first == it->first)
            bytes += Codifica_Remocao((fim++)->second);
        const auto s = segmentos_.find(it->first);
        if (s != segmentos_.end() && !Grava_Em(s->second, bytes)) {
            ok = false;
            falhas.insert(falhas.end(), it, fim);
        }
        it = fim;
    }
    remocoes_pendentes_ = std::move(falhas);
    return ok;
}

void Fila_Disco::Grava_Remocoes() {
    std::lock_guard<std::mutex> l(trava_);
    Grava_Remocoes_Travada();
}

// A written record's copy in memory is let go.
void Fila_Disco::Solta_Copia(Registro& r) {
    bytes_copias_ -= r.bytes.size();
    std::string().swap(r.bytes);
}

bool Fila_Disco::Grava_Pendentes(bool remocoes) {
    bool ok = !remocoes || remocoes_pendentes_.empty() || Grava_Remocoes_Travada();
    while (!pendentes_.empty()) {
        const std::uint64_t id = *pendentes_.begin();
        Registro& r = registros_.at(id);
        std::uint64_t segmento = 0;
        const auto pos = Grava(r.bytes, &segmento);
        if (!pos)
            return false;
        r.segmento = segmento;
        r.pos = *pos;
        bytes_pendentes_ -= r.bytes.size();
        // the newest stay in memory too: they are the next to be handed out
        if (bytes_copias_ + r.bytes.size() <= MAX_COPIAS)
            bytes_copias_ += r.bytes.size();
        else
            std::string().swap(r.bytes);
        segmentos_.at(segmento).ids.insert(id);
        pendentes_.erase(pendentes_.begin());
    }
    return ok;
}

// Forgets a message; its segment is deleted when nothing of it is left queued,
// otherwise the removal is written there.
void Fila_Disco::Remove(std::map<std::uint64_t, Registro>::iterator it) {
    const std::uint64_t id = it->first;
    const std::uint64_t numero = it->second.segmento;
    if (!it->second.evento) {
        const auto e = estados_.find(it->second.topico);
        if (e != estados_.end() && e->second == id)
            estados_.erase(e);
    }
    const bool escrita = pendentes_.erase(id) == 0;
    if (!escrita)
        bytes_pendentes_ -= it->second.bytes.size();
    else
        Solta_Copia(it->second);
    registros_.erase(it);
    const auto s = segmentos_.find(numero);
    if (!escrita || s == segmentos_.end())
        return;
    s->second.ids.erase(id);
    if (s->second.ids.empty() && ativo_ != numero) {
        Apaga(numero);
        return;
    }
    // Written later, with others: a kill before only brings the message back as a duplicate.
    remocoes_pendentes_.emplace_back(numero, id);
    if (remocoes_pendentes_.size() >= REMOCOES_POR_ESCRITA)
        Grava_Remocoes_Travada();
}

// Makes room for `mais` bytes: oldest segment first, its events dropped and its
// states copied to the active segment under the same ids, then it is deleted.
void Fila_Disco::Limita(std::uint64_t mais) {
    std::vector<std::uint64_t> numeros;
    for (const auto& [numero, s] : segmentos_)
        numeros.push_back(numero);
    for (const std::uint64_t numero : numeros) {
        if (bytes_ + mais <= max_bytes_)
            return;
        if (ativo_ == numero)
            Fecha_Ativo();
        const auto s = segmentos_.find(numero);
        if (s == segmentos_.end())
            continue;
        const std::vector<std::uint64_t> ids(s->second.ids.begin(), s->second.ids.end());
        for (const std::uint64_t id : ids) {
            const auto it = registros_.find(id);
            if (it->second.evento) {
                descartadas_ += !it->second.tomada;
                Solta_Copia(it->second);
                registros_.erase(it);
                s->second.ids.erase(id);
            }
        }
        for (const std::uint64_t id : std::vector<std::uint64_t>(s->second.ids.begin(), s->second.ids.end())) {
            Registro& r = registros_.at(id);
            const auto corpo = Corpo_De(r);
            if (!corpo) {  // the file was changed under the queue: nothing left to keep
                const auto e = estados_.find(r.topico);
                if (!r.evento && e != estados_.end() && e->second == id)
                    estados_.erase(e);
                Solta_Copia(r);
                registros_.erase(id);
                s->second.ids.erase(id);
                continue;
            }
            std::uint64_t segmento = 0;
            const auto pos = Grava(Emoldura(std::string(MOLDURA, '\0') + *corpo), &segmento);
            if (!pos)
                return;  // the disk fails: the bound waits
            r.segmento = segmento;
            r.pos = *pos;
            segmentos_.at(segmento).ids.insert(id);
            s->second.ids.erase(id);
        }
        Apaga(numero);
    }
}

// The body of a queued message's record, from memory or from its segment.
std::optional<std::string> Fila_Disco::Corpo_De(const Registro& r) const {
    if (!r.bytes.empty())
        return r.bytes.substr(MOLDURA);
    const auto s = segmentos_.find(r.segmento);
    if (s == segmentos_.end())
        return std::nullopt;
    return Le_Corpo(s->second.fd, r.pos, s->second.tamanho);
}

bool Fila_Disco::Acrescenta(const Mensagem_Mqtt& m) {
    std::lock_guard<std::mutex> l(trava_);
    const std::uint64_t id = proximo_id_++;
    Registro r;
    r.bytes = Codifica_Mensagem(id, m);
    r.evento = m.evento;
    std::optional<std::uint64_t> antigo;
    if (!m.evento) {
        r.topico = m.topico;
        auto [e, novo] = estados_.emplace(m.topico, id);
        if (!novo) {
            if (!registros_.at(e->second).tomada)
                antigo = e->second;
            e->second = id;
        }
    }
    Limita(r.bytes.size() + (antigo ? MOLDURA + TAM_REMOCAO : 0));
    bytes_pendentes_ += r.bytes.size();
    registros_.emplace(id, std::move(r));
    pendentes_.insert(id);
    const bool ok = Grava_Pendentes(false);
    // what waits for the disk is bound too
    for (auto p = pendentes_.begin(); p != pendentes_.end() && bytes_pendentes_ > max_bytes_;) {
        const auto it = registros_.find(*p++);
        if (it->second.evento) {
            descartadas_ += !it->second.tomada;
            Remove(it);
        }
    }
    // the older state goes after the newer is written: a kill between leaves both, and the
    // loader keeps the newer
    if (antigo) {
        const auto it = registros_.find(*antigo);
        if (it != registros_.end())
            Remove(it);
    }
    return ok;
}

std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> Fila_Disco::Proximas(std::size_t n) const {
    std::lock_guard<std::mutex> l(trava_);
    return Le_Proximas(n, 0);
}

std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> Fila_Disco::Proximas(std::size_t n, std::uint64_t depois_de) {
    std::lock_guard<std::mutex> l(trava_);
    auto r = Le_Proximas(n, depois_de);
    for (const auto& [id, m] : r) {
        Registro& reg = registros_.at(id);
        reg.tomada = true;
        if (!pendentes_.count(id))
            Solta_Copia(reg);  // handed out: not read again
    }
    return r;
}

std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> Fila_Disco::Le_Proximas(std::size_t n,
                                                                          std::uint64_t depois_de) const {
    std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> r;
    for (auto it = registros_.upper_bound(depois_de); it != registros_.end() && r.size() < n; ++it) {
        std::uint64_t id = 0;
        std::optional<Mensagem_Mqtt> m;
        if (!it->second.bytes.empty()) {
            m = Decodifica(std::string_view(it->second.bytes).substr(MOLDURA), &id);
        } else {
            const auto corpo = Corpo_De(it->second);
            m = corpo ? Decodifica(*corpo, &id) : std::nullopt;
        }
        if (m && id == it->first)
            r.emplace_back(id, std::move(*m));
    }
    return r;
}

void Fila_Disco::Confirma(std::uint64_t id) {
    std::lock_guard<std::mutex> l(trava_);
    Grava_Pendentes(false);
    const auto it = registros_.find(id);
    if (it != registros_.end())
        Remove(it);
}

std::size_t Fila_Disco::Tamanho() const {
    std::lock_guard<std::mutex> l(trava_);
    return registros_.size();
}

std::uint64_t Fila_Disco::Bytes() const {
    std::lock_guard<std::mutex> l(trava_);
    return bytes_;
}

std::uint64_t Fila_Disco::Descartadas() {
    std::lock_guard<std::mutex> l(trava_);
    return std::exchange(descartadas_, 0);
}

}  // namespace tq::coletor
