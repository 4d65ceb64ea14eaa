// Expression environments and the table of registered calculation functions:
// registration by plug-in id and function id, replacement, refusal, the log of
// calls, the host's own test functions, and environment contexts.
#include <gtest/gtest.h>

#include "FMWrapper/FMSim.h"
#include "FMWrapper/FMWrapper.h"
#include "Values.h"

namespace {

// These handlers are told apart by address and are not called here. Their different return values
// also keep them distinct where a linker merges identical functions.
int16_t Handler(int16_t, const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&) { return 0; }
int16_t OtherHandler(int16_t, const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&) { return 5; }

// Holds one plug-in id, "KVX4", for the whole test. The fixture owns it and deletes it in
// TearDown.
class ExprEnvTest : public ::testing::Test {
protected:
    void SetUp() override { id_ = FM_QuadChar_Constructor2('K', 'V', 'X', '4', &err_); }
    void TearDown() override { FM_QuadChar_Delete(id_, &err_); }
    // Registers a function under the fixture's id with one to four parameters and a prototype
    // built from the name, so "Key" becomes "Key( a )". Both texts are deleted before returning,
    // yet later lookups still see the names, so the table does not depend on the caller's text
    // objects.
    int16_t Register(int16_t functionId, const std::u16string& name, fmx::ExtPluginFunction handler = Handler) {
        fmx::Text* n = fmsim::NewText(name);
        fmx::Text* p = fmsim::NewText(name + u"( a )");
        int16_t answer = FM_ExprEnv_RegisterExternalFunction(id_, functionId, n, p, 1, 4, 0xFF01, handler, &err_);
        fmsim::DeleteText(n);
        fmsim::DeleteText(p);
        return answer;
    }
    // Version 1 and code 0; the C calls made through the fixture write their outcome here.
    fmx::SdkError err_{1, 0};
    fmx::QuadChar* id_ = nullptr;
};

TEST_F(ExprEnvTest, RegisteredFunctionsAreKeptByPluginAndId) {
    EXPECT_EQ(Register(1, u"Twk_Velcast"), 0);
    EXPECT_EQ(Register(2, u"twk_vc_Version"), 0);
    auto fs = fmsim::Functions();
    ASSERT_EQ(fs.size(), 2u);
    EXPECT_EQ(fs[0].pluginId, "KVX4");
    EXPECT_EQ(fs[0].id, 1);
    EXPECT_EQ(fs[0].prototype, u"Twk_Velcast( a )");
    EXPECT_EQ(fs[0].minParameters, 1);
    EXPECT_EQ(fs[0].maxParameters, 4);
    EXPECT_EQ(fs[0].flags, 0xFF01u);
    const fmsim::RegisteredFunction* f = fmsim::FindFunction(u"TWK_VELCAST");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->handler, &Handler);

    // The same id again replaces it; another plug-in's id 1 is a different function.
    EXPECT_EQ(Register(1, u"Twk_Velcast", OtherHandler), 0);
    // The key is the pair of plug-in id and function id, so the count stays at 2 and only the
    // handler changes. The function is looked up afresh because the table has changed since f was
    // obtained.
    EXPECT_EQ(fmsim::Functions().size(), 2u);
    EXPECT_EQ(fmsim::FindFunction(u"twk_velcast")->handler, &OtherHandler);
    fmx::QuadChar* other = FM_QuadChar_Constructor2('O', 'T', 'H', 'R', &err_);
    fmx::Text* name = fmsim::NewText(u"Other");
    // One text object serves as both name and prototype. Id 1 is in use by "KVX4", but under
    // "OTHR" it adds a third entry.
    EXPECT_EQ(FM_ExprEnv_RegisterExternalFunction(other, 1, name, name, 0, 0, 0, Handler, &err_), 0);
    EXPECT_EQ(fmsim::Functions().size(), 3u);

    EXPECT_EQ(FM_ExprEnv_UnRegisterExternalFunction(id_, 1, &err_), 0);
    EXPECT_NE(FM_ExprEnv_UnRegisterExternalFunction(id_, 1, &err_), 0) << "no longer registered";
    EXPECT_EQ(fmsim::FindFunction(u"Twk_Velcast"), nullptr);
    EXPECT_NE(fmsim::FindFunction(u"Other"), nullptr);
    // The failed second removal shows only in its return value; the error record still holds 0, so
    // an unknown id is not an SDK failure.
    EXPECT_EQ(err_.code, 0u);
    fmsim::DeleteText(name);
    FM_QuadChar_Delete(other, &err_);
}

TEST_F(ExprEnvTest, ARefusedIdIsNotTakenAndTheLogShowsEveryCall) {
    // Registrations of id 5 are now answered with 3, until AllowAllRegistrations lifts the
    // refusal.
    fmsim::RefuseRegistration(5, 3);
    EXPECT_EQ(Register(4, u"four"), 0);
    EXPECT_EQ(Register(5, u"five"), 3);
    EXPECT_EQ(fmsim::FindFunction(u"five"), nullptr);
    FM_ExprEnv_UnRegisterExternalFunction(id_, 4, &err_);
    auto log = fmsim::RegistrationLog();
    // The three entries are the accepted 4, the refused 5 with its answer, and the removal of 4,
    // which is logged with registered set to false.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_TRUE(log[0].registered);
    EXPECT_EQ(log[1].id, 5);
    EXPECT_EQ(log[1].answer, 3);
    EXPECT_FALSE(log[2].registered);
    EXPECT_EQ(log[2].pluginId, "KVX4");
    fmsim::AllowAllRegistrations();
    EXPECT_EQ(Register(5, u"five"), 0);
    fmsim::ClearRegistrationLog();
    EXPECT_TRUE(fmsim::RegistrationLog().empty());
}

