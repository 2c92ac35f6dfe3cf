// What the tests of the font encodings, glyph maps and new font dictionaries share: the
// fixtures of pdfconvfonts_encoding_fixtures.py, a converter opened on one with an output
// document to create in, and the reading of written streams and CMaps.
#pragma once

#include "pdfaconv/pdfa_converter_testutil.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/pdfa/pdfvalidator.h>

#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace pdfaconv {

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

// The path is put together at the first call and kept, so the returned reference stays valid for
// the rest of the run.
inline std::string const& Script()
{
    static std::string const path = vorlex_test::SourceDir() + "/pdfconvfonts_encoding_fixtures.py";
    return path;
}

// The static makes the script run once per test process, at the first use. An empty result means
// that there are no fixtures, which the macro below turns into a skip.
inline std::string const& EncodingFixtures()
{
    static std::string const dir =
        RunFixtureScript("pdfconvfonts_encoding_fixtures.py", "pdfa-convfonts-encoding");
    return dir;
}

// This is a macro because GTEST_SKIP returns from the function it stands in. Inside a helper
// function it would leave the helper and the test would carry on.
#define REQUIRE_ENCODING_FIXTURES()                                                                           \
    do {                                                                                                      \
        if (EncodingFixtures().empty())                                                                       \
            GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf and fontTools, and DejaVu Sans";            \
    } while (0)

// Takes over the constructors of the base and makes PrepareFonts public, so that tests can call
// this step by itself.
class CFontTestConverter : public CTestConverter {
public:
    using CTestConverter::CTestConverter;
    using CConverter::PrepareFonts;
};

// A converter opened on a fixture, validated, with an output document to create in.
struct CConv {
    // The converter keeps the address of the handler, so the handler is declared first: it is
    // built before the converter and destroyed after it.
    CCaptureHandler handler;
    CFontTestConverter converter{&handler};
    RUV::CObjectPtr<RUV::CFileStream> pIn;
    RUV::CObjectPtr<RUV::CMemoryStream> pOut;
    std::unique_ptr<CValidator> pValidator;
    std::map<std::string, CFont*> fonts;

    // The compliance is set before the input is opened and validated. An empty name skips the
    // input and leaves the font map empty, while the output document is created in both cases.
    explicit CConv(std::string const& name, TPDFCompliance compliance = ePDFA2b)
    {
        converter.SetCompliance(compliance);
        if (!name.empty()) {
            std::string const path = EncodingFixtures() + "/" + name;
            pIn = new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead);
            pValidator.reset(converter.DoOpen(pIn.get(), CTextString()));
            if (pValidator)
                converter.DoValidate(pValidator.get());
            for (CFont* pFont : converter.GetInputFonts()) {
                // Fonts are found by their Name entry. Descendants are passed over, so a composite
                // font is reached through its parent, and of two fonts with one name the later
                // stays.
                char const* const szKey = (*pFont)->GetEntry("Name")->GetName();
                if (szKey && !pFont->IsDescendant())
                    fonts[szKey] = pFont;
            }
        }
        pOut = new RUV::CMemoryStream();
        converter.GetOutputDocument()->Create(CByteStreamPtr(pOut.get()), CTextString(), CTextString(), -1, 128,
                                              nullptr, nullptr, CString(), true);
    }
    // The body runs before the members are destroyed, so the converter is closed while its streams
    // and the validator still exist.
    ~CConv() { converter.Close(); }
    // An unknown key gives null, which tests check before they use the font.
    CFont* Font(char const* szKey) { return fonts.count(szKey) ? fonts[szKey] : nullptr; }
};

// Reads until a read returns nothing. A stream without decoded data gives an empty text.
inline std::string DecodedText(CObjectPtr const& pStream)
{
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    std::string out;
    unsigned char buffer[4096];
    for (;;) {
        std::uint64_t const n = pData ? pData->Read(buffer, sizeof buffer) : 0;
        if (n == 0)
            break;
        out.append(reinterpret_cast<char const*>(buffer), static_cast<std::size_t>(n));
    }
    return out;
}

// The CMap object starts empty and is filled from the text alone, with no stream dictionary behind
// it. The result is null when the text cannot be parsed.
inline std::unique_ptr<CEmbeddedCMapEncoding> Parse(std::string const& text)
{
    auto pCMap = std::make_unique<CEmbeddedCMapEncoding>(CObjectPtr());
    RUV::CObjectPtr<RUV::CMemoryStream> const pData(
        new RUV::CMemoryStream(text.data(), static_cast<unsigned long>(text.size())));
    pData->Seek(0);
    if (!pCMap->CMap(pData.get(), nullptr))
        return nullptr;
    return pCMap;
}

} // namespace pdfaconv
