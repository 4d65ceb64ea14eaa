// The built bundle as the host finds it on disk: its description at Contents/Info.plist, and
// the host SDK functions that its shared object imports, each of which the host must have.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/Host.h"

namespace {

// A file that cannot be opened gives an empty string and no error, so callers have to notice the
// empty result themselves. Binary mode keeps the bytes of the shared object as they are on disk.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The names of the symbols that a 64-bit ELF shared object takes from elsewhere (the
// undefined entries of its dynamic symbol table).
std::vector<std::string> ImportedSymbols(const std::string& image) {
    // Stays empty when the image is too short or is not 64-bit ELF, which the caller takes as a
    // failed read.
    std::vector<std::string> names;
    Elf64_Ehdr header;
    if (image.size() < sizeof header) return names;
    std::memcpy(&header, image.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) return names;
    // Copies header i out of the section table, since the bytes in the string need not be aligned
    // for the struct. A header that would run past the end of the image comes back all zero, which
    // is type SHT_NULL, so the loop below passes over it.
    auto section = [&](size_t i) {
        Elf64_Shdr s{};
        const size_t at = header.e_shoff + i * header.e_shentsize;
        if (at + sizeof s <= image.size()) std::memcpy(&s, image.data() + at, sizeof s);
        return s;
    };
    for (size_t i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr symbols = section(i);
        // The entry size is a divisor below, so a table that gives it as zero is skipped.
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize == 0) continue;
        // For a dynamic symbol table, sh_link is the index of the string table that holds its
        // names.
        const Elf64_Shdr strings = section(symbols.sh_link);
        // The count comes from the sizes: a table of 240 bytes with 24-byte entries gives k from 0
        // to 9.
        for (size_t k = 0; k < symbols.sh_size / symbols.sh_entsize; ++k) {
            Elf64_Sym symbol;
            const size_t at = symbols.sh_offset + k * symbols.sh_entsize;
            if (at + sizeof symbol > image.size()) break;
            std::memcpy(&symbol, image.data() + at, sizeof symbol);
            // Symbols defined in this object have a real section index and are left out. Entry 0
            // of the table is undefined too, but has no name.
            if (symbol.st_shndx != SHN_UNDEF || symbol.st_name == 0 || strings.sh_offset + symbol.st_name >= image.size())
                continue;
            // st_name is an offset into the string table, and the name runs from there to its NUL.
            names.emplace_back(image.data() + strings.sh_offset + symbol.st_name);
        }
    }
    return names;
}

TEST(BundleFileTest, TheDescriptionIsContentsInfoPlist) {
    const std::string plist = ReadFile(host::Host::DefaultBundlePath() + "/Contents/Info.plist");
    EXPECT_EQ(plist, ReadFile(VELCAST_SOURCE_DIR "/resources/Info.plist"));
    // Two unreadable files would compare equal as empty strings; looking for a key rules that out.
    EXPECT_NE(plist.find("<key>CFBundleExecutable</key>"), std::string::npos);
}

// The host provides these SDK functions and no others; a bundle that asks for another one
// would not load in it.
TEST(BundleFileTest, ImportsOnlyTheHostFunctionsThatTheHostHas) {
    const std::set<std::string> provided = {
        "FM_DataVect_At", "FM_DataVect_AtAsBoolean", "FM_DataVect_AtAsNumber", "FM_DataVect_AtAsText",
        "FM_DataVect_AtAsTimeStamp", "FM_DataVect_Size", "FM_Data_Constructor1", "FM_Data_Delete",
        "FM_Data_GetAsDate", "FM_Data_GetAsNumber", "FM_Data_GetAsText", "FM_Data_GetAsTime",
        "FM_Data_GetAsTimeStamp", "FM_Data_GetBinaryData", "FM_Data_GetLocale", "FM_Data_GetNativeType",
        "FM_Data_SetAsDate", "FM_Data_SetAsNumber", "FM_Data_SetAsText", "FM_Data_SetAsTime",
        "FM_Data_SetAsTimeStamp", "FM_Data_SetBinaryData", "FM_DateTime_GetSecondsSinceEpoch",
        "FM_ExprEnv_Constructor1", "FM_ExprEnv_Delete", "FM_ExprEnv_Evaluate", "FM_ExprEnv_RegisterExternalFunction",
        "FM_ExprEnv_UnRegisterExternalFunction", "FM_FixPt_AsLong", "FM_FixPt_AssignFixPt", "FM_FixPt_AssignInt",
        "FM_FixPt_Constructor1", "FM_FixPt_Delete", "FM_FixPt_Divide", "FM_FixPt_Increment", "FM_FixPt_Multiply",
        "FM_FixPt_SetPrecision", "FM_FixPt_operatorLE", "FM_Locale_Constructor1", "FM_Locale_Delete",
        "FM_QuadChar_Constructor2", "FM_QuadChar_Delete", "FM_RowVect_At", "FM_Text_AppendText", "FM_Text_Assign",
        "FM_Text_AssignUnicode", "FM_Text_AssignUnicodeWithLength", "FM_Text_Constructor1", "FM_Text_Delete",
        "FM_Text_DeleteText", "FM_Text_Find", "FM_Text_GetBytes", "FM_Text_GetSize", "FM_Text_GetUnicode",
        "FM_Text_InsertText", "FM_Text_Lowercase", "FM_Text_SetText", "FM_Text_operatorEQ", "FM_Text_operatorGE",
        "FM_Text_operatorNE",
    };
    const std::vector<std::string> imported =
        ImportedSymbols(ReadFile(host::Host::DefaultBundlePath() + "/Contents/MacOS/Velcast"));
    // Without this stop, an unreadable bundle would give the loop nothing to check.
    ASSERT_FALSE(imported.empty()) << "no dynamic symbols read";
    int hostFunctions = 0;
    for (const std::string& name : imported) {
        // Imports from other libraries, such as the C library, are not the host's to provide.
        if (!name.starts_with("FM_")) continue;
        ++hostFunctions;
        EXPECT_TRUE(provided.contains(name)) << name;
    }
    // Shows that the prefix matched something, so the check above really ran.
    EXPECT_GT(hostFunctions, 0);
}

}  // namespace