// Names match under case folding, ASCII or not, and only as a whole.
TEST_F(ExprEnvTest, NamesAreFoundUnderCaseFolding) {
    EXPECT_EQ(Register(1, u"Key"), 0);
    // Folding can change the length: the sharp s in the query folds to "ss" and so matches this
    // name. The Kelvin sign U+212A folds to a plain k and matches "Key" in the same way.
    EXPECT_EQ(Register(2, u"Strasse_Fn"), 0);
    // Folding changes case but keeps accents, so "Ete" must not find this name.
    EXPECT_EQ(Register(3, u"\u00C9t\u00E9"), 0);
    struct Case {
        std::u16string query;
        int16_t id;  // 0: not found
    } cases[] = {
        {u"KEY", 1},        {u"kEy", 1},         {u"\u212Aey", 1},     {u"Ke", 0},      {u"Keys", 0},
        {u"Kez", 0},        {u"STRASSE_FN", 2},  {u"STRA\u00DFE_FN", 2}, {u"strasse-fn", 0},
        {u"\u00C9T\u00C9", 3}, {u"\u00E9t\u00E9", 3}, {u"Ete", 0},
    };
    for (const Case& c : cases) {
        const fmsim::RegisteredFunction* f = fmsim::FindFunction(c.query);
        if (c.id == 0) {
            EXPECT_EQ(f, nullptr) << fmsim::ToUtf8(c.query);
        } else {
            // Stops the test before a null pointer is read for the id.
            ASSERT_NE(f, nullptr) << fmsim::ToUtf8(c.query);
            EXPECT_EQ(f->id, c.id) << fmsim::ToUtf8(c.query);
        }
    }
}

TEST_F(ExprEnvTest, AnEmptyNameStillRegistersButIsNotFoundByName) {
    EXPECT_EQ(Register(7, u""), 0);
    EXPECT_EQ(fmsim::Functions().size(), 1u);
    // The entry exists, but an empty query must not return it.
    EXPECT_EQ(fmsim::FindFunction(u""), nullptr);
}

TEST_F(ExprEnvTest, HostFunctionsAreFoundByNameAndReplacedByName) {
    // The first handler adds 1 and the second adds 10, so a final 10 proves that only the
    // replacement ran; 11 would mean both did.
    int calls = 0;
    fmsim::RegisterHostFunction(u"host_probe", 0, 1,
                                [&](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&) -> int16_t {
                                    ++calls;
                                    return 0;
                                });
    // Host functions are keyed by name under case folding, so this spelling replaces "host_probe"
    // and does not add a second entry.
    fmsim::RegisterHostFunction(u"HOST_probe", 0, 2,
                                [&](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&) -> int16_t {
                                    calls += 10;
                                    return 0;
                                });
    ASSERT_EQ(fmsim::Functions().size(), 1u);
    const fmsim::RegisteredFunction* f = fmsim::FindFunction(u"host_probe");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->pluginId, "HOST");
    EXPECT_EQ(f->maxParameters, 2);
    fmx::ExprEnv* env = fmsim::NewEnv();
    fmx::DataVect params;
    fmx::Data result;
    // Host functions are called through hostHandler, which can hold a capturing lambda, and not
    // through the plain handler pointer.
    f->hostHandler(*env, params, result);
    EXPECT_EQ(calls, 10);
    // The handler refers to the local counter, so it must leave the table before this test ends.
    fmsim::UnregisterHostFunction(u"host_probe");
    EXPECT_EQ(fmsim::FindFunction(u"host_probe"), nullptr);
    fmsim::DeleteEnv(env);
}

TEST_F(ExprEnvTest, EachEnvironmentKeepsItsOwnContext) {
    fmx::ExprEnv* a = FM_ExprEnv_Constructor1(&err_);
    fmx::ExprEnv* b = FM_ExprEnv_Constructor1(&err_);
    // A new environment has no context until FillEnv gives it one.
    EXPECT_EQ(fmsim::EnvContextOf(a), nullptr);
    fmsim::EnvContext context;
    context.fileName = u"Invoices";
    context.windowWidth = 800;
    // FillEnv copies the context: the same object is changed and reused for b, then changed once
    // more, and neither environment sees the later edits.
    fmsim::FillEnv(a, context);
    context.fileName = u"Other";
    fmsim::FillEnv(b, context);
    context.fileName = u"changed later";
    ASSERT_NE(fmsim::EnvContextOf(a), nullptr);
    EXPECT_EQ(fmsim::EnvContextOf(a)->fileName, u"Invoices");
    EXPECT_EQ(fmsim::EnvContextOf(a)->windowWidth, 800);
    EXPECT_EQ(fmsim::EnvContextOf(b)->fileName, u"Other");
    FM_ExprEnv_Delete(a, &err_);
    FM_ExprEnv_Delete(b, &err_);
    EXPECT_EQ(err_.code, 0u);
}

}  // namespace
