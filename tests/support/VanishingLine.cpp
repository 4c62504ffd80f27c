/*
 * Runs socat as a child process that links two pseudo-terminals at fixed paths, and ends or
 * restarts it on request. The constructor makes the folder and starts the first pair; a failure
 * there is kept as an error text, with no child recorded. The child's pid is the shared state: it
 * is positive while a child is held and -1 once that child has been reaped. Restoring reuses the
 * same paths, so a client can reopen the name it already knows.
 */
#include "VanishingLine.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

VanishingLine::VanishingLine(double waitSec) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tq-vanish-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        error_ = std::string("cannot create a temporary folder: ") + std::strerror(errno);
        return;
    }
    dir_ = tmpl;
    a_ = dir_ + "/a";
    b_ = dir_ + "/b";
    spawn(waitSec);
}

VanishingLine::~VanishingLine() {
    vanish();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool VanishingLine::spawn(double waitSec) {
    const std::string argA = "pty,raw,echo=0,link=" + a_;
    const std::string argB = "pty,raw,echo=0,link=" + b_;
    const std::string log = dir_ + "/socat.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Opened for appending, so the messages of a restored pair follow those of the earlier one.
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    std::vector<char*> argv = {const_cast<char*>("socat"), const_cast<char*>(argA.c_str()),
                               const_cast<char*>(argB.c_str()), nullptr};
    pid_t pid = -1;
    // posix_spawnp returns the error number itself, so the message is made from `rc` and not from
    // errno.
    const int rc = ::posix_spawnp(&pid, "socat", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error_ = std::string("cannot start socat: ") + std::strerror(rc);
        return false;
    }
    pid_ = pid;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(waitSec);
    struct stat st {};
    while (std::chrono::steady_clock::now() < deadline) {
        // stat follows the links, so both must exist and lead to a live terminal.
        if (::stat(a_.c_str(), &st) == 0 && ::stat(b_.c_str(), &st) == 0)
            return true;
        int status = 0;
        // Notices a child that ended early instead of waiting out the deadline. This call also
        // reaps it, so the pid is cleared and vanish() will not signal a number the system may
        // give to another process.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            error_ = "socat ended before creating the pseudo-terminals (see " + log + ")";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    error_ = "socat did not create the pseudo-terminals in time";
    vanish();
    return false;
}

void VanishingLine::vanish() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        bool gone = false;
        // 400 tries of 5 ms give about two seconds to end after SIGTERM; then SIGKILL follows,
        // with a blocking wait so no zombie stays.
        for (int i = 0; i < 400 && !gone; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                gone = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!gone) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    ::unlink(a_.c_str());
    ::unlink(b_.c_str());
}

bool VanishingLine::restore(double waitSec) {
    if (pid_ > 0)
        return true;
    return spawn(waitSec);
}
