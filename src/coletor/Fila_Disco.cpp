#include "coletor/Fila_Disco.h"

#include "coletor/Registro_Servico.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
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
constexpr std::string_view DANIFICADO = ".damaged";
constexpr const char* CONTADORES = "contadores";
constexpr std::uint64_t BLOCO_NUMEROS = 10000;        // numbers reserved ahead per counter
constexpr double NOVA_TENTATIVA = 1.0;
constexpr std::uint8_t FRIO_EVENTO = 1, FRIO_TOMADA = 2, FRIO_REMOVIDO = 4;                // seconds before a failing folder is tried again

// CRC-32 (IEEE, reflected), eight bytes a step (slicing by eight).
std::uint32_t Crc32(const char* p, std::size_t n) {
    static const auto tabelas = [] {
        std::array<std::array<std::uint32_t, 256>, 8> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        return t;
    }();
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    std::uint32_t c = 0xFFFFFFFFu;
    for (; n >= 8; n -= 8, b += 8) {
        const std::uint32_t a = c ^ (std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                     std::uint32_t(b[3]) << 24);
        c = tabelas[7][a & 0xFF] ^ tabelas[6][(a >> 8) & 0xFF] ^ tabelas[5][(a >> 16) & 0xFF] ^ tabelas[4][a >> 24] ^
            tabelas[3][b[4]] ^ tabelas[2][b[5]] ^ tabelas[1][b[6]] ^ tabelas[0][b[7]];
    }
    for (; n > 0; --n, ++b)
        c = tabelas[0][(c ^ *b) & 0xFF] ^ (c >> 8);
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

// A record's body as a message, its topic and payload seen in place; nothing
// when it is not a whole, sound one.
std::optional<Fila_Disco::Vista> Decodifica_Vista(std::string_view corpo, std::uint64_t* id) {
    if (corpo.size() < MIN_MENSAGEM || corpo[0] != MENSAGEM)
        return std::nullopt;
    *id = Tira(corpo.data() + 1, 8);
    const unsigned flags = static_cast<unsigned char>(corpo[9]);
    const std::uint64_t n = Tira(corpo.data() + 10, 4);
    if (*id == 0 || (flags >> 2) > 2 || n > corpo.size() - MIN_MENSAGEM)
        return std::nullopt;
    Fila_Disco::Vista v;
    v.retida = flags & 1;
    v.qos = static_cast<int>(flags >> 2);
    v.topico = corpo.substr(MIN_MENSAGEM, n);
    v.carga = corpo.substr(MIN_MENSAGEM + n);
    return v;
}

std::optional<Mensagem_Mqtt> Decodifica(std::string_view corpo, std::uint64_t* id) {
    const auto v = Decodifica_Vista(corpo, id);
    if (!v)
        return std::nullopt;
    Mensagem_Mqtt m;
    m.retida = v->retida;
    m.evento = static_cast<unsigned char>(corpo[9]) & 2;
    m.qos = v->qos;
    m.topico.assign(v->topico);
    m.carga.assign(v->carga);
    return m;
}

std::atomic<Fila_Disco::Funcao_Leitura> leitura{&::pread};

bool Le_Em(int fd, std::uint64_t pos, char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = leitura.load()(fd, p, n, static_cast<off_t>(pos));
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

// The size of the sound record at `pos` of a file's bytes (its frame, a body
// of a known kind and form, the checksum), 0 when there is none there.
std::uint64_t Registro_Em(std::string_view b, std::uint64_t pos) {
    if (pos >= b.size() || b.size() - pos < MOLDURA + TAM_REMOCAO)
        return 0;
    const std::uint64_t n = Tira(b.data() + pos, 4);
    if (n < TAM_REMOCAO || n > MAX_CORPO || n > b.size() - pos - MOLDURA)
        return 0;
    const char* c = b.data() + pos + MOLDURA;
    if (c[0] == REMOCAO) {
        if (n != TAM_REMOCAO)
            return 0;
    } else if (c[0] == MENSAGEM) {
        const unsigned flags = static_cast<unsigned char>(c[9]);
        if (n < MIN_MENSAGEM || (flags >> 2) > 2 || Tira(c + 10, 4) > n - MIN_MENSAGEM || Tira(c + 1, 8) == 0)
            return 0;
    } else {
        return 0;
    }
    if (Crc32(c, n) != Tira(b.data() + pos + 4, 4))
        return 0;
    return MOLDURA + n;
}

std::atomic<Fila_Disco::Funcao_Escrita> escrita{&::write};

// All of `bytes` written to `fd`; the error number when not (ENOSPC for a write of nothing).
int Escreve_Tudo(int fd, const std::string& bytes, std::size_t* feito) {
    *feito = 0;
    while (*feito < bytes.size()) {
        const ssize_t w = escrita.load()(fd, bytes.data() + *feito, bytes.size() - *feito);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return w < 0 ? errno : ENOSPC;
        *feito += static_cast<std::size_t>(w);
    }
    return 0;
}

std::string Falha(const fs::path& p, const char* o_que, int erro) {
    return p.string() + ": " + o_que + ": " + std::strerror(erro);
}

double Agora() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::uint64_t Agora_Parede_Ms() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

void Sincroniza_Pasta(const fs::path& pasta) {
    const int d = ::open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d >= 0) {
        ::fsync(d);
        ::close(d);
    }
}

}  // namespace

Fila_Disco::Funcao_Escrita Fila_Disco::Troca_Escrita(Funcao_Escrita f) { return escrita.exchange(f ? f : &::write); }
Fila_Disco::Funcao_Leitura Fila_Disco::Troca_Leitura(Funcao_Leitura f) { return leitura.exchange(f ? f : &::pread); }

