/*
 * Relays X client connections to a real server through a display number it claims for itself. The
 * constructor takes a lock file, an abstract socket and a wake-up pipe, then starts one thread.
 * That thread's loop accepts a program, opens a partner connection to the server and passes bytes
 * and descriptors between the two. The list of pairs and the cut flag are shared with the caller
 * under a mutex, which the loop releases while it sleeps in poll. Closing joins the thread before
 * it releases the descriptors and the lock file.
 */
#include "PonteX11.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The socket of display `numero` in the abstract namespace, or (abstrato
// false) the file of /tmp/.X11-unix.
sockaddr_un Endereco(int numero, bool abstrato, socklen_t& tamanho) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string caminho = "/tmp/.X11-unix/X" + std::to_string(numero);
    const std::size_t inicio = abstrato ? 1 : 0;
    std::memcpy(a.sun_path + inicio, caminho.data(), caminho.size());
    // An abstract name is as long as this length says, so no spare zero bytes may be counted. For
    // display 40 the path has 18 characters: on Linux 2 + 1 + 18 = 21 for the abstract name, and 2
    // + 18 + 1 = 21 for the file, with its terminator.
    tamanho = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + inicio + caminho.size() + (abstrato ? 0 : 1));
    return a;
}

int Conecta(int numero) {
    for (bool abstrato : {true, false}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        socklen_t tamanho = 0;
        const sockaddr_un a = Endereco(numero, abstrato, tamanho);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), tamanho) == 0)
            return fd;
        ::close(fd);
    }
    return -1;
}

bool Escreve_Tudo(int fd, const char* dados, ssize_t n) {
    while (n > 0) {
        // A stream may take only part of the data, hence the loop. MSG_NOSIGNAL makes a closed
        // peer an EPIPE error instead of a SIGPIPE, which by default would end the test process.
        const ssize_t w = ::send(fd, dados, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        dados += w;
        n -= w;
    }
    return true;
}

// Carries what `de` has to `para`, with the file descriptors passed along
// (the shared-memory replies carry one); false at the end of either side.
bool Passa(int de, int para, char* buf, std::size_t tamanho) {
    alignas(cmsghdr) char controle[CMSG_SPACE(sizeof(int) * 16)];
    iovec v{buf, tamanho};
    msghdr m{};
    m.msg_iov = &v;
    m.msg_iovlen = 1;
    m.msg_control = controle;
    m.msg_controllen = sizeof controle;
    ssize_t n = 0;
    do
        n = ::recvmsg(de, &m, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return false;
    std::vector<int> fds;
    for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            const std::size_t k = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const int* p = reinterpret_cast<const int*>(CMSG_DATA(c));
            fds.insert(fds.end(), p, p + k);
        }
    bool ok = true;
    ssize_t enviado = 0;
    if (!fds.empty()) {
        alignas(cmsghdr) char saida[CMSG_SPACE(sizeof(int) * 16)];
        iovec w{buf, static_cast<std::size_t>(n)};
        msghdr e{};
        e.msg_iov = &w;
        e.msg_iovlen = 1;
        e.msg_control = saida;
        // Set before CMSG_FIRSTHDR, which returns null when this length has no room for a header.
        e.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
        cmsghdr* c = CMSG_FIRSTHDR(&e);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
        std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
        do
            enviado = ::sendmsg(para, &e, MSG_NOSIGNAL);
        while (enviado < 0 && errno == EINTR);
        ok = enviado > 0;
        // recvmsg gave this process its own copies and a sent message holds its own references, so
        // these are closed whether or not the send worked.
        for (int fd : fds)
            ::close(fd);
    }
    // Without descriptors `enviado` is 0 and the whole buffer goes here. If sendmsg took 1000 of
    // 4096 bytes, the other 3096 follow without the descriptors. After a failed send `ok` stops
    // the expression before -1 is used as an offset.
    return ok && Escreve_Tudo(para, buf + enviado, n - enviado);
}

}  // namespace

