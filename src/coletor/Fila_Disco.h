#pragma once
// The collector's on-disk queue of MQTT messages: every message to publish is
// appended here before it counts as sent, and leaves only when the broker
// confirmed it, so a broker away for hours or a collector killed and started
// again loses nothing.
//
// On disk: a folder of segment files, each a header and then records
// [length][CRC-32][body], appended and never rewritten. A body is a message
// (id, flags, topic, payload) or the removal of a message of the same file
// (confirmed, or replaced by a newer state). A file whose messages are all
// removed is deleted. Memory holds where each queued message is; its bytes are
// read back from the file when it is handed out, unless a copy is still in
// memory (the newest messages, up to 1 MiB: those about to go out).
//
// Damage: a record whose length or checksum does not hold is skipped by
// finding the next record that holds; the file's sound messages are copied to
// the file being appended to and the damaged file is set aside under the name
// "<file>.damaged" (never cut, never deleted), with one log line saying how
// many bytes were skipped. Only a tail with no sound record after it (a write
// cut short by a kill) is cut off.
//
// Writing: Acrescenta never waits for the disk (nor for a lock held while the
// disk is written): it hands the message to the queue's own writer thread,
// which writes everything gathered meanwhile in one write(2) per file (group
// commit) and only then counts those messages as queued (Proximas hands them
// out; Ao_Gravar is called). A message is so handed to the kernel before it
// can be published, which survives a kill of the process once written; what
// waits for the writer (normally microseconds) is lost to a kill. A file is
// flushed (fsync) when it is closed for a new one and before a file whose
// messages were copied forward is deleted, so a power cut may lose the messages
// appended since the last file was closed. Removals are written in batches:
// a removal lost to a kill only brings the message back once more after the
// restart, a duplicate that a QoS 1 consumer drops anyway. Every other method
// first takes in what was handed over (so it sees every message appended
// before it was called) and may wait for the disk.
//
// The bound (max_bytes) is on the queued messages, not on the files: when the
// files would pass it, the file with the most space taken by confirmed or
// replaced messages is compacted (its queued messages copied forward under
// the same ids, so keeping their place in the order, and the file deleted).
// Events are dropped, oldest first and counted, only when the queued messages
// themselves would pass the bound; then an eighth of it is freed at once. A
// file holds an eighth of the bound (8 MiB at most); while one is compacted the
// folder may hold that much more for a moment.
//
// A folder (or disk) that cannot be used, at the start or later, never stops
// the caller: messages wait in memory, within max_bytes too, the folder is tried
// again (at most once a second), and one log line says when the writing fails
// (with the system's reason) and one when it works again. What was queued in
// the folder by an earlier process, found only then, goes out after the
// messages held meanwhile.
//
// Counters: Proximo_Numero gives per key (a relay) numbers that rise across
// restarts: the file "contadores" in the folder holds, per key, a number
// reserved ahead (some thousands), written by the writer before any message
// carrying a number past the previous reservation, so a start reads one small
// file and never the queue.
//
// Memory: a message left by an earlier process has an entry of 24 bytes (a
// queue of 250 MB of events, 1.8 million of them, some 50 MB once loaded); one
// appended since, about 190 bytes while it is queued.
//
// One process at a time uses a folder (a lock on the file "fila.lock"). Every
// method may be called from any thread.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tq::coletor {

struct Mensagem_Mqtt {
    std::string topico;
    std::string carga;     // payload bytes
    int qos = 1;
    bool retida = false;   // retained
    bool evento = true;    // false: a state message (only the newest per topico is kept)
};

// Whether `pasta` exists as a folder a file can be created in, or could be
// created (its nearest existing parent is such a folder); the reason when not.
// Creates nothing that stays.
std::optional<std::string> Pasta_Inutilizavel(const std::filesystem::path& pasta);

class Fila_Disco {
public:
    // Opens the queue kept in `pasta` (creating the folder if needed): the folder is
    // locked and the counters read; what an earlier process left there is loaded by
    // the writer (or the first other call), in order, ahead of every message appended
    // meanwhile, so a start never waits for a big queue. A folder that cannot be used
    // is logged and tried again later (see above): nullptr, with *erro set, only when
    // another process holds the folder.
    static std::unique_ptr<Fila_Disco> Abre(const std::filesystem::path& pasta,
                                            std::uint64_t max_bytes, std::string* erro);
    ~Fila_Disco();
    Fila_Disco(const Fila_Disco&) = delete;
    Fila_Disco& operator=(const Fila_Disco&) = delete;

