/*
 * Spawns a program with its output going to a file, then follows it by polling. The constructor
 * prepares arguments, environment and file actions before the spawn; output and waitForLine read
 * the file back by name. running() reaps the child without blocking and sets pid_ to -1, and wait,
 * terminate and signal build on it so that no signal goes to a process already collected.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

extern char** environ;

using Clock = std::chrono::steady_clock;

// Each early return leaves started_ false and a reason in error_.
ChildProcess::ChildProcess(std::vector<std::string> argv, Options options) {
    if (argv.empty()) {
        error_ = "no program given";
        return;
    }
    outputFile_ = options.outputFile;
    if (outputFile_.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tq-child-XXXXXX").string();
        // mkstemp fills in the X's and creates the file. Its descriptor is not needed, as the
        // child opens the file by name.
        const int fd = ::mkstemp(tmpl.data());
        if (fd < 0) {
            error_ = std::string("cannot create the output file: ") + std::strerror(errno);
            return;
        }
        ::close(fd);
        outputFile_ = tmpl;
        ownsOutput_ = true;
    }

    // Everything is prepared before the spawn: the test process has threads.
    std::map<std::string, std::string> env;
    // The map holds one value per name, so a change from options.env replaces the inherited value
    // instead of adding a second entry.
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const auto eq = kv.find('=');
        if (eq != std::string::npos)
            env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& [name, value] : options.env) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> envText;
    for (const auto& [name, value] : env)
        envText.push_back(name + "=" + value);
    // These pointers lead into the strings of envText, which must stay unchanged until the spawn
    // returns.
    std::vector<char*> envp;
    for (auto& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Duplicating the descriptor gives both streams one file offset, so they append after each
    // other instead of overwriting.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // File actions run in order: a relative output path is opened before the folder changes, so it
    // counts from this process's folder.
    if (!options.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingDir.c_str());
    const bool search = argv[0].find('/') == std::string::npos;
    const int rc = search ? ::posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data())
                          : ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so the text comes from rc and not from errno.
    if (rc != 0) {
        pid_ = -1;
        error_ = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return;
    }
    started_ = true;
}

ChildProcess::~ChildProcess() {
    // The child must have ended before its output file is removed.
    terminate();
    if (ownsOutput_) {
        std::error_code ec;
        std::filesystem::remove(outputFile_, ec);
    }
}

bool ChildProcess::running() {
    if (pid_ <= 0)
        return false;
    int st = 0;
    // A successful waitpid frees the PID for reuse by the system, which is why it is forgotten
    // here at once.
    if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = st;
        return false;
    }
    return true;
}

// Polls every 5 ms. A child that already ended gives its stored status without a wait.
int ChildProcess::wait(double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (running() && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
    return status_;
}

int ChildProcess::terminate(double graceSeconds) {
    if (running())
        ::kill(pid_, SIGTERM);
    return wait(graceSeconds);
}

void ChildProcess::signal(int sig) {
    if (running())
        ::kill(pid_, sig);
}

std::string ChildProcess::output() const {
    std::ifstream f(outputFile_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool ChildProcess::waitForLine(const std::string& prefix, double seconds, std::string* line) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (true) {
        // Read the output before looking at the process: what it wrote just
        // before it ended still counts.
        const bool alive = running();
        const std::string text = output();
        // consumed_ moves only on a match, so lines passed over by a failed wait are looked at
        // again next time. With "a\nready 1\n" and prefix "ready", it ends at 10. A last line
        // without its newline waits for a later round.
        std::size_t start = consumed_;
        for (std::size_t eol = text.find('\n', start); eol != std::string::npos; eol = text.find('\n', start)) {
            const std::string l = text.substr(start, eol - start);
            start = eol + 1;
            if (l.compare(0, prefix.size(), prefix) == 0) {
                consumed_ = start;
                if (line)
                    *line = l;
                return true;
            }
        }
        if (!alive || Clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