PonteX11::PonteX11(const std::string& servidor) : servidor_(servidor) {
    if (servidor_.size() < 2 || servidor_[0] != ':')
        return;
    for (int numero = 40; numero < 200 && display_.empty(); ++numero) {
        // The lock file first, as the X servers take a number.
        const std::string trava = "/tmp/.X" + std::to_string(numero) + "-lock";
        // O_EXCL makes the claim atomic: when the lock file already exists the open fails and the
        // next number is tried.
        const int f = ::open(trava.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (f < 0)
            continue;
        char pid[16];
        const int n = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
        const bool escrito = ::write(f, pid, static_cast<std::size_t>(n)) == n;
        ::close(f);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t tamanho = 0;
        const sockaddr_un a = Endereco(numero, true, tamanho);
        if (escrito && fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&a), tamanho) == 0 &&
            ::listen(fd, 8) == 0) {
            escuta_ = fd;
            trava_ = trava;
            display_ = ":" + std::to_string(numero);
        } else {
            if (fd >= 0)
                ::close(fd);
            ::unlink(trava.c_str());
        }
    }
    // Without the pipe the thread could not be woken, so the number is given back and the display
    // left empty.
    if (display_.empty() || ::pipe2(aviso_, O_CLOEXEC) != 0) {
        Fecha();
        display_.clear();
        return;
    }
    thread_ = std::thread([this] { Laco(); });
}

PonteX11::~PonteX11() { Fecha(); }

void PonteX11::Corta_Escrita() {
    std::lock_guard<std::mutex> trava(mutex_);
    // The flag changes under the same lock as the list, so the loop cannot add a pair that misses
    // the shutdown.
    cortada_ = true;
    for (const Par& p : pares_)
        ::shutdown(p.programa, SHUT_RD);
}

void PonteX11::Fecha() {
    if (thread_.joinable()) {
        // The flag comes before the byte, so the thread woken from its endless poll finds it set.
        // After the join nobody else touches the pairs, so no lock is taken. A second call finds
        // everything already emptied and does nothing.
        fim_ = true;
        const char c = 'f';
        [[maybe_unused]] const ssize_t n = ::write(aviso_[1], &c, 1);
        thread_.join();
    }
    for (const Par& p : pares_) {
        ::close(p.programa);
        ::close(p.servidor);
    }
    pares_.clear();
    for (int* fd : {&escuta_, &aviso_[0], &aviso_[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    if (!trava_.empty()) {
        ::unlink(trava_.c_str());
        trava_.clear();
    }
}

void PonteX11::Laco() {
    const int numero_servidor = std::stoi(servidor_.substr(1));
    char buf[65536];
    while (!fim_) {
        // Entries 0 and 1 are fixed; pair k then takes entries 2 + 2k (program) and 3 + 2k
        // (server).
        std::vector<pollfd> fds{{aviso_[0], POLLIN, 0}, {escuta_, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> trava(mutex_);
            for (const Par& p : pares_) {
                // Once cut, the programs' side is no longer read: its end of
                // file is the cut itself.
                fds.push_back({cortada_ ? -1 : p.programa, POLLIN, 0});
                fds.push_back({p.servidor, POLLIN, 0});
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fim_)
            return;
        if (fds[1].revents & POLLIN) {
            const int programa = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
            if (programa >= 0) {
                const int servidor = Conecta(numero_servidor);
                std::lock_guard<std::mutex> trava(mutex_);
                if (servidor < 0 || cortada_) {
                    ::close(programa);
                    if (servidor >= 0)
                        ::close(servidor);
                } else {
                    pares_.push_back({programa, servidor});
                    ++conexoes_;
                }
            }
        }
        std::lock_guard<std::mutex> trava(mutex_);
        for (std::size_t i = 2; i + 1 < fds.size(); i += 2) {
            // Entry 4 gives pair 1. A pair accepted in this turn sits at the end of the list
            // without entries, so it waits for the next poll.
            const std::size_t k = (i - 2) / 2;
            if (k >= pares_.size())
                break;
            Par& p = pares_[k];
            bool acabou = false;
            // The cut may have come after the entries were built, so the flag is checked again;
            // otherwise the shutdown would read as an end of file and close the pair.
            if (!cortada_ && fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                acabou = !Passa(p.programa, p.servidor, buf, sizeof buf);
            if (!acabou && (fds[i + 1].revents & (POLLIN | POLLHUP | POLLERR)))
                acabou = !Passa(p.servidor, p.programa, buf, sizeof buf);
            if (acabou) {
                ::close(p.programa);
                ::close(p.servidor);
                // Only marked here: erasing inside the loop would shift the later pairs away from
                // their poll entries.
                p.programa = p.servidor = -1;
            }
        }
        for (auto it = pares_.begin(); it != pares_.end();)
            it = it->programa < 0 ? pares_.erase(it) : it + 1;
    }
}
