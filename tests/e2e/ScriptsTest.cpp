// The scripts' argument checks: a wrong argument gets the script's usage line and exit
// status 2 before anything is installed or built; a right one goes on to the install. The
// install and build commands (dpkg-query, apt-get, cmake, …) are stand-ins on PATH that
// leave a mark and fail, so no test installs or builds anything. Also bench/report.py's
// answer to a filter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/FmhostProcess.h"
#include "support/VelcastTest.h"

namespace {

using velcast_test::ShellOutcome;

ShellOutcome Shell(const std::string& command) { return velcast_test::RunShell(command, 60, 30); }

class ScriptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        bin_ = dir_.path() + "/bin";
        mark_ = dir_.path() + "/reached";
        std::filesystem::create_directory(bin_);
        for (const char* tool : {"dpkg-query", "apt-get", "apt-cache", "sudo", "cmake", "ctest", "valgrind"}) {
            std::string path = bin_ + "/" + tool;
            std::ofstream(path) << "#!/bin/sh\necho \"" << tool << " $*\" >> '" << mark_ << "'\nexit 1\n";
            chmod(path.c_str(), 0755);
        }
    }
    // Runs scripts/SCRIPT with ARGS (and the environment settings in `env`).
    ShellOutcome Script(const std::string& script, const std::string& args, const std::string& env = "") {
        return Shell("cd '" VELCAST_SOURCE_DIR "' && PATH='" + bin_ + "':\"$PATH\" " + env + " bash scripts/" +
                     script + " " + args);
    }
    bool Reached() const { return std::filesystem::exists(mark_); }

    velcast_test::TempDir dir_;
    std::string bin_, mark_;
};

TEST_F(ScriptsTest, AWrongArgumentGetsTheUsageLineAndStatusTwoBeforeAnyInstall) {
    const struct {
        const char* script;
        const char* args;
        const char* env;
    } cases[] = {
        {"test.sh", "foo", ""},
        {"test.sh", "normal sanitize", ""},
        {"test.sh", "normal", "JOBS=many"},
        {"harden.sh", "--bogus", ""},
        {"harden.sh", "--short extra", ""},
        {"fuzz.sh", "0", ""},
        {"fuzz.sh", "10 fuzz_nothing", ""},
        {"fuzz.sh", "fuzz_calc 10", ""},
        {"run.sh", "0", ""},
        {"run.sh", "http", ""},
        {"run.sh", "8088 extra", ""},
        {"bench.sh", "--bogus", ""},
        {"bench.sh", "A B", ""},
        {"leaks.sh", "1", ""},
        {"soak.sh", "ten", ""},
        {"soak.sh", "10 50 5 1", ""},
        {"load.sh", "0", ""},
        {"load.sh", "100 eight", ""},
        {"install-deps.sh", "tests", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.env) + " " + c.script + " " + c.args);
        ShellOutcome r = Script(c.script, c.args, c.env);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find("usage: scripts/" + std::string(c.script)), std::string::npos) << r.out;
        EXPECT_FALSE(Reached());
    }
}

TEST_F(ScriptsTest, ARightArgumentGoesOnToTheInstall) {
    const struct {
        const char* script;
        const char* args;
    } cases[] = {
        {"test.sh", "sanitize"}, {"harden.sh", "--short"}, {"fuzz.sh", "fuzz_calc"}, {"fuzz.sh", "5 fuzz_request"},
        {"run.sh", "8088"},      {"bench.sh", "WaitingSafeIdle"}, {"soak.sh", "10 50 5"}, {"load.sh", "100 4"},
        {"leaks.sh", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.args);
        std::filesystem::remove(mark_);
        ShellOutcome r = Script(c.script, c.args);
        EXPECT_NE(r.status, 0) << r.out;  // the stand-in install fails
        EXPECT_NE(r.status, 2) << r.out;
        EXPECT_TRUE(Reached()) << r.out;
    }
}

// The run command installs only what building and running fmhost needs: no clang runtime of
// a pinned release, no test or benchmark library, no valgrind.
TEST_F(ScriptsTest, TheRunSetHoldsOnlyWhatTheBuildNeeds) {
    ShellOutcome r = Script("install-deps.sh", "run");
    EXPECT_NE(r.status, 0);
    std::ifstream in(mark_);
    std::string line, asked;
    while (std::getline(in, line))
        if (line.rfind("dpkg-query", 0) == 0) asked += line.substr(line.rfind(' ') + 1) + " ";
    EXPECT_EQ(asked, "cmake g++ libgmp-dev libicu-dev libsqlite3-dev ninja-build pkg-config ");
}

// A build folder keeps the generator it was made with; a new one gets CMAKE_GENERATOR, else Ninja.
TEST_F(ScriptsTest, TheGeneratorOfAFolderIsTheOneItHas) {
    const std::string made = dir_.path() + "/made";
    std::filesystem::create_directory(made);
    std::ofstream(made + "/CMakeCache.txt") << "CMAKE_BUILD_TYPE:STRING=Debug\nCMAKE_GENERATOR:INTERNAL=Unix Makefiles\n";
    std::ofstream(bin_ + "/ninja") << "#!/bin/sh\n";  // the stand-in is enough for `command -v`
    chmod((bin_ + "/ninja").c_str(), 0755);
    auto chosen = [&](const std::string& folder, const std::string& env) {
        return Shell("cd '" VELCAST_SOURCE_DIR "' && env -u CMAKE_GENERATOR PATH='" + bin_ + "':\"$PATH\" " + env +
                     " bash -c 'source scripts/lib.sh && choose_generator \"" + folder +
                     "\" && echo \"${generator[*]}\"'")
            .out;
    };
    EXPECT_EQ(chosen(made, "CMAKE_GENERATOR=Ninja"), "-G Unix Makefiles\n");
    EXPECT_EQ(chosen(dir_.path() + "/new", "CMAKE_GENERATOR='Unix Makefiles'"), "-G Unix Makefiles\n");
    EXPECT_EQ(chosen(dir_.path() + "/new", ""), "-G Ninja\n");
}

TEST_F(ScriptsTest, BenchReportAnswersAFilter) {
    const std::string results = dir_.path() + "/results";
    std::filesystem::create_directory(results);
    std::ofstream(results + "/bench_idle.json") << R"({"benchmarks": [
        {"name": "Floor_PollAndTick", "run_type": "iteration", "cpu_time": 100, "time_unit": "ns"},
        {"name": "WaitingSafeIdle_Listener", "run_type": "iteration", "cpu_time": 120, "time_unit": "ns"}]})";
    std::ofstream(results + "/bench_events.json");  // a program whose benchmarks the filter left out
    const std::string report = "python3 '" VELCAST_SOURCE_DIR "/bench/report.py' --filter ";
    const std::string files = " '" + results + "/bench_events.json' '" + results + "/bench_idle.json'";

    ShellOutcome some = Shell(report + "WaitingSafeIdle" + files);
    EXPECT_EQ(some.status, 0) << some.out;
    EXPECT_NE(some.out.find("waiting safe idle call, listener open"), std::string::npos) << some.out;
    EXPECT_NE(some.out.find("1.20 <= 1.5  met"), std::string::npos) << some.out;
    EXPECT_EQ(some.out.find("no listener"), std::string::npos) << some.out;
    EXPECT_EQ(some.out.find("Traceback"), std::string::npos) << some.out;

    ShellOutcome none = Shell(report + "NoSuchBenchmark" + files);
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.out, "No benchmark matches the filter 'NoSuchBenchmark'.\n");
}

}  // namespace
