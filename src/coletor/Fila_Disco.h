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
// memory (the newest messages, up to 1 MiB: those about to go out). Loading stops a file at the
// first record whose length or checksum does not hold (a write cut short by a
// kill) and cuts that tail off, so what is read back is only what was written
// whole.
//
// Durability: a message is handed to the kernel (write(2)) before Acrescenta
// returns, which survives a kill of the process; a file is flushed (fsync) when
// it is closed for a new one, so a power cut may lose the messages appended
// since the last file was closed. Removals are written in batches (one write(2)
// for many): a removal lost to a kill only brings the message back once more
// after the restart, a duplicate that a QoS 1 consumer drops anyway.
//
// The bound: when the files would pass max_bytes, the oldest file's events are
// dropped and its state messages copied forward, keeping their ids and so their
// place in the order; then the file is deleted. A file holds an eighth of the
// bound (8 MiB at most). The records of removals may pass the bound by a few
// bytes.
//
// One process at a time uses a folder (a lock on the file "fila.lock"). Every
// method may be called from any thread.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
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

class Fila_Disco {
public:
    // Opens (creating the folder if needed) the queue kept in `pasta`; what an earlier process
    // left there is loaded, in order. nullptr and *erro set when the folder cannot be used.
    static std::unique_ptr<Fila_Disco> Abre(const std::filesystem::path& pasta,
                                            std::uint64_t max_bytes, std::string* erro);
    ~Fila_Disco();
    Fila_Disco(const Fila_Disco&) = delete;
    Fila_Disco& operator=(const Fila_Disco&) = delete;

    // Appends; on return the message is in the file (write(2) done: it survives SIGKILL of
    // this process). A state message (evento == false) replaces a queued, not yet taken
    // state message of the same topico; the newest state goes to the end of the queue.
    // Past max_bytes the oldest EVENTS are dropped; those not yet taken are counted (one
    // taken is in the publisher's hands already). false: the disk refused (the message is
    // kept in memory, within max_bytes too, and written at the next call that works).
    bool Acrescenta(const Mensagem_Mqtt& m);
    // The oldest messages not yet confirmed, at most n, in order, each with its id. Only looks.
    std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> Proximas(std::size_t n) const;
    // The same after message `depois_de` (0: from the first), and these are taken: handed to
    // the publisher, to go out behind those in flight.
    std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> Proximas(std::size_t n, std::uint64_t depois_de);
    // The broker confirmed message `id`: it is removed (ids may be confirmed out of order;
    // the space is reclaimed when a whole file/segment is confirmed). An unknown id is ignored.
    // Its removal record is written with others (up to 64 wait), or by
    // Grava_Remocoes.
    void Confirma(std::uint64_t id);
    // Writes the removals still waiting (the publisher calls it when idle).
    void Grava_Remocoes();
    std::size_t Tamanho() const;        // messages queued, not confirmed
    std::uint64_t Bytes() const;        // bytes on disk
    std::uint64_t Descartadas();        // events dropped for the bound since the last call

private:
    struct Registro {              // a queued message
        std::uint64_t segmento = 0;
        std::uint64_t pos = 0;     // where its record starts in the segment
        std::string bytes;         // the whole record while it is not yet written, or a copy of it
        bool evento = true;
        bool tomada = false;       // handed out to be published: not replaced, not counted when dropped
        std::string topico;        // states only: the key of the replacement
    };
    struct Segmento {
        int fd = -1;
        std::uint64_t tamanho = 0;
        bool danificado = false;      // a write cut short could not be cut off: no more records
        std::set<std::uint64_t> ids;  // its messages still queued
    };

    Fila_Disco(std::filesystem::path pasta, std::uint64_t max_bytes, int trava);
    bool Carrega(std::string* erro);
    bool Carrega_Segmento(std::uint64_t numero, Segmento& s, std::map<std::uint64_t, Registro>& achados,
                          std::string* erro);
    std::filesystem::path Caminho(std::uint64_t numero) const;
    bool Abre_Ativo();
    void Fecha_Ativo();
    void Apaga(std::uint64_t numero);
    std::optional<std::uint64_t> Grava(const std::string& bytes, std::uint64_t* segmento);
    bool Grava_Em(Segmento& s, const std::string& bytes);
    bool Grava_Pendentes(bool remocoes = true);
    bool Grava_Remocoes_Travada();
    void Solta_Copia(Registro& r);
    void Remove(std::map<std::uint64_t, Registro>::iterator it);
    void Limita(std::uint64_t mais);
    std::optional<std::string> Corpo_De(const Registro& r) const;
    std::vector<std::pair<std::uint64_t, Mensagem_Mqtt>> Le_Proximas(std::size_t n, std::uint64_t depois_de) const;

    const std::filesystem::path pasta_;
    const std::uint64_t max_bytes_;
    const std::uint64_t max_segmento_;
    const int trava_fd_;

    mutable std::mutex trava_;
    std::map<std::uint64_t, Registro> registros_;       // by id: the order of the queue
    std::map<std::string, std::uint64_t> estados_;      // topico -> id of its queued state
    std::map<std::uint64_t, Segmento> segmentos_;       // by number, oldest first
    std::optional<std::uint64_t> ativo_;                // the segment appended to
    std::set<std::uint64_t> pendentes_;                 // ids not yet written
    std::vector<std::pair<std::uint64_t, std::uint64_t>> remocoes_pendentes_;  // (segment, id) not yet written
    std::uint64_t bytes_copias_ = 0;                    // of the copies of written records
    std::uint64_t proximo_id_ = 1;
    std::uint64_t proximo_segmento_ = 1;
    std::uint64_t bytes_ = 0;
    std::uint64_t bytes_pendentes_ = 0;                 // of the records not yet written
    std::uint64_t descartadas_ = 0;
};

}  // namespace tq::coletor
