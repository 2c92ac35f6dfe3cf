/*
 * Tests CDynamicLibrary by loading zlib, a missing library and a file that is no library. A failed
 * load leaves an object that is invalid, finds no symbols and holds a reason, which the tests read
 * through ToAscii. Unloading leads to the same invalid state.
 */
#include <duzuru/system/ruvdynlib.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ToAscii(RUV::CBasicString<unsigned short> const& text)
{
    std::string s;
    // Keeps the low 8 bits of each unit, which is exact for ASCII texts such as the names and
    // prefixes compared here.
    for (uint64_t i = 0; i < text.size(); ++i)
        s += static_cast<char>(text[i]);
    return s;
}

TEST(DynamicLibrary, LoadsZlibAndFindsItsSymbols)
{
    RUV::CObjectPtr<RUV::CDynamicLibrary> pLibrary = new RUV::CDynamicLibrary("libz.so.1");
    ASSERT_TRUE(pLibrary->IsValid());
    EXPECT_TRUE(pLibrary->GetErrorText().empty());

    using TVersion = char const* (*)();
    // The function pointer is good only while the library is loaded, so it is called before
    // pLibrary goes out of scope.
    auto pfnVersion = reinterpret_cast<TVersion>(pLibrary->GetSymbolAddress("zlibVersion"));
    ASSERT_NE(pfnVersion, nullptr);
    EXPECT_EQ(pfnVersion()[0], '1');

    EXPECT_EQ(pLibrary->GetSymbolAddress("no_such_symbol_in_zlib"), nullptr);
    EXPECT_EQ(pLibrary->GetSymbolAddress(nullptr), nullptr);
}

TEST(DynamicLibrary, UnloadClosesOnceAndInvalidates)
{
    RUV::CObjectPtr<RUV::CDynamicLibrary> pLibrary = new RUV::CDynamicLibrary("libz.so.1");
    ASSERT_TRUE(pLibrary->IsValid());
    pLibrary->Unload();
    EXPECT_FALSE(pLibrary->IsValid());
    // A second call has to be harmless, as the handle is already closed.
    pLibrary->Unload();
    EXPECT_FALSE(pLibrary->IsValid());
    // No search of the whole process without a library of our own.
    EXPECT_EQ(pLibrary->GetSymbolAddress("zlibVersion"), nullptr);
}

TEST(DynamicLibrary, MissingLibraryLeavesAnInvalidObjectWithTheReason)
{
    // A bare name goes through the loader's search path, while one with a slash is opened
    // directly.
    for (char const* szName : {"libvorlex-does-not-exist.so.7", "/nonexistent/dir/libx.so"}) {
        RUV::CObjectPtr<RUV::CDynamicLibrary> pLibrary = new RUV::CDynamicLibrary(szName);
        EXPECT_FALSE(pLibrary->IsValid());
        std::string const text = ToAscii(pLibrary->GetErrorText());
        std::string const prefix = std::string("Error loading \"") + szName + "\": ";
        EXPECT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
        // The loader's own message has to follow the prefix.
        EXPECT_GT(text.size(), prefix.size()) << text;
        EXPECT_EQ(pLibrary->GetSymbolAddress("zlibVersion"), nullptr);
    }
}

TEST(DynamicLibrary, FileThatIsNoLibraryIsRefusedWithAReason)
{
    std::string const path = std::string(std::getenv("PDFTMPDIR") ? std::getenv("PDFTMPDIR") : "/tmp") +
                             "/not-a-library.so";
    FILE* pFile = std::fopen(path.c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fputs("plain text, no ELF header", pFile);
    // Closing flushes the text to disk before the loader opens the file.
    std::fclose(pFile);

    RUV::CObjectPtr<RUV::CDynamicLibrary> pLibrary = new RUV::CDynamicLibrary(path.c_str());
    EXPECT_FALSE(pLibrary->IsValid());
    std::string const text = ToAscii(pLibrary->GetErrorText());
    std::string const prefix = "Error loading \"" + path + "\": ";
    ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
    EXPECT_GT(text.size(), prefix.size()) << text;
}

} // namespace
