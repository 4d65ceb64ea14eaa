// Calls of registered functions from a calculation: by name, with typed parameters
// inside the registered range, their return codes and their failures.
#include <stdexcept>
#include <string>
#include <vector>

#include "CalcTestSupport.h"

namespace {

using calc_test::Env;

// Registers small host functions, calls them from calculations and checks what they received, what
// came back and which code the evaluation ended with. Recorder makes a function that notes its
// parameters in calls_ and gives a fixed answer; Register takes any handler. Both put the name
// into registered_, and TearDown unregisters those names, because registrations are not tied to
// the fixture and would be seen by later tests. A Recorder handler also holds the fixture's this,
// so it must be gone before the fixture is.
class RegisteredFunctionTest : public ::testing::Test {
protected:
    void TearDown() override {
        // A name may come up here twice, like "Later", or after the test has removed it, like
        // "Once", so the loop relies on unregistering a missing name being harmless.
        for (const auto& name : registered_) fmsim::UnregisterHostFunction(name);
    }
    // A function that records its parameters and answers `answer`, with `value` as its result text.
    void Recorder(const std::u16string& name, int16_t minParameters, int16_t maxParameters, int16_t answer = 0,
                  std::u16string value = u"r") {
        registered_.push_back(name);
        // The handler runs long after this call has returned, so it captures the answer and the
        // value by copy.
        fmsim::RegisterHostFunction(name, minParameters, maxParameters,
                                    [this, answer, value](const fmx::ExprEnv&, const fmx::DataVect& p, fmx::Data& result) {
                                        calls_.push_back(calc_test::ValuesOf(p));
                                        // An empty value leaves the result untouched instead of
                                        // setting an empty text, so a test can see what a function
                                        // without a result gives.
                                        if (!value.empty()) fmsim::SetText(result, value);
                                        return answer;
                                    });
    }
    void Register(const std::u16string& name, int16_t minParameters, int16_t maxParameters,
                  std::function<int16_t(const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&)> handler) {
        registered_.push_back(name);
        fmsim::RegisterHostFunction(name, minParameters, maxParameters, std::move(handler));
    }

    std::vector<std::u16string> registered_;
    // One entry for each call of a Recorder function, in call order, holding the values of that
    // call's parameters.
    std::vector<std::vector<fmsim::Value>> calls_;
    Env env_;
};

TEST_F(RegisteredFunctionTest, ParametersArriveWithTheirNativeTypes) {
    // A maximum of -1 sets no upper limit, so the nine parameters below are accepted.
    Recorder(u"Rec", 0, -1);
    fmsim::EvalResult r = env_.Eval(
        u"Rec ( \"t\" ; 7 ; 1 / 4 ; Date ( 3 ; 1 ; 2026 ) ; Time ( 8 ; 30 ; 0 ) ; "
        u"Timestamp ( Date ( 3 ; 1 ; 2026 ) ; Time ( 8 ; 30 ; 0 ) ) ; 1 = 1 ; 1 & 2 ; \"\" )");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.value.text, u"r");
    ASSERT_EQ(calls_.size(), 1u);
    // Operators decide the type as well: a comparison arrives as the number 1, and joining two
    // numbers with & arrives as the text "12".
    const std::vector<std::pair<int32_t, std::u16string>> expected = {
        {fmx::textType, u"t"},
        {fmx::numberType, u"7"},
        {fmx::numberType, u"0.25"},
        {fmx::dateType, u"3/1/2026"},
        {fmx::timeType, u"8:30:00"},
        {fmx::timeStampType, u"3/1/2026 8:30:00"},
        {fmx::numberType, u"1"},
        {fmx::textType, u"12"},
        {fmx::textType, u""},
    };
    // Asserted, not just expected, because the loop indexes the call by the expected size.
    ASSERT_EQ(calls_[0].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(calls_[0][i].type, expected[i].first);
        EXPECT_EQ(calls_[0][i].text, expected[i].second);
    }
}

