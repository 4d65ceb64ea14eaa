// The script URL listener end to end: fmhost with the Velcast bundle opens a port
// and idles as fast as it can; curl and plain clients send request lines over
// loopback and get their replies, and fmhost prints each script start.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/FmhostProcess.h"
#include "support/Loopback.h"
#include "support/VelcastTest.h"

namespace {

using velcast_test::ChildProcess;
using velcast_test::Client;

const std::string kReportReply = "<html><body><!--0--></body></html>";

std::string Curl(int port, const std::string& query) {
    ChildProcess curl("curl", {"--http0.9", "--silent", "--show-error", "--max-time", "20",
                      "http://127.0.0.1:" + std::to_string(port) + "/run?" + query});
    EXPECT_TRUE(curl.Started());
    std::string out = curl.ReadRest();
    EXPECT_EQ(curl.Wait(), 0) << "curl failed";
    return out;
}

// The next line of fmhost's output, past the starts of clients that reset before their reply
// (each may or may not have been read before the reset arrived).
bool ReadScriptLine(ChildProcess& fmhost, std::string& line) {
    while (fmhost.ReadLine(line))
        if (line.find("\"script\":\"Gone\"") == std::string::npos) return true;
    return false;
}

TEST(ListenerCurlTest, RequestsAreAnsweredWhileFmhostIdlesFlatOut) {
    velcast_test::TempDir data;
    ASSERT_FALSE(data.path().empty());
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    const int port = velcast_test::FreePort();
    ASSERT_NE(port, 0);

    ChildProcess fmhost(FMHOST_PATH, {"--json", "--idle-hz", "0", "-c", "init", "-c",
                        "eval twk_vc_SetListeningPort ( " + std::to_string(port) + " )", "-c", "run forever"});
    ASSERT_TRUE(fmhost.Started());
    std::string line;
    ASSERT_TRUE(fmhost.ReadLine(line));
    EXPECT_EQ(line, "{\"event\":\"init\",\"answer\":53}");
    ASSERT_TRUE(fmhost.ReadLine(line));
    ASSERT_EQ(line, "{\"event\":\"result\",\"text\":\"OK\",\"code\":0}");

    EXPECT_EQ(Curl(port, "file=Sales&script=Report&scriptParameter=7"), kReportReply);
    ASSERT_TRUE(fmhost.ReadLine(line));
    EXPECT_EQ(line, "{\"event\":\"script\",\"file\":\"Sales\",\"script\":\"Report\",\"control\":3,\"parameter\":\"7\"}");

    // Clients that send their line at once are never dropped, however fast the host idles;
    // one that resets before its reply harms nothing.
    constexpr int kRequests = 200;
    for (int i = 0; i < kRequests; ++i) {
        SCOPED_TRACE(i);
        Client c(port);
        ASSERT_TRUE(c.Connected());
        if (i % 50 == 25) {
            ASSERT_TRUE(c.Send("GET /run?file=Sales&script=Gone HTTP/1.0\r\n\r\n"));
            c.Reset();
            continue;
        }
        ASSERT_TRUE(c.Send("GET /run?file=Sales&script=R" + std::to_string(i) + " HTTP/1.0\r\n\r\n"));
        bool closed = false;
        ASSERT_EQ(c.ReadAll(&closed), kReportReply);
        EXPECT_TRUE(closed);
        ASSERT_TRUE(ReadScriptLine(fmhost, line));
        EXPECT_EQ(line, "{\"event\":\"script\",\"file\":\"Sales\",\"script\":\"R" + std::to_string(i) +
                            "\",\"control\":3,\"parameter\":null}");
    }

    EXPECT_EQ(Curl(port, "script=Report&file=Sales"), kReportReply);
    ASSERT_TRUE(ReadScriptLine(fmhost, line));
    EXPECT_EQ(line, "{\"event\":\"script\",\"file\":\"Sales\",\"script\":\"Report\",\"control\":3,\"parameter\":null}");

    fmhost.Signal(SIGTERM);
    EXPECT_TRUE(fmhost.ReadRest().ends_with("{\"event\":\"shutdown\"}\n"));
    EXPECT_EQ(fmhost.Wait(), 0);
}

}  // namespace
