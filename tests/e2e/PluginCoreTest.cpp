// The Velcast bundle in fmhost: it loads and initialises, starts a script from a
// calculation, refuses starts while disabled, answers its switches and versions,
// and answers the get-string messages.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "support/VelcastTest.h"

namespace {

// Each test hands a list of commands to a fresh fmhost process and compares the whole output, line
// by line, with the expected events. Run builds one shell command from the list, reads what the
// process prints and leaves its wait status in status_, so status_ has meaning only after Run.
// Commands of one list share a process, so a setting or an error number left by one is seen by the
// next. SetUp must have set the data folder first, since the child takes it from the environment.
class PluginCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(data_.path().empty());
        setenv("XDG_DATA_HOME", data_.path().c_str(), 1);
    }
    // Runs fmhost --json with one -c per command; answers its output lines.
    std::vector<std::string> Run(const std::vector<std::string>& commands) {
        std::string line = std::string(FMHOST_PATH) + " --json";
        for (const std::string& c : commands) {
            std::string quoted;
            // Inside single quotes the shell takes everything literally except the single quote
            // itself. Each one is replaced by closing the quotes, an escaped quote and opening
            // them again, so it's is passed as 'it'\''s'.
            for (char ch : c) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
            line += " -c '" + quoted + "'";
        }
        std::vector<std::string> out;
        FILE* p = popen((line + " 2>&1").c_str(), "r");
        // Without a process the answer is empty and status_ is not touched; the comparison in the
        // test then fails.
        if (!p) return out;
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, p)) {
            std::string s(buffer);
            if (!s.empty() && s.back() == '\n') s.pop_back();
            out.push_back(s);
        }
        // pclose answers a wait status, not the plain exit code, so it has to be taken apart with
        // WIFEXITED and WEXITSTATUS.
        status_ = pclose(p);
        return out;
    }

    velcast_test::TempDir data_;
    int status_ = -1;
};

TEST_F(PluginCoreTest, InitialisesAndStartsAScriptFromACalculation) {
    // The script event comes before the result because the start happens while the calculation is
    // being evaluated. The parameter 7 stays a number, without quotes.
    auto out = Run({"init", "eval Twk_Velcast ( \"Report\" ; \"Sales\" ; 7 )"});
    ASSERT_EQ(out, (std::vector<std::string>{
                       R"({"event":"init","answer":53})",
                       R"({"event":"script","file":"Sales","script":"Report","control":3,"parameter":7})",
                       R"({"event":"result","text":"","code":0})",
                       R"({"event":"shutdown"})",
                   }));
    EXPECT_TRUE(WIFEXITED(status_) && WEXITSTATUS(status_) == 0);
}

TEST_F(PluginCoreTest, ControlWordsFileFallbackAndTheDisabledRefusal) {
    // A names no file and no control word, so it gets the current file Invoices and control 3;
    // Resume gives B control 2. The unknown word later starts nothing: the call yields empty text,
    // and the error number read further on in the same calculation is already 1200. D is refused
    // with code 1 after the toggle. That number is still there for the next calculation, whose own
    // code is 0.
    auto out = Run({"init", "file Invoices", "eval Twk_Velcast ( \"A\" )",
                    "eval Twk_Velcast ( \"B\" ; \"F\" ; \"p\" ; \"Resume\" )",
                    "eval Twk_Velcast ( \"C\" ; \"F\" ; \"p\" ; \"later\" ) & \"/\" & twk_vc_LastErrNum",
                    "eval twk_vc_ToggleEnable ( 1 )", "eval Twk_Velcast ( \"D\" )",
                    "eval twk_vc_LastErrNum & \"/\" & twk_vc_LastErrText", "eval twk_vc_ToggleEnable ( \"yes\" )",
                    "eval twk_vc_LastErrNum & \"/\" & twk_vc_LastErrText"});
    ASSERT_EQ(out, (std::vector<std::string>{
                       R"({"event":"init","answer":53})",
                       R"({"event":"script","file":"Invoices","script":"A","control":3,"parameter":null})",
                       R"({"event":"result","text":"","code":0})",
                       R"({"event":"script","file":"F","script":"B","control":2,"parameter":"p"})",
                       R"({"event":"result","text":"","code":0})",
                       R"({"event":"result","text":"/1200","code":1200})",
                       R"({"event":"result","text":"","code":0})",
                       R"({"event":"result","text":"","code":1})",
                       R"({"event":"result","text":"1/Velcast is disabled.","code":0})",
                       R"({"event":"result","text":"","code":1218})",
                       R"({"event":"result","text":"1218/Boolean value expected","code":0})",
                       R"({"event":"shutdown"})",
                   }));
}

TEST_F(PluginCoreTest, VersionsStringsAndRefusedVersions) {
    // Versions 49 and 256 are both refused with -1, and the strings are answered although no
    // initialise has been accepted yet. A refusal does not block a later init, and the one
    // accepted brings a single shutdown.
    auto out = Run({"init 49", "getstring 131", "getstring 128", "init 256", "init", "eval twk_vc_Version ( \"\" )",
                    "eval twk_vc_Version ( 0 ) & \" \" & twk_vc_VersionAutoUpdate"});
    ASSERT_EQ(out, (std::vector<std::string>{
                       R"({"event":"init","answer":-1})",
                       R"({"event":"string","id":131,"text":"KVX41nnYYnn"})",
                       R"({"event":"string","id":128,"text":"Tarnwick Velcast"})",
                       R"({"event":"init","answer":-1})",
                       R"({"event":"init","answer":53})",
                       R"({"event":"result","text":"Tarnwick Velcast","code":0})",
                       R"({"event":"result","text":"4.0.0.1 4001","code":0})",
                       R"({"event":"shutdown"})",
                   }));
}

}  // namespace