TEST_F(RegisteredFunctionTest, NamesAreCaseInsensitiveAndBareNamesCallFunctionsOfNoParameters) {
    Recorder(u"Twk_Thing", 0, 0);
    EXPECT_EQ(env_.Eval(u"twk_thing").value.text, u"r");
    EXPECT_EQ(env_.Eval(u"TWK_THING ( )").value.text, u"r");
    EXPECT_EQ(env_.Eval(u"Twk_Thing & Twk_Thing").value.text, u"rr");
    // One call from each of the first two calculations and two from the third. The count stays at
    // 4 after the Let, which shows that the variable was read without a call.
    EXPECT_EQ(calls_.size(), 4u);
    // A Let variable of the same name hides the function.
    EXPECT_EQ(env_.Eval(u"Let ( twk_thing = 5 ; twk_thing )").value.text, u"5");
    EXPECT_EQ(calls_.size(), 4u);
}

TEST_F(RegisteredFunctionTest, TheParameterRangeIsEnforcedBeforeAnythingRuns) {
    Recorder(u"Two", 1, 2);
    Recorder(u"Needs", 1, 1);
    struct Count {
        const char16_t* calculation;
        int16_t code;
    };
    // A bare name is a call with no parameters, so "Two" and "Two ( )" both fall below the minimum
    // of 1.
    const Count cases[] = {
        {u"Two", 1201},
        {u"Two ( )", 1201},
        {u"Two ( 1 ; 2 ; 3 )", 1202},
        {u"Needs", 1201},
        // Wherever the wrong call stands, the whole calculation fails and no function runs.
        {u"Two ( 1 ) & If ( 0 ; Two ( 1 ; 2 ; 3 ) )", 1202},
        {u"NotRegistered ( 1 )", 1208},
    };
    for (const Count& c : cases) {
        SCOPED_TRACE(fmsim::ToUtf8(c.calculation));
        fmsim::EvalResult r = env_.Eval(std::u16string(c.calculation));
        EXPECT_EQ(r.value.text, u"?");
        EXPECT_EQ(r.code, c.code);
    }
    // Checked once for all rows: even the correct "Two ( 1 )", which stands to the left of a wrong
    // call, must not have run.
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(env_.Eval(u"Two ( 1 ) & Two ( 1 ; 2 )").value.text, u"rr");
}

TEST_F(RegisteredFunctionTest, AReturnCodeIsTheEvaluationsCodeAndTheEvaluationGoesOn) {
    Recorder(u"Fails", 0, 1, 7, u"partial");
    Recorder(u"Fails9", 0, 0, 9, u"");
    Recorder(u"Fine", 0, 0, 0, u"fine");
    // Unlike an error of the engine, a returned code leaves the text alone: "partial" is used and
    // the rest is still evaluated. The 0 from Fine does not reset the 7.
    fmsim::EvalResult r = env_.Eval(u"Fails ( 1 ) & \"-\" & Fine");
    EXPECT_EQ(r.value.text, u"partial-fine");
    EXPECT_EQ(r.code, 7);
    // The last non-zero code counts; a function that set no result gives the empty text.
    r = env_.Eval(u"Fails & Fails9 & Fine");
    EXPECT_EQ(r.value.text, u"partialfine");
    EXPECT_EQ(r.code, 9);
    // With the order reversed the code is 7, so the last non-zero code wins and not the larger
    // one.
    r = env_.Eval(u"Fails9 & Fails");
    EXPECT_EQ(r.code, 7);
    // The codes of the evaluations before do not carry over into a new one.
    EXPECT_EQ(env_.Eval(u"Fine").code, 0);
}

TEST_F(RegisteredFunctionTest, AThrowingFunctionMakesTheWholeCalculationQuestionMark) {
    // The return type is written out because a body that only throws would be deduced to return
    // void, which does not fit the handler type.
    Register(u"Throws", 0, 0, [](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&) -> int16_t {
        throw std::runtime_error("boom");
    });
    // An int is not derived from std::exception, so a catch of that type alone would let it
    // through.
    Register(u"ThrowsInt", 0, 0, [](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data&) -> int16_t { throw 42; });
    for (const char16_t* c : {u"Throws", u"\"a\" & Throws", u"IsEmpty ( Throws )", u"ThrowsInt + 1"}) {
        SCOPED_TRACE(fmsim::ToUtf8(c));
        fmsim::EvalResult r = env_.Eval(std::u16string(c));
        EXPECT_EQ(r.value.text, u"?");
        EXPECT_NE(r.code, 0);
    }
}

