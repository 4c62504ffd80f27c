#pragma once
// A child process of a test (socat, the relay emulator, an entry program):
// started with posix_spawn, its stdout and stderr together in one file, ended
// by its own PID only (SIGTERM, then SIGKILL after a grace time).

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class ChildProcess {
public:
    struct Options {
        std::string workingDir;  // empty: this process's
        std::string outputFile;  // empty: a temporary file removed with this object
        // Environment changes: a value sets the variable, nullopt removes it.
        std::vector<std::pair<std::string, std::optional<std::string>>> env;
    };

    // argv[0] without a slash is looked up in PATH. started() tells whether the
    // spawn worked; error() says why not.
    explicit ChildProcess(std::vector<std::string> argv) : ChildProcess(std::move(argv), Options{}) {}
    ChildProcess(std::vector<std::string> argv, Options options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return started_; }
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }

    // Still running? Collects the exit status once it ended.
    bool running();
    // Waits at most `seconds` for the end, then sends SIGKILL; returns the wait
    // status (WIFEXITED ...), or -1 when it was never started.
    int wait(double seconds);
    // SIGTERM, then wait(graceSeconds).
    int terminate(double graceSeconds = 10.0);
    // Sends `sig` while it runs.
    void signal(int sig);
    // Wait status once ended, -1 before.
    int status() const { return status_; }

    // Everything it wrote so far (stdout and stderr).
    std::string output() const;
    const std::string& outputFile() const { return outputFile_; }

    // Waits at most `seconds` for a whole line starting with `prefix` among the
    // lines after the last one matched, and moves past it. false when the time
    // ran out or the process ended without writing it.
    bool waitForLine(const std::string& prefix, double seconds, std::string* line = nullptr);

private:
    pid_t pid_ = -1;
    bool started_ = false;
    int status_ = -1;
    std::string error_;
    std::string outputFile_;
    bool ownsOutput_ = false;
    std::size_t consumed_ = 0;  // bytes of output already matched by waitForLine
};