    // Appends: handed to the writer, never waiting for the disk. A state message
    // (evento == false) replaces a queued, not yet taken state message of the same
    // topico; the newest state goes to the end of the queue. Past max_bytes the oldest
    // EVENTS are dropped; those not yet taken are counted (one taken is in the
    // publisher's hands already). false: the disk refuses (the message is kept in memory,
    // within max_bytes too, handed out all the same, and written once the disk works).
    bool Acrescenta(const Mensagem_Mqtt& m);
    bool Acrescenta(Mensagem_Mqtt&& m);  // the same, its strings taken rather than copied
    // Takes in and writes what was appended, now, on the caller's thread; false when the
    // disk refused (the messages are held in memory).
    bool Grava_Agora();
    // Called on the writer's thread after each batch is written (or held, the disk
    // failing): messages to hand out. nullptr: none; on return the old one is not running.
    void Ao_Gravar(std::function<void()> f);
    // The oldest messages not yet confirmed, at most n, in order, each with its id. Only looks.
    std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> Proximas(std::size_t n);
    // The same after message `depois_de` (0: from the first), and these are taken: handed to
    // the publisher, to go out behind those in flight.
    std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> Proximas(std::size_t n, std::uint64_t depois_de);
    // A queued message seen in place (valid only during the call that shows it).
    struct Vista {
        std::string_view topico, carga;
        int qos = 1;
        bool retida = false;
    };
    // The same hand-out without copies: each of those messages, in order, is shown to
    // `f`, and taken when `f` returns true; the first refused ends it. `f` runs under
    // the queue's lock: it must not call the queue. How many were taken.
    std::size_t Entrega_Proximas(std::size_t n, std::uint64_t depois_de,
                                 const std::function<bool(std::uint64_t, const Vista&)>& f);
    // The broker confirmed message `id`: it is removed (ids may be confirmed out of order;
    // the space is reclaimed when a whole file/segment is confirmed). An unknown id is ignored.
    // Its removal record is written with others (up to 64 wait), or by
    // Grava_Remocoes.
    void Confirma(std::uint64_t id);
    // The same for several, under one lock (the publisher's confirmations gathered).
    void Confirma(const std::vector<std::uint64_t>& ids);
    // Writes the removals still waiting (the publisher calls it when idle).
    void Grava_Remocoes();
    // The next number of `chave` (a name without tab or line end): greater than every
    // number given for it before, also by earlier processes on this folder.
    std::uint64_t Proximo_Numero(const std::string& chave);
    // Numbers given for `chave` from now on are greater than `n`.
    void Eleva_Numero(const std::string& chave, std::uint64_t n);
    // The counters were found on disk (false for a folder of an older version, or none yet).
    bool Contadores_Lidos();
    std::size_t Tamanho();              // messages queued, not confirmed
    std::uint64_t Bytes();              // bytes on disk
    std::uint64_t Bytes_Vivos();        // bytes of the queued messages' records
    std::uint64_t Descartadas();        // events dropped for the bound since the last call
    std::size_t Lote_Maximo();          // the most messages written in one write(2) so far
    std::size_t Carregadas();           // messages an earlier process left (waits for the load)

    // The write(2) the queues use for their files (tests: a disk that stalls or fails);
    // nullptr: write(2) again. The previous one is returned.
    using Funcao_Escrita = ssize_t (*)(int, const void*, std::size_t);
    static Funcao_Escrita Troca_Escrita(Funcao_Escrita f);
    // The same for pread(2).
    using Funcao_Leitura = ssize_t (*)(int, void*, std::size_t, off_t);
    static Funcao_Leitura Troca_Leitura(Funcao_Leitura f);

private:
    struct Registro {              // a queued message
        std::uint64_t segmento = 0;
        std::uint64_t pos = 0;     // where its record starts in the segment
        std::uint64_t tam = 0;     // its record's size
        std::string bytes;         // the whole record while it is not yet written, or a copy of it
        bool evento = true;
        bool tomada = false;       // handed out to be published: not replaced, not counted when dropped
        std::string topico;        // states only: the key of the replacement
    };
    // A message an earlier process left: all of them come before those appended since.
    struct Frio {
        std::uint64_t id = 0;
        std::uint32_t segmento = 0;
        std::uint32_t pos = 0;
        std::uint32_t tam = 0;
        std::uint8_t marcas = 0;  // FRIO_EVENTO, FRIO_TOMADA, FRIO_REMOVIDO
    };
    struct Segmento {
        int fd = -1;
        std::uint64_t frios = 0;      // its messages of an earlier process still queued
        std::uint64_t tamanho = 0;
        std::uint64_t vivos = 0;      // bytes of its records still queued
        std::uint64_t pulados = 0;    // damaged bytes skipped when it was loaded
        bool danificado = false;      // a write cut short could not be cut off: no more records
        std::set<std::uint64_t> ids;  // its messages still queued
    };
    struct Contador {
        std::uint64_t ultimo = 0;     // the last number given
        std::uint64_t reservado = 0;  // numbers up to this one may have been given by now
    };