TEST_F(RegisteredFunctionTest, ResultsKeepTheirTypeInTheCalculation) {
    Register(u"Seven", 0, 0, [](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data& result) {
        fmsim::SetNumber(result, 7);
        return int16_t(0);
    });
    Register(u"Day", 0, 0, [](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data& result) {
        fmsim::SetDate(result, fmsim::DayNumber(2026, 2, 28));
        return int16_t(0);
    });
    EXPECT_EQ(env_.Eval(u"Seven * 2").value.text, u"14");
    // The comparison is numeric. Compared as texts, "7" would come after "10" and the answer would
    // be 1.
    EXPECT_EQ(env_.Eval(u"Seven > 10").value.text, u"0");
    // 2026 is no leap year, so the day after February 28 is March 1; adding a number keeps the
    // date type.
    fmsim::EvalResult r = env_.Eval(u"Day + 1");
    EXPECT_EQ(r.value.type, fmx::dateType);
    EXPECT_EQ(r.value.text, u"3/1/2026");
    // A result beyond what the host holds is out of range, as the engine's own would be.
    Register(u"Huge", 0, 0, [](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data& result) {
        mpz_class big;
        // 10 to the 500th is built with GMP because a double ends near 1.8e308.
        mpz_ui_pow_ui(big.get_mpz_t(), 10, 500);
        fmsim::SetNumber(result, mpq_class(big));
        return int16_t(0);
    });
    r = env_.Eval(u"Huge & \"\"");
    EXPECT_EQ(r.value.text, u"?");
    EXPECT_EQ(r.code, 14);
}

TEST_F(RegisteredFunctionTest, TheFunctionGetsTheCallersEnvironmentAndMayEvaluateInIt) {
    // Evaluates its parameter as a calculation in the environment it was given.
    Register(u"Eval", 1, 1, [](const fmx::ExprEnv& env, const fmx::DataVect& p, fmx::Data& result) {
        // The registered minimum of 1 guarantees that items[0] exists. Passing on env is what lets
        // the inner Get ( FileName ) answer with the outer file name.
        fmsim::EvalResult inner = fmsim::Evaluate(&env, fmsim::GetText(*p.items[0]));
        fmsim::SetText(result, inner.value.text);
        // Handing back the inner code makes it the code of the outer evaluation, by the rule for
        // returned codes; without this the last check below would see 0.
        return inner.code;
    });
    fmsim::EnvContext context;
    context.fileName = u"Orders";
    Env filled(context);
    EXPECT_EQ(filled.Eval(u"Eval ( \"Get ( FileName ) & 1\" )").value.text, u"Orders1");
    // An inner failure is the inner calculation's "?" and its code, not the outer one's end.
    fmsim::EvalResult r = filled.Eval(u"Eval ( \"1 +\" ) & \"!\"");
    EXPECT_EQ(r.value.text, u"?!");
    EXPECT_EQ(r.code, 1203);
}

TEST_F(RegisteredFunctionTest, RunawayRecursionThroughAFunctionEndsWithoutACrash) {
    // Each call evaluates a calculation that calls it again, without end.
    Register(u"Again", 0, 0, [](const fmx::ExprEnv& env, const fmx::DataVect&, fmx::Data& result) {
        // Nothing in the handler ends the recursion, so the engine has to limit how deeply
        // evaluations nest.
        fmsim::EvalResult inner = fmsim::Evaluate(&env, u"Again & \"x\"");
        fmsim::SetText(result, inner.value.text);
        // The failure at the deepest level stays there because each handler answers 0, so the
        // outermost code is 0.
        return int16_t(0);
    });
    fmsim::EvalResult r = env_.Eval(u"Again");
    EXPECT_EQ(r.code, 0);
    // The deepest level gives "?" and the levels above it append "x". Only the first unit is
    // checked, since the number of levels is not fixed here.
    EXPECT_EQ(r.value.text.substr(0, 1), u"?");
}

