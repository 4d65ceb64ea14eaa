// SQL text literals of parameters, texts with quotes and SQL marks stored through them and
// read back unchanged, a connection's error text (cut, widened), and the blob helpers.
#include "engine/SqlHelpers.h"

#include "EngineDirect.h"

namespace {

using engine_test::Raw;
using engine_test::Utf8;

// A parameter vector of the given values (texts, or numbers when `numbers` says so).
fmx::DataVectAutoPtr Params(std::initializer_list<std::pair<std::u16string, bool>> values) {
    fmx::DataVectAutoPtr vect;
    for (const auto& [text, number] : values) {
        fmx::Data* data = number ? fmsim::NewNumberData(fmsim::ToUtf8(text)) : fmsim::NewTextData(text);
        fmx::SdkCall(FM_DataVect_PushBack, vect.get(), static_cast<const fmx::Data*>(data));
        fmsim::DeleteData(data);
    }
    return vect;
}

TEST(SqlHelpersTest, QuoteFMXdataMakesTextLiterals) {
    // Only the single quote is special: one alone becomes four units, two around it and two for
    // itself. Double quotes, backslashes and returns pass unchanged, and numbers become text
    // literals too.
    const struct {
        std::u16string value;
        bool number;
        std::u16string literal;
    } cases[] = {
        {u"", false, u"''"},
        {u"'", false, u"''''"},
        {u"it's", false, u"'it''s'"},
        {u"7", true, u"'7'"},
        {u"-1.5", true, u"'-1.5'"},
        {u"a\"b\\c\rd", false, u"'a\"b\\c\rd'"},
        {u"\u00E9\U0001F600", false, u"'\u00E9\U0001F600'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmsim::ToUtf8(c.value));
        // The value sits behind a first parameter, so index 1 shows that positions count from 0
        // and that the right one is taken.
        auto params = Params({{u"first", false}, {c.value, c.number}});
        EXPECT_EQ(fmsim::TextOf(QuoteFMXdata(*params, 1).get()), c.literal);
    }
}

class SqlHelpersOnFile : public engine_test::OpenDatabaseTest {
protected:
    void SetUp() override {
        OpenDatabaseTest::SetUp();
        // An ASSERT that fails in the base SetUp only returns from there; without this check the
        // set-up would go on without a database.
        if (HasFatalFailure()) return;
        ASSERT_EQ(SQLite_Execute(name_.c_str(), "CREATE TABLE t (v TEXT); CREATE TABLE keep (k)"), 0);
    }
};

TEST_F(SqlHelpersOnFile, TextsWithQuotesAndSqlMarksAreStoredUnchangedAndRunNothing) {
    // Several of these would end the literal early and go on with SQL of their own. SQLite_Execute
    // runs more than one statement, so with the quote left single, "'); DROP TABLE keep; --" would
    // really drop the table.
    const std::u16string texts[] = {
        u"it's", u"''", u"'); DROP TABLE keep; --", u"x'; DELETE FROM t; /*", u"a;b", u"-- c", u"/* d */",
        u"\"quoted\" \\ back", u"caf\u00E9 \u00B6",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(fmsim::ToUtf8(text));
        // Empties the table so that the single row counted below can only come from this text.
        ASSERT_EQ(SQLite_Execute(name_.c_str(), "DELETE FROM t"), 0);
        auto params = Params({{text, false}});
        // Builds the statement from host texts the way callers do: the quoted value supplies its
        // own quotes, so none stand around it here.
        fmx::TextAutoPtr insert = stls::Char2Text("INSERT INTO t VALUES ( ");
        AppendText(insert.get(), QuoteFMXdata(*params, 0).get());
        stls::AppendChar2Text(insert, " )");
        ASSERT_EQ(ExecuteStatement(name_.c_str(), std::move(insert)), 0);
        const int id = SQLite_Select(name_.c_str(), "SELECT v FROM t");
        EXPECT_EQ(SQLite_GetRowCount(id), 1);
        EXPECT_EQ(fmsim::TextOf(SQLite_GetColumn(id, 1, 1).get()), text);
        SQLite_FreeResultTable(id);
    }
    Raw raw(DbPath());
    // The table keep serves only as bait for the DROP above; finding it shows that no text ran as
    // SQL.
    EXPECT_EQ(raw.One("SELECT count(*) FROM sqlite_master WHERE name = 'keep'"), "1");
}

TEST(SqlHelpersTest, EscapingAndIdentifiers) {
    fmx::Text* text = fmsim::NewText(u"say \"hi\" \\ 'x'");
    // Each listed unit gets the mark put before it, so the quotes and the backslash are escaped,
    // while the single quotes, not being listed, stay.
    EXPECT_EQ(fmsim::TextOf(EscapeUnits(text, u"\"\\", u'\\').get()), u"say \\\"hi\\\" \\\\ 'x'");
    // An identifier is wrapped in double quotes and has those inside doubled; the backslash has no
    // meaning there and stays single.
    EXPECT_EQ(fmsim::TextOf(QuoteIdentifier(text).get()), u"\"say \"\"hi\"\" \\ 'x'\"");
    fmsim::DeleteText(text);
}

// The escape written back into the text itself gives what the copy gives, zero units and
// surrogate pairs kept, and on an empty text leaves it empty.
TEST(SqlHelpersTest, EscapingInPlaceMatchesTheCopy) {
    for (const std::u16string& source : {std::u16string(u"say \"hi\" \\ 'x'"), std::u16string(u"\\\"\\"),
                                         std::u16string(u"a\0\"\U0001F600\\", 6), std::u16string()}) {
        SCOPED_TRACE(fmsim::ToUtf8(source));
        fmx::Text* text = fmsim::NewText(source);
        // The copy must be taken first, since the call below changes the text itself. The third
        // source gives its length, 6, because a zero unit would otherwise end it after "a"; its
        // emoji counts as two units.
        const std::u16string copied = fmsim::TextOf(EscapeUnits(text, u"\"\\", u'\\').get());
        EscapeUnitsInPlace(text, u"\"\\", u'\\');
        EXPECT_EQ(fmsim::TextOf(text), copied);
        fmsim::DeleteText(text);
    }
}

TEST(SqlHelpersTest, GetDbErrorStringCutsWidensAndCloses) {
    // "no such table: " has 15 units, so "short" makes 20. With 3000 units of name the message
    // would have 3015 and is cut to 1023.
    const struct {
        std::string table;
        size_t units;
    } cases[] = {{"short", 20}, {std::string(3000, 'x'), 1023}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        // The failure is intended: the connection keeps its error message, which GetDbErrorString
        // then reads. It also closes the connection, so no sqlite3_close follows.
        sqlite3_exec(db, ("SELECT * FROM " + c.table).c_str(), nullptr, nullptr, nullptr);
        const std::u16string text = fmsim::TextOf(GetDbErrorString(db).get());
        EXPECT_EQ(text.size(), c.units);
        EXPECT_EQ(text.substr(0, 15), u"no such table: ");
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    sqlite3_exec(db, "SELECT * FROM \xC3\xA9", nullptr, nullptr, nullptr);
    // Each byte is widened by itself with its sign instead of being decoded as UTF-8, so 0xC3
    // becomes 0xFFC3 and the single letter two units.
    EXPECT_EQ(fmsim::TextOf(GetDbErrorString(db).get()), u"no such table: \xFFC3\xFFA9");

    // The connection is closed: the lock that it held is gone.
    velcast_test::TempDir dir;
    const std::string path = dir.path() + "/locked.db";
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    Raw other(path);
    ASSERT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_BUSY);
    // Called only for its closing. SQLite rolls back an open transaction when its connection
    // closes, which lets the other connection in.
    GetDbErrorString(db);
    EXPECT_EQ(other.Exec("BEGIN EXCLUSIVE"), SQLITE_OK);
}

TEST(SqlHelpersTest, BlobsAreStoredAndFetchedByName) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    ASSERT_EQ(createBlobTable(db), SQLITE_OK);
    // The zero byte would end a C string and 0xFF is not valid UTF-8, so these bytes come back
    // whole only if they are stored by length as raw data.
    const char bytes[] = {'a', 0, 'b', static_cast<char>(0xFF), 'c'};
    EXPECT_EQ(writeBlob(db, "logo", "png", bytes, 5), SQLITE_OK);
    // A name can be stored once; a second write is refused and does not replace the first.
    EXPECT_EQ(writeBlob(db, "logo", "png", bytes, 5), SQLITE_CONSTRAINT);
    EXPECT_EQ(writeBlob(db, "empty", "raw", bytes, 0), SQLITE_OK);

    // Deliberately wrong start values, so the checks show that readBlob sets both outputs itself.
    unsigned char* value = reinterpret_cast<unsigned char*>(1);
    int length = -1;
    EXPECT_EQ(readBlob(db, "logo", &value, &length), SQLITE_OK);
    ASSERT_EQ(length, 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(value), 5), std::string(bytes, 5));
    // The bytes belong to the caller after a read and must be given back with freeBlob.
    freeBlob(value);

    EXPECT_EQ(readBlob(db, "empty", &value, &length), SQLITE_OK);
    EXPECT_EQ(length, 0);
    freeBlob(value);

    // A name that is not there is no error: the code is SQLITE_OK with null and 0, so the return
    // code alone does not tell whether the blob exists.
    EXPECT_EQ(readBlob(db, "missing", &value, &length), SQLITE_OK);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(length, 0);

    // readBlob does not give the type, so it is read here with a plain select.
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT type FROM variables WHERE name = 'logo'", -1, &statement, nullptr), 0);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "png");
    // Must come before the close: sqlite3_close refuses while a statement is still open.
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

}  // namespace