    Fila_Disco(std::filesystem::path pasta, std::uint64_t max_bytes);
    void Escritor();
    bool Recolhe(bool ocioso = false);
    void Acrescenta_Travada(Mensagem_Mqtt&& m);
    enum class Resultado_Pasta { Ok, Em_Uso, Falhou };
    Resultado_Pasta Abre_Pasta(std::string* erro, bool carregar);
    Resultado_Pasta Trava_Pasta(std::string* erro);
    void Tenta_Pasta();
    bool Carrega(std::deque<Frio>& achados, std::string* erro);
    bool Carrega_Segmento(std::uint64_t numero, Segmento& s, std::deque<Frio>& achados,
                          std::set<std::uint64_t>& removidos, std::string* erro);
    Frio* Acha_Frio(std::uint64_t id);
    void Remove_Frio(Frio& f);
    std::optional<std::string> Corpo_Frio(const Frio& f) const;
    bool Vazio(const Segmento& s) const { return s.ids.empty() && s.frios == 0; }
    void Le_Contadores();
    bool Grava_Contadores();
    bool Contadores_Sujos() const;
    bool Prepara_Ativo(std::uint64_t tam);
    std::filesystem::path Caminho(std::uint64_t numero) const;
    bool Abre_Ativo();
    void Fecha_Ativo();
    void Apaga(std::uint64_t numero);
    void Poe_De_Lado(std::uint64_t numero);
    bool Copia_Adiante(std::uint64_t numero);
    std::optional<std::uint64_t> Grava(const std::string& bytes, std::uint64_t* segmento);
    bool Grava_Em(Segmento& s, const std::string& bytes);
    bool Grava_Pendentes(bool remocoes = true);
    bool Grava_Remocoes_Travada();
    void Solta_Copia(Registro& r);
    void Remove(std::map<std::uint64_t, Registro>::iterator it);
    void Limita(std::uint64_t mais);
    void Falha_Disco(const std::string& porque);
    std::optional<std::string> Corpo_De(const Registro& r) const;
    std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> Le_Proximas(std::size_t n, std::uint64_t depois_de) const;

    const std::filesystem::path pasta_;
    const std::uint64_t max_bytes_;
    const std::uint64_t max_segmento_;
    int trava_fd_ = -1;

    // Handed over by Acrescenta, not yet taken in (trava_caixa_; never held while waiting).
    std::mutex trava_caixa_;
    std::condition_variable acorda_escritor_;
    std::vector<Mensagem_Mqtt> caixa_;                  // a replaced state: its topico emptied
    std::map<std::string, std::size_t> estados_caixa_;  // topico -> its state's place in caixa_
    std::size_t primeiro_evento_ = 0;                   // no event before this place in caixa_
    std::uint64_t bytes_caixa_ = 0;
    std::uint64_t descartadas_caixa_ = 0;
    bool parar_ = false;
    bool escritor_esperando_ = false;
    std::atomic<bool> falhando_atomico_{false};
    std::mutex trava_aviso_;                            // the Ao_Gravar callback
    std::function<void()> ao_gravar_;
    std::thread escritor_;

    mutable std::mutex trava_;                          // everything below; held while the disk is written
    std::atomic<bool> aberta_{false};                   // the folder is locked and loaded
    std::atomic<bool> pasta_travada_{false};            // the folder is locked, its counters read
    bool carregar_ = false;                             // locked, its files not yet loaded
    std::size_t carregadas_ = 0;                        // messages found in the files when loaded
    bool falhando_ = false;                             // the failure to write was said
    std::string falha_;                                 // the last failure's reason
    double proxima_tentativa_ = 0;                      // monotonic seconds: the folder or a new file again
    std::map<std::uint64_t, Registro> registros_;       // by id: the order of the queue (after frios_)
    std::deque<Frio> frios_;                            // by id, those removed marked (a deque: no copy as it grows)
    std::size_t frios_vivos_ = 0, frios_removidos_ = 0;
    std::map<std::uint64_t, std::string> topicos_frios_;  // id -> topico of a state in frios_
    std::map<std::string, std::uint64_t> estados_;      // topico -> id of its queued state
    std::map<std::uint64_t, Segmento> segmentos_;       // by number, oldest first
    std::optional<std::uint64_t> ativo_;                // the segment appended to
    std::set<std::uint64_t> pendentes_;                 // ids not yet written
    std::vector<std::pair<std::uint64_t, std::uint64_t>> remocoes_pendentes_;  // (segment, id) not yet written
    mutable std::mutex trava_contadores_;               // the counters (taken by the poll threads)
    std::map<std::string, Contador> contadores_;
    bool contadores_lidos_ = false;
    std::uint64_t geracao_contadores_ = 0;              // changed reservations ...
    std::uint64_t geracao_gravada_ = 0;                 // ... and those on disk
    std::size_t lote_maximo_ = 0;
    std::uint64_t bytes_copias_ = 0;                    // of the copies of written records
    std::uint64_t proximo_id_ = 1;
    std::uint64_t proximo_segmento_ = 1;
    std::uint64_t bytes_ = 0;
    std::uint64_t vivos_ = 0;                           // of the queued messages' records, written or not
    std::uint64_t bytes_pendentes_ = 0;                 // of the records not yet written
    std::uint64_t descartadas_ = 0;
};

}  // namespace tq::coletor
