// The script URL listener through the real road: the stand-in host loads the
// bundle, a calculation opens the port, clients connect over loopback, and safe
// or semi-safe idle messages serve them.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "FMWrapper/FMSim.h"
#include "FMWrapper/FMWrapper.h"
#include "ListenerFixture.h"
#include "support/FaultSweep.h"

namespace {

using velcast_test::Client;
using namespace std::chrono_literals;

using velcast_test::IsReplyForm;
using velcast_test::ListenerTest;
using velcast_test::Reply;

struct RequestCase {
    const char* name;
    std::string request;
    std::u16string file;
    std::u16string script;
    uint8_t control;
    std::optional<std::u16string> parameter;  // none: no parameter passed
};

// Every line is served in turn on one listener, so each also checks that a request
// does not see the one before it.
TEST_F(ListenerTest, EachRequestLineStartsTheScriptItNames) {
    const std::vector<RequestCase> cases = {
        {"file, script and parameter", "GET /run?file=Sales&script=Report&scriptParameter=7 HTTP/1.0\r\n\r\n",
         u"Sales", u"Report", 3, u"7"},
        {"script only, headers never read",
         "GET /run?script=Report HTTP/1.1\r\nHost: localhost\r\nX-Note: \"\\);Twk_Velcast(\"Evil\")\r\n\r\n",
         u"Invoices", u"Report", 3, std::nullopt},
        {"control word, lone LF", "GET /run?scriptControl=resume&script=Report&file=Sales HTTP/1.0\nmore\n",
         u"Sales", u"Report", 2, u""},
        {"NUL ends the line", std::string("GET /run?script=Report\0&scriptParameter=9 HTTP/1.0\r\n", 52),
         u"Invoices", u"Report", 3, std::nullopt},
        {"quote tries to close the literal",
         "GET /run?script=Report&scriptParameter=x\";Twk_Velcast(\"Evil\";\"Sales\");\" HTTP/1.0\r\n",
         u"Invoices", u"Report", 3, u"x\";Twk_Velcast(\"Evil\";\"Sales\");\""},
        {"backslash before a quote",
         "GET /run?script=Report&scriptParameter=x\\\";Twk_Velcast(\"Evil\";\"Sales\");\\\" HTTP/1.0\r\n",
         u"Invoices", u"Report", 3, u"x\\\";Twk_Velcast(\"Evil\";\"Sales\");\\\""},
        {"trailing backslash", "GET /run?script=Report&scriptParameter=x\\ HTTP/1.0\r\n", u"Invoices", u"Report", 3,
         u"x\\"},
        {"doubled backslashes", "GET /run?script=Report&scriptParameter=\\\\\"\" HTTP/1.0\r\n", u"Invoices",
         u"Report", 3, u"\\\\\"\""},
        {"pilcrow, semicolons and parentheses",
         "GET /run?script=Report&scriptParameter=a;b)(c&x=\xC2\xB6\") ; Twk_Velcast ( \"Evil\" ) ; (\" HTTP/1.0\r\n",
         u"Invoices", u"Report", 3, u"a;b)(c"},
        {"no query", "GET /index.html HTTP/1.0\r\n\r\n", u"Invoices", u"", 3, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host_.ClearStarts();
        EXPECT_EQ(Serve(c.request), Reply("0"));
        ASSERT_EQ(host_.Starts().size(), 1u);
        const host::ScriptStart& s = host_.Starts()[0];
        EXPECT_EQ(fmsim::ToUtf8(s.file), fmsim::ToUtf8(c.file));
        EXPECT_EQ(fmsim::ToUtf8(s.script), fmsim::ToUtf8(c.script));
        EXPECT_EQ(s.control, c.control);
        ASSERT_EQ(s.parameter.has_value(), c.parameter.has_value());
        if (c.parameter) {
            EXPECT_EQ(fmsim::ToUtf8(s.parameter->text), fmsim::ToUtf8(*c.parameter));
        }
    }
}

TEST_F(ListenerTest, ReplyCarriesTheHostsAnswer) {
    host_.SetStartAnswer(401);
    EXPECT_EQ(Serve("GET /run?script=Missing HTTP/1.0\r\n"), Reply("401"));
}

TEST_F(ListenerTest, RequestLineIsCutAt2047Bytes) {
    const std::string head = "GET /run?script=Report&scriptParameter=";
    EXPECT_EQ(Serve(head + std::string(3000, 'x') + " HTTP/1.0\r\n\r\n"), Reply("0"));
    ASSERT_EQ(host_.Starts().size(), 1u);
    ASSERT_TRUE(host_.Starts()[0].parameter.has_value());
    EXPECT_EQ(fmsim::ToUtf8(host_.Starts()[0].parameter->text), std::string(2047 - head.size(), 'x'));
}

// The result of the URL calculation goes back whole, in UTF-8, up to a U+0000 it may hold.
TEST_F(ListenerTest, ReplyTextIsSentWholeUpToAZeroUnit) {
    // Stand in for the last-error function so that the result holds chosen characters.
    fmx::SdkError err{1, 0};
    fmx::QuadChar* id = FM_QuadChar_Constructor2('K', 'V', 'X', '4', &err);
    ASSERT_EQ(FM_ExprEnv_UnRegisterExternalFunction(id, 5, &err), 0);
    FM_QuadChar_Delete(id, &err);
    std::u16string answer;
    fmsim::RegisterHostFunction(u"twk_vc_LastErrNum", 0, 0,
                                [&answer](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data& result) -> int16_t {
                                    fmx::SdkError e{1, 0};
                                    fmx::Text* text = fmsim::NewText(answer);
                                    int16_t code = FM_Data_SetAsText(&result, text, FM_Data_GetLocale(&result, &e),
                                                                     fmx::textType, &e);
                                    fmsim::DeleteText(text);
                                    return code;
                                });
    struct {
        std::u16string text;
        std::string sent;
    } const cases[] = {
        {u"\u00e9\u2713\U0001D11E", Reply("\xC3\xA9\xE2\x9C\x93\xF0\x9D\x84\x9E")},
        {std::u16string(u"ab\0cd", 5), "<html><body><!--ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        answer = c.text;
        EXPECT_EQ(Serve("GET /run?script=Report HTTP/1.0\r\n"), c.sent);
    }
}

TEST_F(ListenerTest, FivePendingConnectionsAreServedOnePerIdleCall) {
    std::vector<Client> clients;
    for (int i = 0; i < 5; ++i)
        clients.push_back(Pending("GET /run?script=R" + std::to_string(i) + " HTTP/1.0\r\n"));
    for (size_t served = 1; served <= clients.size(); ++served) {
        ASSERT_TRUE(host_.Idle(served % 2 == 0 ? 1 : 0)) << host_.LastError();
        EXPECT_EQ(host_.Starts().size(), served);
        auto answeredCount = [&clients] {
            size_t n = 0;
            for (auto& c : clients)
                if (c.Readable()) ++n;
            return n;
        };
        // The reply just sent may still be on its way: give it a bounded moment.
        size_t answered = answeredCount();
        for (int i = 0; i < 200 && answered < served; ++i) {
            std::this_thread::sleep_for(5ms);
            answered = answeredCount();
        }
        EXPECT_EQ(answered, served);
    }
    for (auto& c : clients) EXPECT_EQ(c.ReadAll(), Reply("0"));
    // Nothing left: a further poll starts nothing.
    ASSERT_TRUE(host_.Idle(0));
    EXPECT_EQ(host_.Starts().size(), clients.size());
}

TEST_F(ListenerTest, NestedIdleServesNoSecondConnection) {
    Client first = Pending("GET /run?script=First HTTP/1.0\r\n");
    Client second = Pending("GET /run?script=Second HTTP/1.0\r\n");
    int nested = 0;
    host_.OnStart([&](const host::ScriptStart&) {
        if (nested++ > 0) return;
        EXPECT_TRUE(host_.Idle(0));
        EXPECT_TRUE(host_.Idle(2));
    });
    ASSERT_TRUE(host_.Idle(0)) << host_.LastError();
    EXPECT_EQ(nested, 1) << "a nested idle call served another connection";
    ASSERT_EQ(host_.Starts().size(), 1u);
    // Whichever came first was answered and closed as usual; the other is still waiting.
    Client& answered = host_.Starts()[0].script == u"First" ? first : second;
    Client& waiting = &answered == &first ? second : first;
    EXPECT_EQ(answered.ReadAll(), Reply("0"));
    EXPECT_FALSE(waiting.Readable(50ms));
    ASSERT_TRUE(host_.Idle(0));
    EXPECT_EQ(host_.Starts().size(), 2u);
    EXPECT_EQ(waiting.ReadAll(), Reply("0"));
}

// With descriptor 0 free, the accepted connection gets it, and is served like any other.
TEST_F(ListenerTest, DescriptorZeroIsAValidConnection) {
    Client c = Pending("GET /run?script=Report HTTP/1.0\r\n");
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    close(0);
    const bool ok = host_.Idle(0);
    const bool zeroFree = fcntl(0, F_GETFD) < 0;  // the listener closed what it accepted
    dup2(saved, 0);
    close(saved);
    ASSERT_TRUE(ok) << host_.LastError();
    EXPECT_TRUE(zeroFree);
    bool closed = false;
    EXPECT_EQ(c.ReadAll(&closed), Reply("0"));
    EXPECT_TRUE(closed);
}

// A client that says nothing, or leaves without a word, is closed without a reply and
// holds up nobody else.
TEST_F(ListenerTest, QuietClientsAreClosedWithoutReply) {
    auto idleUntil = [this](Client& c) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!c.Readable() && std::chrono::steady_clock::now() < end) {
            ASSERT_TRUE(host_.Idle(0)) << host_.LastError();
            std::this_thread::sleep_for(5ms);
        }
    };
    Client silent(port_);
    ASSERT_TRUE(silent.Connected());
    Client leaving(port_);
    ASSERT_TRUE(leaving.Connected());
    shutdown(leaving.fd(), SHUT_WR);
    idleUntil(leaving);
    bool closed = false;
    EXPECT_EQ(leaving.ReadAll(&closed, 1000ms), "");
    EXPECT_TRUE(closed);

    // The silent one holds up nobody; it is handed over after a few seconds and closed.
    EXPECT_EQ(Serve("GET /run?script=Report HTTP/1.0\r\n"), Reply("0"));
    idleUntil(silent);
    closed = false;
    EXPECT_EQ(silent.ReadAll(&closed, 1000ms), "");
    EXPECT_TRUE(closed);
    EXPECT_EQ(host_.Starts().size(), 1u);
    EXPECT_EQ(Serve("GET /run?script=After HTTP/1.0\r\n"), Reply("0"));
}

// Replying to a peer that has gone must not end the host process (no broken-pipe signal).
TEST_F(ListenerTest, PeerThatHasGoneDoesNotEndTheHost) {
    enum Leaving { kReset, kClosed, kHalfClosedThenReset };
    for (Leaving how : {kReset, kClosed, kHalfClosedThenReset}) {
        SCOPED_TRACE(how);
        Client c(port_);
        ASSERT_TRUE(c.Connected());
        ASSERT_TRUE(c.Send("GET /run?script=Gone HTTP/1.0\r\n"));
        // A reset after the peer's own close leaves the listener's send with a broken pipe.
        if (how == kHalfClosedThenReset) shutdown(c.fd(), SHUT_WR);
        ASSERT_TRUE(c.WaitDelivered());
        if (how == kClosed)
            c.Close();
        else
            c.Reset();
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(host_.Idle(0)) << host_.LastError();
    }
    EXPECT_EQ(Serve("GET /run?script=After HTTP/1.0\r\n"), Reply("0"));
}

// A host failure at any call while a request is served: the connection is still closed,
// with nothing or a reply in the usual form, every host object of the request is released,
// and the next request is served as usual.
TEST_F(ListenerTest, HostFailureWhileServingReleasesEverything) {
    const std::string request = "GET /run?file=Sales&script=Report&scriptParameter=7 HTTP/1.0\r\n";
    ASSERT_EQ(Serve(request), Reply("0"));
    for (velcast_test::Codes codes : {velcast_test::Codes::Allocation, velcast_test::Codes::Generic}) {
        velcast_test::RunSweep({
            .name = "serving a request",
            .operation = [&] { return velcast_test::ServeOnce(host_, port_, request); },
            .allowed =
                [](const velcast_test::Outcome& r) {
                    return r.fired ? IsReplyForm(r.value) : r.value == Reply("0");
                },
            .codes = codes,
        });
        EXPECT_EQ(Serve(request), Reply("0"));
    }
}

}  // namespace
