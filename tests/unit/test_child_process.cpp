// The tests' child-process helper with /bin/sh as the child: captured output,
// environment and folder, lines awaited in order, the end by PID.

#include "ChildProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

TEST(ChildProcess, CapturesBothStreamsInItsFolderWithTheEnvironmentChanged) {
    // The shell's pwd may print the path with symbolic links resolved, so the temporary folder is
    // resolved before the two are compared.
    const fs::path folder = fs::canonical(fs::temp_directory_path());
    ::setenv("TQ_CHILD_GONE", "still here", 1);
    ChildProcess::Options options;
    options.workingDir = folder.string();
    // An empty optional removes the variable from the child's environment. The shell's
    // ${NAME-unset} falls back only when the name is not set at all, so a variable left empty
    // would show as "gone=".
    options.env = {{"TQ_CHILD_SET", "1"}, {"TQ_CHILD_GONE", std::nullopt}};
    ChildProcess p({"sh", "-c", "pwd; echo \"set=$TQ_CHILD_SET gone=${TQ_CHILD_GONE-unset}\"; echo err >&2; exit 3"},
                   options);
    ::unsetenv("TQ_CHILD_GONE");
    ASSERT_TRUE(p.started()) << p.error();
    const int st = p.wait(10);
    ASSERT_TRUE(WIFEXITED(st)) << st;
    EXPECT_EQ(WEXITSTATUS(st), 3);
    EXPECT_EQ(p.output(), folder.string() + "\nset=1 gone=unset\nerr\n");
    EXPECT_FALSE(p.running());
}

TEST(ChildProcess, LinesAreAwaitedInOrderAndTheEndIsByPid) {
    // exec puts sleep in the shell's place under the same PID, so the signal sent by terminate()
    // reaches the sleep itself.
    ChildProcess p({"sh", "-c", "echo one; echo two; echo one; exec sleep 30"});
    ASSERT_TRUE(p.started()) << p.error();
    std::string line;
    // Part of a line is enough to match, and the whole line is handed back.
    EXPECT_TRUE(p.waitForLine("on", 10, &line));
    EXPECT_EQ(line, "one");
    EXPECT_TRUE(p.waitForLine("two", 10));
    EXPECT_TRUE(p.waitForLine("one", 10));  // the third line, not the first again
    // This wait has to run out to pass, hence the short time.
    EXPECT_FALSE(p.waitForLine("two", 0.2)) << "a line is matched once";
    EXPECT_TRUE(p.running());

    const auto t0 = Clock::now();
    const int st = p.terminate();
    EXPECT_LT(SecondsSince(t0), 5.0);
    ASSERT_TRUE(WIFSIGNALED(st)) << st;
    EXPECT_EQ(WTERMSIG(st), SIGTERM);
    EXPECT_EQ(p.status(), st);
}

TEST(ChildProcess, AChildThatEndsStopsTheWaitAndAMissingProgramIsReported) {
    ChildProcess quick({"sh", "-c", "echo last words"});
    ASSERT_TRUE(quick.started()) << quick.error();
    const auto t0 = Clock::now();
    // The child's end must break off the wait long before its 30 seconds. The failed search uses
    // up no output, so "last" is still found afterwards.
    EXPECT_FALSE(quick.waitForLine("never", 30));
    EXPECT_LT(SecondsSince(t0), 10.0);
    EXPECT_TRUE(quick.waitForLine("last", 1)) << "what it wrote before its end still counts";

    ChildProcess missing({"/nonexistent/program"});
    EXPECT_FALSE(missing.started());
    EXPECT_NE(missing.error().find("/nonexistent/program"), std::string::npos) << missing.error();
    // A child that was never started has no wait status; -1 stands for that.
    EXPECT_EQ(missing.wait(1), -1);
}

}  // namespace