TEST_F(RegisteredFunctionTest, AFunctionMayUnregisterItselfWhileItRuns) {
    Register(u"Once", 0, 0, [](const fmx::ExprEnv&, const fmx::DataVect&, fmx::Data& result) {
        // The registration goes away while its own handler is executing, so the handler must stay
        // alive until it returns, and the result set afterwards must still count.
        fmsim::UnregisterHostFunction(u"Once");
        fmsim::SetText(result, u"gone");
        return int16_t(0);
    });
    EXPECT_EQ(env_.Eval(u"Once").value.text, u"gone");
    EXPECT_EQ(env_.Eval(u"Once").value.text, u"?");
}

TEST_F(RegisteredFunctionTest, EvaluationMakesNoCountedSdkCall) {
    // The engine is the host's side: a fault armed for the bundle's next SDK call neither fires
    // during an evaluation nor is used up by it.
    Recorder(u"Rec", 0, -1);
    fmsim::ResetCallCount();
    fmsim::FailCall(1, 2, true);
    fmsim::EvalResult r = env_.Eval(u"Let ( t = Timestamp ( Date ( 1 ; 2 ; 2026 ) ; 0 ) ; Rec ( t ; 1 ; \"x\" ) & "
                                    u"Upper ( \"a\" ) & Get ( CurrentDate ) )");
    EXPECT_EQ(r.code, 0);
    // What follows "A" is the current date, so only the first two units can be compared.
    EXPECT_EQ(r.value.text.substr(0, 2), u"rA");
    EXPECT_EQ(fmsim::CallCount(), 0u);
    EXPECT_EQ(fmsim::FaultsFired(), 0u);
    // The fault has not fired and is still armed; TearDown does not clear it, so without this line
    // it could hit a later test.
    fmsim::ClearFaults();
}

TEST_F(RegisteredFunctionTest, ARepeatedCalculationSeesRegistrationChanges) {
    // The same calculation evaluated again is checked against the functions registered now.
    Recorder(u"Later", 1, 1);
    // The four calculations differ only inside their literal, so a parsed tree could be reused
    // from one to the next. The function and its parameter range must nevertheless be looked up
    // again each time.
    EXPECT_EQ(env_.Eval(u"Later ( \"a\" )").value.text, u"r");
    fmsim::UnregisterHostFunction(u"Later");
    // The one parameter in the calculation is now too few, hence 1201; after the removal below the
    // name is unknown, hence 1208.
    Recorder(u"Later", 2, 2);
    fmsim::EvalResult r = env_.Eval(u"Later ( \"b\" )");
    EXPECT_EQ(r.value.text, u"?");
    EXPECT_EQ(r.code, 1201);
    fmsim::UnregisterHostFunction(u"Later");
    r = env_.Eval(u"Later ( \"c\" )");
    EXPECT_EQ(r.code, 1208);
    Recorder(u"Later", 1, 1, 0, u"back");
    EXPECT_EQ(env_.Eval(u"Later ( \"d\" )").value.text, u"back");
    // Only "a" and "d" reached a function; the calculations with "b" and "c" were refused before
    // any call.
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[1][0].text, u"d");
}

TEST_F(RegisteredFunctionTest, ANestedCalculationOfTheSameShapeKeepsItsOwnTexts) {
    // The outer and the inner calculation differ only in their texts.
    Register(u"Nest", 1, 1, [](const fmx::ExprEnv& env, const fmx::DataVect& p, fmx::Data& result) {
        // The inner calculation passes "b", which ends the recursion after one level.
        if (fmsim::GetText(*p.items[0]) == u"b") {
            fmsim::SetText(result, u"B");
            return int16_t(0);
        }
        fmsim::EvalResult inner = fmsim::Evaluate(&env, u"Nest ( \"b\" ) & \"-\" & \"inner\"");
        fmsim::SetText(result, inner.value.text);
        return int16_t(0);
    });
    // The inner evaluation runs in the middle of the outer one and gives "B-inner", to which the
    // outer adds "-outer". If both shared one set of literals, the outer calculation would end in
    // "inner".
    EXPECT_EQ(env_.Eval(u"Nest ( \"a\" ) & \"-\" & \"outer\"").value.text, u"B-inner-outer");
    EXPECT_EQ(env_.Eval(u"Nest ( \"a\" ) & \"+\" & \"again\"").value.text, u"B-inner+again");
}

}  // namespace