std::optional<std::string> Pasta_Inutilizavel(const fs::path& pasta) {
    std::error_code ec;
    const fs::path p = fs::absolute(pasta, ec);
    if (ec)
        return pasta.string() + ": " + ec.message();
    for (fs::path q = p;; q = q.parent_path()) {
        struct stat st {};
        if (::stat(q.c_str(), &st) != 0) {
            if (errno != ENOENT || q == q.root_path() || !q.has_relative_path())
                return p.string() + " cannot be created: " + std::strerror(errno);
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            return q == p ? p.string() + " is not a folder"
                          : p.string() + " cannot be created: " + q.string() + " is not a folder";
        // A file made and written there (a full disk refuses the write, not the name).
        std::string modelo = (q / ".tq-coletor-check-XXXXXX").string();
        const int fd = ::mkstemp(modelo.data());
        if (fd < 0)
            return p.string() + (q == p ? " cannot be written: " : " cannot be created in " + q.string() + ": ") +
                   std::strerror(errno);
        const std::string bloco(4096, '\0');
        const ssize_t w = ::write(fd, bloco.data(), bloco.size());
        const int e = errno;
        ::close(fd);
        ::unlink(modelo.c_str());
        if (w != static_cast<ssize_t>(bloco.size()))
            return p.string() + (q == p ? " cannot be written: " : " cannot be created in " + q.string() + ": ") +
                   (w < 0 ? std::strerror(e) : "a short write");
        return std::nullopt;
    }
}

std::unique_ptr<Fila_Disco> Fila_Disco::Abre(const fs::path& pasta, std::uint64_t max_bytes, std::string* erro) {
    std::unique_ptr<Fila_Disco> f(new Fila_Disco(pasta, max_bytes));
    std::lock_guard<std::mutex> l(f->trava_);
    std::string e;
    switch (f->Abre_Pasta(&e, false)) {  // the files are loaded by the writer
    case Resultado_Pasta::Ok:
        break;
    case Resultado_Pasta::Em_Uso:
        if (erro)
            *erro = e;
        return nullptr;
    case Resultado_Pasta::Falhou:
        f->proxima_tentativa_ = Agora() + NOVA_TENTATIVA;
        f->Falha_Disco(e);
        break;
    }
    f->escritor_ = std::thread([p = f.get()] { p->Escritor(); });
    return f;
}

Fila_Disco::Fila_Disco(fs::path pasta, std::uint64_t max_bytes)
    : pasta_(std::move(pasta)),
      max_bytes_(max_bytes),
      max_segmento_(std::clamp<std::uint64_t>(max_bytes / 8, 4096, 8u << 20)) {}

Fila_Disco::~Fila_Disco() {
    {
        std::lock_guard<std::mutex> l(trava_caixa_);
        parar_ = true;
    }
    acorda_escritor_.notify_all();
    if (!escritor_.joinable())
        return;  // never opened: another process held the folder
    escritor_.join();
    std::lock_guard<std::mutex> l(trava_);
    Recolhe(true);
    if (aberta_) {
        if (Contadores_Sujos())
            Grava_Contadores();
        if (ativo_)
            Fecha_Ativo();
        for (auto& [numero, s] : segmentos_)
            ::close(s.fd);
    }
    if (trava_fd_ >= 0)
        ::close(trava_fd_);
}

fs::path Fila_Disco::Caminho(std::uint64_t numero) const {
    std::string n = std::to_string(numero);
    n.insert(0, n.size() < 12 ? 12 - n.size() : 0, '0');
    return pasta_ / (std::string(PREFIXO) + n + std::string(SUFIXO));
}

void Fila_Disco::Falha_Disco(const std::string& porque) {
    falha_ = porque;
    falhando_atomico_ = true;
    if (falhando_)
        return;
    falhando_ = true;
    Erro("MQTT: the queue in " + pasta_.string() + " cannot be written (" + porque +
         "); messages are held in memory, within the bound, and the folder is tried again");
}

// The folder made and locked, the counters read: all a start waits for.
Fila_Disco::Resultado_Pasta Fila_Disco::Trava_Pasta(std::string* erro) {
    std::error_code ec;
    fs::create_directories(pasta_, ec);
    if (!fs::is_directory(pasta_)) {
        *erro = pasta_.string() + ": cannot create the queue folder" + (ec ? ": " + ec.message() : "");
        return Resultado_Pasta::Falhou;
    }
    const fs::path arquivo_trava = pasta_ / "fila.lock";
    const int trava = ::open(arquivo_trava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    if (trava < 0) {
        *erro = Falha(arquivo_trava, "cannot open", errno);
        return Resultado_Pasta::Falhou;
    }
    if (::flock(trava, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        ::close(trava);
        *erro = e == EWOULDBLOCK ? pasta_.string() + ": the queue is in use by another process"
                                 : Falha(arquivo_trava, "cannot lock", e);
        return e == EWOULDBLOCK ? Resultado_Pasta::Em_Uso : Resultado_Pasta::Falhou;
    }
    trava_fd_ = trava;
    Le_Contadores();
    pasta_travada_ = true;
    return Resultado_Pasta::Ok;
}

// The folder locked and what it holds loaded; the file to append to made.
Fila_Disco::Resultado_Pasta Fila_Disco::Abre_Pasta(std::string* erro, bool carregar) {
    if (trava_fd_ < 0) {
        const Resultado_Pasta r = Trava_Pasta(erro);
        if (r != Resultado_Pasta::Ok)
            return r;
    }
    if (!carregar) {
        carregar_ = true;
        return Resultado_Pasta::Ok;
    }
    carregar_ = false;
    std::deque<Frio> achados;
    if (!Carrega(achados, erro)) {
        for (auto& [numero, s] : segmentos_)
            ::close(s.fd);
        segmentos_.clear();
        topicos_frios_.clear();
        return Resultado_Pasta::Falhou;
    }
    aberta_ = true;
    if (Contadores_Sujos())
        Grava_Contadores();  // those given while the folder could not be used

    std::vector<std::uint64_t> carregados;
    for (const auto& [numero, s] : segmentos_)
        carregados.push_back(numero);
    if (registros_.empty()) {
        for (const Frio& f : achados) {
            Segmento& s = segmentos_.at(f.segmento);
            ++s.frios;
            s.vivos += f.tam;
            vivos_ += f.tam;
        }
        frios_ = std::move(achados);
        frios_vivos_ = frios_.size();
        // Two states of one topic: the older was taken when the newer came, or the process was
        // killed between writing the newer and removing the older.
        const std::map<std::uint64_t, std::string> topicos = topicos_frios_;
        for (const auto& [id, topico] : topicos) {
            auto [e, novo] = estados_.emplace(topico, id);
            if (!novo) {
                Frio* antigo = Acha_Frio(e->second);
                e->second = id;
                if (antigo)
                    Remove_Frio(*antigo);
            }
        }
        carregadas_ = frios_vivos_;
    } else {
        // Found only now, behind what was held in memory meanwhile: copied under new ids.
        for (const Frio& f : achados) {
            const auto corpo = Corpo_Frio(f);
            std::uint64_t velho = 0;
            const auto m = corpo ? Decodifica(*corpo, &velho) : std::nullopt;
            if (!m || (!m->evento && estados_.count(m->topico)))
                continue;
            Registro novo;
            const std::uint64_t n = proximo_id_++;
            novo.bytes = Codifica_Mensagem(n, *m);
            novo.tam = novo.bytes.size();
            novo.evento = m->evento;
            if (!m->evento) {
                novo.topico = m->topico;
                estados_[m->topico] = n;
            }
            vivos_ += novo.tam;
            bytes_pendentes_ += novo.tam;
            registros_.emplace(n, std::move(novo));
            pendentes_.insert(n);
        }
        topicos_frios_.clear();
    }
    if (!Abre_Ativo()) {
        proxima_tentativa_ = Agora() + NOVA_TENTATIVA;
        Falha_Disco(falha_);
    }
    // Copies under new ids are written before their old files go.
    const bool copiados = pendentes_.empty() || Grava_Pendentes();
    for (const std::uint64_t numero : carregados) {
        const auto s = segmentos_.find(numero);
        if (s == segmentos_.end() || ativo_ == numero)
            continue;
        if (s->second.pulados > 0)
            Poe_De_Lado(numero);
        else if (Vazio(s->second) && copiados)
            Apaga(numero);
    }
    return Resultado_Pasta::Ok;
}

// Every segment of the folder read: `achados` gets the messages not removed, by
// id (of an id found twice, a copy made before a kill, the first).
bool Fila_Disco::Carrega(std::deque<Frio>& achados, std::string* erro) {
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
    std::set<std::uint64_t> removidos;
    for (const std::uint64_t numero : numeros) {
        Segmento s;
        if (!Carrega_Segmento(numero, s, achados, removidos, erro))
            return false;
        if (s.fd < 0)
            continue;
        bytes_ += s.tamanho;
        segmentos_.emplace(numero, std::move(s));
    }
    // in place (the segments' numbers rise in the order they were loaded)
    std::sort(achados.begin(), achados.end(), [](const Frio& a, const Frio& b) {
        return a.id != b.id ? a.id < b.id : a.segmento < b.segmento;
    });
    achados.erase(std::unique(achados.begin(), achados.end(), [](const Frio& a, const Frio& b) { return a.id == b.id; }),
                  achados.end());
    achados.erase(std::remove_if(achados.begin(), achados.end(),
                                 [&](const Frio& f) { return removidos.count(f.id) > 0; }),
                  achados.end());
    for (auto it = topicos_frios_.begin(); it != topicos_frios_.end();) {
        const auto f = std::lower_bound(achados.begin(), achados.end(), it->first,
                                        [](const Frio& a, std::uint64_t id) { return a.id < id; });
        if (f == achados.end() || f->id != it->first)
            it = topicos_frios_.erase(it);
        else
            ++it;
    }
    return true;
}

// Reads one segment: `achados` gets its messages not removed in it. A record
// that does not hold is skipped up to the next one that does (s.pulados
// counts the bytes); with none after it, it is a tail cut short and is cut
// off. A file too short for the header is one this queue began and never
// wrote: it is emptied (and then deleted). A file with another header, or no
// file, is left alone (s.fd stays -1).
bool Fila_Disco::Carrega_Segmento(std::uint64_t numero, Segmento& s, std::deque<Frio>& achados,
                                  std::set<std::uint64_t>& removidos, std::string* erro) {
    const fs::path caminho = Caminho(numero);
    const int fd = ::open(caminho.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == EISDIR)
        return true;
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        *erro = Falha(caminho, "cannot open", errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return true;
    }
    std::string b(static_cast<std::size_t>(st.st_size), '\0');
    if (!Le_Em(fd, 0, b.data(), b.size())) {
        *erro = Falha(caminho, "cannot read", errno);
        ::close(fd);
        return false;
    }
    const std::uint64_t tamanho = b.size();
    std::uint64_t pos = 0;
    if (tamanho >= CABECALHO) {
        if (std::memcmp(b.data(), MAGICA, CABECALHO) != 0) {
            ::close(fd);
            return true;
        }
        pos = CABECALHO;
    }
    while (pos > 0 && pos < tamanho) {
        std::uint64_t n = Registro_Em(b, pos);
        if (n == 0) {
            std::uint64_t q = pos + 1;
            while (q < tamanho && (n = Registro_Em(b, q)) == 0)
                ++q;
            if (n == 0)
                break;  // nothing sound after it: a write cut short
            s.pulados += q - pos;
            pos = q;
        }
        const std::string_view corpo(b.data() + pos + MOLDURA, n - MOLDURA);
        std::uint64_t id = 0;
        if (corpo[0] == REMOCAO) {
            removidos.insert(Tira(corpo.data() + 1, 8));
        } else if (corpo[0] == MENSAGEM) {
            // the topic's length and the flags only: the payload stays in the file
            id = Tira(corpo.data() + 1, 8);
            const unsigned flags = static_cast<unsigned char>(corpo[9]);
            Frio f;
            f.id = id;
            f.segmento = static_cast<std::uint32_t>(numero);
            f.pos = static_cast<std::uint32_t>(pos);
            f.tam = static_cast<std::uint32_t>(n);
            f.marcas = (flags & 2) ? FRIO_EVENTO : 0;
            if (!(flags & 2))
                topicos_frios_.emplace(id, std::string(corpo.substr(MIN_MENSAGEM, Tira(corpo.data() + 10, 4))));
            achados.push_back(f);
        }
        if (corpo[0] == MENSAGEM)
            proximo_id_ = std::max(proximo_id_, Tira(corpo.data() + 1, 8) + 1);  // never given again
        pos += n;
    }
    if (pos < tamanho && ::ftruncate(fd, static_cast<off_t>(pos)) != 0) {
        *erro = Falha(caminho, "cannot cut the damaged end", errno);
        ::close(fd);
        return false;
    }
    s.fd = fd;
    s.tamanho = pos;
    return true;
}

// The file "contadores": lines "<number>\t<key>", the number reserved for the key.
void Fila_Disco::Le_Contadores() {
    std::ifstream f(pasta_ / CONTADORES);
    if (!f)
        return;
    std::lock_guard<std::mutex> l(trava_contadores_);
    contadores_lidos_ = true;
    for (std::string linha; std::getline(f, linha);) {
        const auto tab = linha.find('\t');
        if (tab == std::string::npos || tab == 0 || tab > 20)
            continue;
        char* fim = nullptr;
        const std::uint64_t n = std::strtoull(linha.c_str(), &fim, 10);
        if (fim != linha.c_str() + tab)
            continue;
        Contador& c = contadores_[linha.substr(tab + 1)];
        c.ultimo = std::max(c.ultimo, n);
        c.reservado = std::max(c.reservado, n);
    }
}

bool Fila_Disco::Grava_Contadores() {
    if (!aberta_)
        return false;
    std::string texto;
    std::uint64_t geracao = 0;
    {
        std::lock_guard<std::mutex> l(trava_contadores_);
        for (const auto& [chave, c] : contadores_)
            texto += std::to_string(c.reservado) + "\t" + chave + "\n";
        geracao = geracao_contadores_;
    }
    const fs::path tmp = pasta_ / (std::string(CONTADORES) + ".tmp");
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0640);
    int e = fd < 0 ? errno : 0;
    if (fd >= 0) {
        std::size_t feito = 0;
        e = Escreve_Tudo(fd, texto, &feito);
        if (e == 0 && ::fsync(fd) != 0)
            e = errno;
        ::close(fd);
    }
    bool ok = e == 0;
    if (ok && ::rename(tmp.c_str(), (pasta_ / CONTADORES).c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        if (fd >= 0)
            ::unlink(tmp.c_str());
        falha_ = Falha(pasta_ / CONTADORES, "cannot write", e);
        return false;
    }
    Sincroniza_Pasta(pasta_);
    std::lock_guard<std::mutex> l(trava_contadores_);
    geracao_gravada_ = geracao;
    return true;
}

bool Fila_Disco::Contadores_Sujos() const {
    std::lock_guard<std::mutex> l(trava_contadores_);
    return geracao_gravada_ != geracao_contadores_;
}

std::uint64_t Fila_Disco::Proximo_Numero(const std::string& chave) {
    std::lock_guard<std::mutex> l(trava_contadores_);
    auto [it, novo] = contadores_.emplace(chave, Contador{});
    Contador& c = it->second;
    if (novo && !contadores_lidos_ && !pasta_travada_) {
        // Nothing on disk to go on from: the wall clock's milliseconds, beyond
        // any number an earlier run gave unless it gave a thousand a second.
        c.ultimo = c.reservado = Agora_Parede_Ms();
        ++geracao_contadores_;
    }
    const std::uint64_t n = ++c.ultimo;
    if (n > c.reservado) {
        // Every counter near its reservation is moved on in the same write, which
        // the writer makes before any message that carries one of these numbers.
        for (auto& [k, outro] : contadores_)
            if (outro.reservado < outro.ultimo + BLOCO_NUMEROS / 2)
                outro.reservado = outro.ultimo + BLOCO_NUMEROS;
        ++geracao_contadores_;
    }
    return n;
}

void Fila_Disco::Eleva_Numero(const std::string& chave, std::uint64_t n) {
    std::lock_guard<std::mutex> l(trava_contadores_);
    Contador& c = contadores_[chave];
    c.ultimo = std::max(c.ultimo, n);
    if (c.reservado < c.ultimo) {
        c.reservado = c.ultimo;
        ++geracao_contadores_;
    }
}

bool Fila_Disco::Contadores_Lidos() {
    std::lock_guard<std::mutex> l(trava_contadores_);
    return contadores_lidos_;
}

bool Fila_Disco::Abre_Ativo() {
    const std::uint64_t numero = proximo_segmento_++;
    const fs::path caminho = Caminho(numero);
    const int fd = ::open(caminho.c_str(), O_RDWR | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0640);
    if (fd < 0) {
        falha_ = Falha(caminho, "cannot create", errno);
        return false;
    }
    Segmento s;
    s.fd = fd;
    if (!Grava_Em(s, std::string(MAGICA, CABECALHO))) {
        bytes_ -= s.tamanho;
        ::close(fd);
        ::unlink(caminho.c_str());
        return false;
    }
    // the new name itself survives a power cut
    Sincroniza_Pasta(pasta_);
    segmentos_.emplace(numero, std::move(s));
    ativo_ = numero;
    return true;
}

void Fila_Disco::Fecha_Ativo() {
    const std::uint64_t numero = *ativo_;
    ativo_.reset();
    Segmento& s = segmentos_.at(numero);
    if (Vazio(s))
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
    remocoes_pendentes_.erase(std::remove_if(remocoes_pendentes_.begin(), remocoes_pendentes_.end(),
                                             [&](const auto& r) { return r.first == numero; }),
                              remocoes_pendentes_.end());
}

// A segment loaded with damaged bytes: its sound messages copied forward, the
// file renamed to be looked at, never deleted. One log line either way.
void Fila_Disco::Poe_De_Lado(std::uint64_t numero) {
    const fs::path caminho = Caminho(numero);
    const fs::path de_lado = caminho.string() + std::string(DANIFICADO);
    const Segmento& s = segmentos_.at(numero);
    const std::string pulados = std::to_string(s.pulados) + " damaged bytes of the queue file " + caminho.string() +
                                " were skipped; its " + std::to_string(s.ids.size() + s.frios) +
                                " sound messages stay queued";
    if (!ativo_ || !Copia_Adiante(numero) || ::rename(caminho.c_str(), de_lado.c_str()) != 0) {
        Aviso("MQTT: " + pulados + " (the file could not be set aside: " + falha_ + ")");
        return;
    }
    Sincroniza_Pasta(pasta_);
    ::close(s.fd);
    bytes_ -= s.tamanho;
    segmentos_.erase(numero);
    Aviso("MQTT: " + pulados + "; the file is kept as " + de_lado.string());
}

// The queued messages of a segment copied to the active one (a new one past its
// size) under their ids; the segment keeps nothing then. false: the disk failed.
bool Fila_Disco::Copia_Adiante(std::uint64_t numero) {
    if (ativo_ == numero)
        Fecha_Ativo();
    const auto s = segmentos_.find(numero);
    if (s == segmentos_.end())
        return true;
    bool copiou = false;
    for (Frio& f : frios_) {
        if (f.segmento != numero || (f.marcas & FRIO_REMOVIDO))
            continue;
        const auto corpo = Corpo_Frio(f);
        if (!corpo) {  // the file was changed under the queue: nothing left to keep
            Remove_Frio(f);
            continue;
        }
        std::uint64_t segmento = 0;
        const auto pos = Grava(Emoldura(std::string(MOLDURA, '\0') + *corpo), &segmento);
        if (!pos)
            return false;
        copiou = true;
        f.segmento = static_cast<std::uint32_t>(segmento);
        f.pos = static_cast<std::uint32_t>(*pos);
        Segmento& novo = segmentos_.at(segmento);
        ++novo.frios;
        novo.vivos += f.tam;
        --s->second.frios;
        s->second.vivos -= f.tam;
    }
    const std::vector<std::uint64_t> ids(s->second.ids.begin(), s->second.ids.end());
    for (const std::uint64_t id : ids) {
        Registro& r = registros_.at(id);
        const auto corpo = Corpo_De(r);
        if (!corpo) {  // the file was changed under the queue: nothing left to keep
            const auto e = estados_.find(r.topico);
            if (!r.evento && e != estados_.end() && e->second == id)
                estados_.erase(e);
            Solta_Copia(r);
            vivos_ -= r.tam;
            s->second.vivos -= r.tam;
            registros_.erase(id);
            s->second.ids.erase(id);
            continue;
        }
        std::uint64_t segmento = 0;
        const auto pos = Grava(r.bytes.empty() ? Emoldura(std::string(MOLDURA, '\0') + *corpo) : r.bytes, &segmento);
        if (!pos)
            return false;
        r.segmento = segmento;
        r.pos = *pos;
        Segmento& novo = segmentos_.at(segmento);
        novo.ids.insert(id);
        novo.vivos += r.tam;
        s->second.ids.erase(id);
        s->second.vivos -= r.tam;
    }
    // the copies are on disk before the file they came from can go
    if ((copiou || !ids.empty()) && ativo_)
        ::fsync(segmentos_.at(*ativo_).fd);
    return true;
}

// Appends a whole record to `s`, or nothing: a write cut short is cut off
// again; when even that fails the file takes no more records.
bool Fila_Disco::Grava_Em(Segmento& s, const std::string& bytes) {
    if (s.danificado)
        return false;
    std::size_t feito = 0;
    const int e = Escreve_Tudo(s.fd, bytes, &feito);
    if (e == 0) {
        s.tamanho += bytes.size();
        bytes_ += bytes.size();
        return true;
    }
    falha_ = std::string("write failed: ") + std::strerror(e);
    if (feito > 0 && ::ftruncate(s.fd, static_cast<off_t>(s.tamanho)) != 0)
        s.danificado = true;
    errno = e;
    return false;
}

// An active segment that takes `tam` more bytes (a new one past its size).
bool Fila_Disco::Prepara_Ativo(std::uint64_t tam) {
    if (!aberta_)
        return false;
    if (ativo_) {
        const Segmento& a = segmentos_.at(*ativo_);
        if (a.danificado || (a.tamanho + tam > max_segmento_ && a.tamanho > CABECALHO))
            Fecha_Ativo();
    }
    if (!ativo_) {
        if (Agora() < proxima_tentativa_)
            return false;
        if (!Abre_Ativo()) {
            proxima_tentativa_ = Agora() + NOVA_TENTATIVA;
            return false;
        }
    }
    return true;
}

// Appends a record to the active segment (a new one past its size); where it went.
std::optional<std::uint64_t> Fila_Disco::Grava(const std::string& bytes, std::uint64_t* segmento) {
    if (!Prepara_Ativo(bytes.size()))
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
    Recolhe(true);
}

// A written record's copy in memory is let go.
void Fila_Disco::Solta_Copia(Registro& r) {
    bytes_copias_ -= r.bytes.size();
    std::string().swap(r.bytes);
}

// The folder that could not be used, tried again (at most once a second).
void Fila_Disco::Tenta_Pasta() {
    if (aberta_ || Agora() < proxima_tentativa_)
        return;
    std::string e;
    if (Abre_Pasta(&e, true) != Resultado_Pasta::Ok) {
        proxima_tentativa_ = Agora() + NOVA_TENTATIVA;
        Falha_Disco(e);
    }
}

// What waits is written: the counters first when they changed, then the
// messages, those that fit the active file in one write(2), then the removals
// (after the messages: a newer state is on disk before its older one's removal).
bool Fila_Disco::Grava_Pendentes(bool remocoes) {
    if (!aberta_)
        return false;
    bool ok = true, escreveu = false;
    if (Contadores_Sujos() && !pendentes_.empty())
        escreveu = ok = Grava_Contadores();
    while (ok && !pendentes_.empty()) {
        if (!Prepara_Ativo(registros_.at(*pendentes_.begin()).bytes.size())) {
            ok = false;
            break;
        }
        Segmento& a = segmentos_.at(*ativo_);
        const std::uint64_t inicio = a.tamanho;
        std::string lote;
        std::vector<std::uint64_t> ids;
        for (const std::uint64_t id : pendentes_) {
            const std::string& b = registros_.at(id).bytes;
            if (!ids.empty() && inicio + lote.size() + b.size() > max_segmento_)
                break;
            lote += b;
            ids.push_back(id);
        }
        if (!Grava_Em(a, lote)) {
            ok = false;
            break;
        }
        escreveu = true;
        lote_maximo_ = std::max(lote_maximo_, ids.size());
        std::uint64_t pos = inicio;
        for (const std::uint64_t id : ids) {
            Registro& r = registros_.at(id);
            r.segmento = *ativo_;
            r.pos = pos;
            pos += r.tam;
            // the newest stay in memory too: they are the next to be handed out
            if (bytes_copias_ + r.bytes.size() <= MAX_COPIAS)
                bytes_copias_ += r.bytes.size();
            else
                std::string().swap(r.bytes);
            a.ids.insert(id);
            a.vivos += r.tam;
            bytes_pendentes_ -= r.tam;
            pendentes_.erase(id);
        }
    }
    if (ok && remocoes && !remocoes_pendentes_.empty())
        escreveu = ok = Grava_Remocoes_Travada();
    if (!ok) {
        Falha_Disco(falha_);
    } else if (escreveu && falhando_) {
        falhando_ = false;
        falhando_atomico_ = false;
        Info("MQTT: the queue in " + pasta_.string() + " is written again");
    }
    return ok;
}

// Forgets a message; its segment is deleted when nothing of it is left queued,
// otherwise the removal is written there.
void Fila_Disco::Remove(std::map<std::uint64_t, Registro>::iterator it) {
    const std::uint64_t id = it->first;
    const std::uint64_t numero = it->second.segmento;
    const std::uint64_t tam = it->second.tam;
    if (!it->second.evento) {
        const auto e = estados_.find(it->second.topico);
        if (e != estados_.end() && e->second == id)
            estados_.erase(e);
    }
    vivos_ -= tam;
    const bool escrita = pendentes_.erase(id) == 0;
    if (escrita)
        Solta_Copia(it->second);
    else
        bytes_pendentes_ -= tam;
    registros_.erase(it);
    const auto s = segmentos_.find(numero);
    if (!escrita || s == segmentos_.end())
        return;
    s->second.ids.erase(id);
    s->second.vivos -= tam;
    if (Vazio(s->second) && ativo_ != numero && s->second.pulados == 0) {
        Apaga(numero);
        return;
    }
    // Written later, with others: a kill before only brings the message back as a duplicate.
    remocoes_pendentes_.emplace_back(numero, id);
    if (remocoes_pendentes_.size() >= REMOCOES_POR_ESCRITA)
        Grava_Remocoes_Travada();
}

Fila_Disco::Frio* Fila_Disco::Acha_Frio(std::uint64_t id) {
    const auto f = std::lower_bound(frios_.begin(), frios_.end(), id, [](const Frio& a, std::uint64_t i) { return a.id < i; });
    return f == frios_.end() || f->id != id || (f->marcas & FRIO_REMOVIDO) ? nullptr : &*f;
}

// Remove for a message an earlier process left.
void Fila_Disco::Remove_Frio(Frio& f) {
    f.marcas |= FRIO_REMOVIDO;
    --frios_vivos_;
    ++frios_removidos_;
    vivos_ -= f.tam;
    if (!(f.marcas & FRIO_EVENTO)) {
        const auto t = topicos_frios_.find(f.id);
        if (t != topicos_frios_.end()) {
            const auto e = estados_.find(t->second);
            if (e != estados_.end() && e->second == f.id)
                estados_.erase(e);
            topicos_frios_.erase(t);
        }
    }
    const auto s = segmentos_.find(f.segmento);
    if (s == segmentos_.end())
        return;
    --s->second.frios;
    s->second.vivos -= f.tam;
    if (Vazio(s->second) && ativo_ != f.segmento && s->second.pulados == 0) {
        Apaga(f.segmento);
        return;
    }
    remocoes_pendentes_.emplace_back(f.segmento, f.id);
    if (remocoes_pendentes_.size() >= REMOCOES_POR_ESCRITA)
        Grava_Remocoes_Travada();
}

std::optional<std::string> Fila_Disco::Corpo_Frio(const Frio& f) const {
    const auto s = segmentos_.find(f.segmento);
    if (s == segmentos_.end())
        return std::nullopt;
    return Le_Corpo(s->second.fd, f.pos, s->second.tamanho);
}

// Makes room for a record of `mais` bytes. Past the bound, the oldest events
// go until an eighth of it is free (those not taken counted); then, while the
// files would pass it, the file with the most bytes no longer queued is
// compacted: its messages copied forward under their ids, the file deleted.
void Fila_Disco::Limita(std::uint64_t mais) {
    // the files' headers and the removals waiting to be written count too
    const auto vivos = [&] {
        return vivos_ + mais + CABECALHO * (segmentos_.size() + 1) + remocoes_pendentes_.size() * (MOLDURA + TAM_REMOCAO);
    };
    if (vivos() > max_bytes_) {
        const std::uint64_t alvo = max_bytes_ > max_segmento_ ? max_bytes_ - max_segmento_ : 0;
        for (std::size_t i = 0; i < frios_.size() && vivos() > alvo; ++i) {
            Frio& f = frios_[i];
            if ((f.marcas & FRIO_REMOVIDO) || !(f.marcas & FRIO_EVENTO))
                continue;
            descartadas_ += !(f.marcas & FRIO_TOMADA);
            Remove_Frio(f);
        }
        for (auto it = registros_.begin(); it != registros_.end() && vivos() > alvo;) {
            const auto atual = it++;
            if (!atual->second.evento)
                continue;
            descartadas_ += !atual->second.tomada;
            Remove(atual);
        }
    }
    const auto pendente = [&] {
        return bytes_ + bytes_pendentes_ + mais + remocoes_pendentes_.size() * (MOLDURA + TAM_REMOCAO);
    };
    while (aberta_ && pendente() > max_bytes_) {
        std::optional<std::uint64_t> escolhido;
        std::uint64_t mais_mortos = 0;
        for (const auto& [numero, s] : segmentos_) {
            const std::uint64_t mortos = s.tamanho - std::min(s.tamanho, CABECALHO + s.vivos);
            if (mortos > mais_mortos && s.pulados == 0) {
                mais_mortos = mortos;
                escolhido = numero;
            }
        }
        if (!escolhido || mais_mortos < MOLDURA + TAM_REMOCAO + CABECALHO)
            return;
        if (!Copia_Adiante(*escolhido))
            return;  // the disk fails: the files wait
        if (segmentos_.count(*escolhido))
            Apaga(*escolhido);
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

bool Fila_Disco::Acrescenta(const Mensagem_Mqtt& m) { return Acrescenta(Mensagem_Mqtt(m)); }

bool Fila_Disco::Acrescenta(Mensagem_Mqtt&& m) {
    bool acordar = false;
    {
        std::lock_guard<std::mutex> l(trava_caixa_);
        acordar = escritor_esperando_;  // a busy writer looks here again before it waits
        if (!m.evento) {
            // a state waiting here is replaced at once
            auto [e, novo] = estados_caixa_.emplace(m.topico, caixa_.size());
            if (!novo) {
                Mensagem_Mqtt& velho = caixa_[e->second];
                bytes_caixa_ -= velho.topico.size() + velho.carga.size();
                velho.topico.clear();
                velho.carga.clear();
                e->second = caixa_.size();
            }
        }
        bytes_caixa_ += m.topico.size() + m.carga.size();
        caixa_.push_back(std::move(m));
        // a writer that does not come back (a stalled disk) holds the bound here too
        while (bytes_caixa_ > max_bytes_ && primeiro_evento_ < caixa_.size()) {
            Mensagem_Mqtt& v = caixa_[primeiro_evento_++];
            if (!v.evento || v.topico.empty())
                continue;
            bytes_caixa_ -= v.topico.size() + v.carga.size();
            v.topico.clear();
            v.carga.clear();
            ++descartadas_caixa_;
        }
    }
    if (acordar)
        acorda_escritor_.notify_one();
    return !falhando_atomico_.load();
}

void Fila_Disco::Ao_Gravar(std::function<void()> f) {
    std::lock_guard<std::mutex> l(trava_aviso_);
    ao_gravar_ = std::move(f);
}

// The writer: takes in and writes what was handed over, in batches; tries a
// failing folder again and writes the removals when idle.
void Fila_Disco::Escritor() {
    for (;;) {
        {
            std::unique_lock<std::mutex> l(trava_caixa_);
            escritor_esperando_ = true;
            acorda_escritor_.wait_for(l, std::chrono::milliseconds(250), [&] { return parar_ || !caixa_.empty(); });
            escritor_esperando_ = false;
            if (parar_)
                return;
        }
        {
            std::lock_guard<std::mutex> l(trava_);
            Recolhe(true);
        }
        std::lock_guard<std::mutex> l(trava_aviso_);
        if (ao_gravar_)
            ao_gravar_();
    }
}

bool Fila_Disco::Grava_Agora() {
    std::lock_guard<std::mutex> l(trava_);
    return Recolhe(true);
}

// What was handed over is taken in and written (trava_ held). The removals
// waiting are written too when nothing was handed over and `ocioso` (the
// writer idle, or asked to), or when enough of them gathered.
bool Fila_Disco::Recolhe(bool ocioso) {
    std::vector<Mensagem_Mqtt> lote;
    {
        std::lock_guard<std::mutex> l(trava_caixa_);
        lote.swap(caixa_);
        estados_caixa_.clear();
        primeiro_evento_ = 0;
        bytes_caixa_ = 0;
        descartadas_ += std::exchange(descartadas_caixa_, 0);
    }
    if (frios_removidos_ > 1024 && frios_removidos_ > frios_.size() / 2) {
        frios_.erase(std::remove_if(frios_.begin(), frios_.end(), [](const Frio& f) { return f.marcas & FRIO_REMOVIDO; }),
                     frios_.end());
        frios_removidos_ = 0;
    }
    if (carregar_) {  // the first call after the start loads the files
        std::string e;
        if (Abre_Pasta(&e, true) != Resultado_Pasta::Ok) {
            proxima_tentativa_ = Agora() + NOVA_TENTATIVA;
            Falha_Disco(e);
        }
    }
    Tenta_Pasta();
    std::vector<std::uint64_t> antigos;
    for (Mensagem_Mqtt& m : lote) {
        if (m.topico.empty())
            continue;  // replaced or dropped while it waited
        const std::uint64_t id = proximo_id_++;
        Registro r;
        r.bytes = Codifica_Mensagem(id, m);
        r.tam = r.bytes.size();
        r.evento = m.evento;
        bool antigo = false;
        if (!m.evento) {
            auto [e, novo] = estados_.emplace(m.topico, id);
            if (!novo) {
                const auto velho = registros_.find(e->second);
                const Frio* frio = velho == registros_.end() ? Acha_Frio(e->second) : nullptr;
                if (velho != registros_.end() ? !velho->second.tomada : frio && !(frio->marcas & FRIO_TOMADA)) {
                    antigos.push_back(e->second);
                    antigo = true;
                }
                e->second = id;
            }
            r.topico = std::move(m.topico);
        }
        const std::uint64_t tam = r.tam;
        Limita(tam + (antigo ? MOLDURA + TAM_REMOCAO : 0));
        vivos_ += tam;
        bytes_pendentes_ += tam;
        registros_.emplace(id, std::move(r));
        pendentes_.insert(id);
    }
    const bool ok = Grava_Pendentes(false);
    // the older states go after the newer are written: a kill between leaves both, and the
    // loader keeps the newer
    for (const std::uint64_t id : antigos) {
        const auto it = registros_.find(id);
        if (it != registros_.end())
            Remove(it);
        else if (Frio* f = Acha_Frio(id))
            Remove_Frio(*f);
    }
    if (!remocoes_pendentes_.empty() && ((ocioso && lote.empty()) || remocoes_pendentes_.size() >= REMOCOES_POR_ESCRITA))
        Grava_Remocoes_Travada();
    return ok;
}

std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> Fila_Disco::Proximas(std::size_t n) {
    std::lock_guard<std::mutex> l(trava_);
    Recolhe();
    return Le_Proximas(n, 0);
}

std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> Fila_Disco::Proximas(std::size_t n, std::uint64_t depois_de) {
    std::lock_guard<std::mutex> l(trava_);
    Recolhe();
    auto r = Le_Proximas(n, depois_de);
    for (const auto& [id, m] : r) {
        if (Frio* f = Acha_Frio(id)) {
            f->marcas |= FRIO_TOMADA;
            continue;
        }
        Registro& reg = registros_.at(id);
        reg.tomada = true;
        if (!pendentes_.count(id))
            Solta_Copia(reg);  // handed out: not read again
    }
    return r;
}

std::size_t Fila_Disco::Entrega_Proximas(std::size_t n, std::uint64_t depois_de,
                                         const std::function<bool(std::uint64_t, const Vista&)>& f) {
    std::lock_guard<std::mutex> l(trava_);
    Recolhe();
    std::size_t dadas = 0;
    for (auto fr = std::upper_bound(frios_.begin(), frios_.end(), depois_de,
                                    [](std::uint64_t i, const Frio& a) { return i < a.id; });
         fr != frios_.end() && dadas < n; ++fr) {
        if (fr->marcas & FRIO_REMOVIDO)
            continue;
        std::uint64_t id = 0;
        const auto corpo = Corpo_Frio(*fr);
        const auto v = corpo ? Decodifica_Vista(*corpo, &id) : std::nullopt;
        if (!v || id != fr->id)
            continue;
        if (!f(id, *v))
            return dadas;
        fr->marcas |= FRIO_TOMADA;
        ++dadas;
    }
    std::string lido;
    for (auto it = registros_.upper_bound(depois_de); it != registros_.end() && dadas < n; ++it) {
        Registro& reg = it->second;
        std::string_view corpo;
        if (!reg.bytes.empty()) {
            corpo = std::string_view(reg.bytes).substr(MOLDURA);
        } else if (auto c = Corpo_De(reg)) {
            lido = std::move(*c);
            corpo = lido;
        } else {
            continue;
        }
        std::uint64_t id = 0;
        const auto v = Decodifica_Vista(corpo, &id);
        if (!v || id != it->first)
            continue;
        if (!f(id, *v))
            return dadas;
        reg.tomada = true;
        if (!pendentes_.count(id))
            Solta_Copia(reg);  // handed out: not read again
        ++dadas;
    }
    return dadas;
}

std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> Fila_Disco::Le_Proximas(std::size_t n,
                                                                          std::uint64_t depois_de) const {
    std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> r;
    for (auto f = std::upper_bound(frios_.begin(), frios_.end(), depois_de,
                                   [](std::uint64_t i, const Frio& a) { return i < a.id; });
         f != frios_.end() && r.size() < n; ++f) {
        if (f->marcas & FRIO_REMOVIDO)
            continue;
        std::uint64_t id = 0;
        const auto corpo = Corpo_Frio(*f);
        auto m = corpo ? Decodifica(*corpo, &id) : std::nullopt;
        if (m && id == f->id)
            r.emplace_back(id, std::move(*m));
    }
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

void Fila_Disco::Confirma(std::uint64_t id) { Confirma(std::vector<std::uint64_t>{id}); }

// The removals go to disk with others, not one write(2) per confirmation.
void Fila_Disco::Confirma(const std::vector<std::uint64_t>& ids) {
    std::lock_guard<std::mutex> l(trava_);
    Recolhe();
    for (const std::uint64_t id : ids) {
        const auto it = registros_.find(id);
        if (it != registros_.end())
            Remove(it);
        else if (Frio* f = Acha_Frio(id))
            Remove_Frio(*f);
    }
}

std::size_t Fila_Disco::Tamanho() {
    std::lock_guard<std::mutex> l(trava_);
    Recolhe();
    return registros_.size() + frios_vivos_;
}

std::uint64_t Fila_Disco::Bytes() {
    std::lock_guard<std::mutex> l(trava_);
    Recolhe();
    return bytes_;
}

std::uint64_t Fila_Disco::Bytes_Vivos() {
    std::lock_guard<std::mutex> l(trava_);
    Recolhe();
    return vivos_;
}

std::uint64_t Fila_Disco::Descartadas() {
    std::lock_guard<std::mutex> l(trava_);
    Recolhe();
    return std::exchange(descartadas_, 0);
}

std::size_t Fila_Disco::Carregadas() {
    std::lock_guard<std::mutex> l(trava_);
    Recolhe();
    return carregadas_;
}

std::size_t Fila_Disco::Lote_Maximo() {
    std::lock_guard<std::mutex> l(trava_);
    return lote_maximo_;
}

}  // namespace tq::coletor
