// The converter's object dispatch, dictionary rule frame and indirect-object rules.
//
// Scalar rules are checked as tables on objects made here, for each target. The frame
// and the whole-object rules are checked on rules.pdf of pdfdoccopier_fixtures.py
// (pikepdf), converted to PDF/A-1b and PDF/A-2b: the output must pass qpdf --check and
// pdfdoccopier_peer.py reads the facts back with pikepdf and qpdf --json. chain.pdf holds
// a million references in a row (actions through Next and nested arrays): the run must
// end with one error log and one "Repaired corrupt document." event.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfaconv/pdfa_converter_testutil.h"
#include "pdfaconv/pdfa_peer_testutil.h"
#include "pdfa/pdfvalidator_walk_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Keeps the codes of the errors reported to it.
class CRecordingHandler : public RUV::CAPIErrorHandler {
public:
    std::vector<TPDFErrorCode> codes;

protected:
    void DoReportError(RUV::CContextError* pError, bool& bKeep) override
    {
        codes.push_back(pError->GetCode());
        RUV::CAPIErrorHandler::DoReportError(pError, bKeep);
    }
};

std::string Text(unsigned short const* sz)
{
    return vorlex_test::Utf8(sz);
}

// A converter that records its events, the kinds its annotation rule saw and gives a
// substitute for every device family when asked.
class CTestConverter : public CConverter {
public:
    explicit CTestConverter(RUV::CAPIErrorHandler* pHandler) : CConverter(pHandler) {}
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>&) override {}

    using CConverter::OnConversionEvent;
    void OnConversionEvent(CConversionEvents::CEvent const& event) override
    {
        messages.push_back(Text(event.GetMessage()));
    }
    CObjectPtr CreateSubstituteForDevCS(int iType) override
    {
        ++substituteCalls;
        if (bSubstitutes) {
            CObjectPtr const pSubstitute(new CArrayObject());
            pSubstitute->Add(CObjectPtr(new CNameObject("CalRGB")));
            m_aDeviceSubstitutes.SetAt(iType, pSubstitute.get());
        }
        return CObjectPtr();
    }
    // With bReplaceProfiles, a marked profile stream of the output for the family.
    CObjectPtr CreateICCProfileStream(int iType) override
    {
        if (!bReplaceProfiles)
            return CObjectPtr();
        CObjectPtr const pProfile = GetOutputFile()->CreateObject(0, 0, eObjStmCategoryNone);
        pProfile->AddEntry("N", CObjectPtr(new CIntegerObject(iType == 0 ? 1 : iType == 1 ? 3 : 4)));
        pProfile->AddEntry("Replaced", CObjectPtr(new CNameObject("Yes")));
        RUV::CObjectPtr<RUV::CMemoryStream> const pData(new RUV::CMemoryStream());
        unsigned char const bytes[4] = {1, 2, 3, 4};
        pData->WriteAll(bytes, 4);
        pData->Seek(0);
        pProfile->Encode(pData.get(), nullptr, CObjectPtr());
        return pProfile;
    }
    // The plain copy takes the input's output intent where the run does, before the
    // metadata, pages and catalog.
    bool OnCopyDocumentMetadata() override
    {
        CopyOutputIntent();
        return CConverter::OnCopyDocumentMetadata();
    }
    CObjectPtr OnEarlyAnnotRule(SDictionaryCopy& copy, bool& bDone) override
    {
        CString const& title = copy.pInput->GetEntry("T")->GetStringValue();
        annotTitles.insert(std::string(title.ToStringView()));
        return CConverter::OnEarlyAnnotRule(copy, bDone);
    }
    bool FilterFormEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue) override
    {
        formKeys.insert(szKey);
        formKinds.insert(copy.kind);
        return CConverter::FilterFormEntry(copy, szKey, pValue);
    }

    // Copies the input under the converter's dispatch into a new output document.
    std::string Convert(std::string const& input, TPDFCompliance compliance,
                        std::map<std::string, int> const& flagsByPath = {})
    {
        m_compliance = compliance;
        RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(input.data(), input.size()));
        if (!Open(pIn.get(), CTextString()))
            return std::string();
        SetFlags(flagsByPath);
        RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
        CByteStreamPtr const pStream(pOut.get());
        bool const bSaved = SaveAs(pStream, CTextString(), CTextString(), -1, 0, CString(), CString());
        if (!bSaved)
            return std::string();
        pOut->Seek(0);
        std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pOut.get());
        return std::string(bytes.begin(), bytes.end());
    }

    std::vector<std::string> messages;
    std::set<std::string> annotTitles;
    std::set<std::string> formKeys;
    std::set<TKind> formKinds;
    int substituteCalls = 0;
    bool bSubstitutes = true;
    bool bReplaceProfiles = false;

private:
    // Flags of the input objects found by a path of keys from page 1 ("Resources/XObject/Sm")
    // or from the catalog ("/OutputIntents/0/DestOutputProfile"), as the validation would
    // give them.
    void SetFlags(std::map<std::string, int> const& flagsByPath)
    {
        for (auto const& [path, nFlags] : flagsByPath) {
            CObjectPtr p = path[0] == '/' ? GetInputFile()->GetRootObject()
                                          : static_cast<CObjectPtr const&>(GetInputDocument()->GetPage(1));
            std::stringstream parts(path[0] == '/' ? path.substr(1) : path);
            std::string part;
            while (std::getline(parts, part, '/'))
                p = std::isdigit(static_cast<unsigned char>(part[0])) ? p->GetAt(std::stoi(part))
                                                                        : p->GetEntry(part.c_str());
            int const n = p->GetObjNumber();
            ASSERT_GT(n, 0) << path;
            if (m_aObjFlags.size() <= n)
                m_aObjFlags.SetSize(n + 1);
            m_aObjFlags[n] = nFlags;
        }
    }
};

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

CObjectPtr Int(long long n)
{
    return CObjectPtr(new CIntegerObject(n));
}

// "int:n", "real:x" or the type.
std::string Show(CObjectPtr const& p)
{
    if (!RUV::IsObjectAddress(p.get()))
        return "none";
    std::ostringstream s;
    if (p->IsInteger())
        s << "int:" << p->Tell();
    else if (p->IsReal())
        s << "real:" << p->GetRealValue();
    else if (p->IsName())
        s << "name:" << p->GetName();
    else if (p->IsString())
        s << "string:" << p->GetLength();
    else
        s << "type:" << p->GetType();
    return s.str();
}

std::string Hex(CString const& s)
{
    static char const digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i) {
        out += digits[s[i] >> 4];
        out += digits[s[i] & 15];
    }
    return out;
}

bool HavePeers()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n" &&
           vorlex_test::HaveTool("qpdf") && !vorlex_test::ReadFile("/usr/share/color/icc/sRGB.icc").empty();
}

#define SKIP_WITHOUT_PEERS()                                                                                    \
    if (!HavePeers())                                                                                           \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf), qpdf and the sRGB profile of "    \
                    "icc-profiles-free in /usr/share/color/icc"

std::string const& Fixtures()
{
    static std::string const dir = pdfapeer::RunFixtureScript("pdfdoccopier_fixtures.py", "pdfa-doccopier-fixtures");
    return dir;
}

// qpdf --check of a written output: "" when clean, else its report.
std::string QpdfCheck(std::string const& bytes, std::string const& name)
{
    std::string const path = vorlex_test::ScratchPath(name);
    vorlex_test::WriteFile(path, bytes);
    return pdfapeer::QpdfCheck(path);
}

std::map<std::string, std::string> PeerFacts(std::string const& bytes, std::string const& name)
{
    std::string const path = vorlex_test::ScratchPath(name);
    vorlex_test::WriteFile(path, bytes);
    return pdfapeer::PeerFacts("pdfdoccopier_peer.py", "", path);
}

} // namespace

// ---------------------------------------------------------------------------
// Scalars

TEST(PdfaDispatch, RealsByTarget)
{
    struct SCase {
        TPDFCompliance compliance;
        double dValue;
        char const* szExpected;
    } const cases[] = {
        {ePDFA1b, 40000.7, "int:40000"},
        {ePDFA1b, -40000.7, "int:-40000"},
        {ePDFA1b, 5e9, "int:2147483647"},
        {ePDFA1b, -5e9, "int:-2147483648"},
        {ePDFA1b, 32767.0, "real:32767"},
        {ePDFA1b, -32767.0, "real:-32767"},
        {ePDF14, 40000.7, "int:40000"},
        {ePDFA2b, 40000.7, "real:40000.7"},
        {ePDFA2b, 1e39, "real:3.4e+38"},
        {ePDFA2b, -1e39, "real:-3.4e+38"},
        {ePDFA2b, 1e20, "real:1e+20"},
        {ePDFA3b, 3.403e38, "real:3.403e+38"},
        {ePDF17, 1e39, "real:3.4e+38"},
    };
    RUV::CAPIErrorHandler handler;
    CTestConverter converter(&handler);
    for (auto const& c : cases) {
        converter.m_compliance = c.compliance;
        // Every slot: an untyped one and an action-free named one.
        for (TKind kind : {static_cast<TKind>(nullptr), static_cast<TKind>(g_aAnnot)}) {
            converter.m_pCurrentNode = kind;
            EXPECT_EQ(Show(converter.OnTraverse(Real(c.dValue))), c.szExpected)
                << c.dValue << " for 0x" << std::hex << c.compliance;
        }
    }
}

// An integer in a slot no rule types is held to 32 bits under every target.
TEST(PdfaDispatch, IntegersByTarget)
{
    struct SCase {
        TPDFCompliance compliance;
        long long nValue;
        char const* szExpected;
    } const cases[] = {
        {ePDFA1b, 3000000000LL, "int:2147483647"},   {ePDFA1b, -3000000000LL, "int:-2147483648"},
        {ePDFA2b, 99999999999LL, "int:2147483647"},  {ePDFA3b, -2147483649LL, "int:-2147483648"},
        {ePDFA1b, 2147483647LL, "int:2147483647"},   {ePDFA2b, -2147483648LL, "int:-2147483648"},
        {ePDFA1b, 40000, "int:40000"},
    };
    RUV::CAPIErrorHandler handler;
    CTestConverter converter(&handler);
    for (auto const& c : cases) {
        converter.m_compliance = c.compliance;
        for (TKind kind : {static_cast<TKind>(nullptr), static_cast<TKind>(g_aAnnot)}) {
            converter.m_pCurrentNode = kind;
            CObjectPtr const pValue = Int(c.nValue);
            CObjectPtr const pResult = converter.OnTraverse(pValue);
            EXPECT_EQ(Show(pResult), c.szExpected) << c.nValue << " for 0x" << std::hex << c.compliance;
            if (std::string(c.szExpected) == Show(pValue)) {
                EXPECT_EQ(pResult.get(), pValue.get());
            }
        }
    }
}

TEST(PdfaDispatch, NumberAndIntegerSlots)
{
    struct SCase {
        TKind kind;
        TPDFCompliance compliance;
        CObjectPtr pValue;
        char const* szExpected;
    } const cases[] = {
        {g_aNumber, ePDFA1b, Int(50000), "int:32767"},
        {g_aNumber, ePDFA1b, Int(-50000), "int:-32767"},
        {g_aNumber, ePDFA1b, Real(32767.5), "int:32767"},
        {g_aNumber, ePDFA1b, Int(32767), "int:32767"},
        {g_aNumber, ePDFA1b, Real(12.5), "real:12.5"},
        {g_aNumber, ePDFA2b, Int(50000), "int:50000"},
        {g_aNumber, ePDFA2b, Int(-3000000000LL), "int:-2147483648"},
        {g_aNumber, ePDFA2b, Int(3000000000LL), "int:2147483647"},
        // Below the lower limit -2147483647.0: the lower replacement.
        {g_aNumber, ePDFA2b, Int(-2147483648LL), "int:-2147483648"},
        {g_aNumber, ePDFA2b, Real(1e20), "int:2147483647"},
        {g_aInteger, ePDFA1b, Int(3000000000LL), "int:2147483647"},
        {g_aInteger, ePDFA2b, Int(3000000000LL), "int:2147483647"},
        {g_aInteger, ePDFA2b, Int(-3000000000LL), "int:-2147483648"},
        {g_aInteger, ePDF17, Int(50000), "int:50000"},
        // A name in a number slot is copied as any name.
        {g_aNumber, ePDFA2b, CObjectPtr(new CNameObject("Auto")), "name:Auto"},
    };
    RUV::CAPIErrorHandler handler;
    CTestConverter converter(&handler);
    for (auto const& c : cases) {
        converter.m_compliance = c.compliance;
        converter.m_pCurrentNode = c.kind;
        CObjectPtr const pResult = converter.OnTraverse(c.pValue);
        EXPECT_EQ(Show(pResult), c.szExpected) << Show(c.pValue) << " 0x" << std::hex << c.compliance;
        // A value within the limits is the object given.
        // (-2147483648 is below the lower limit: a new integer of the same value.)
        if (std::string(c.szExpected) == Show(c.pValue) && c.pValue->Tell() != -2147483648LL) {
            EXPECT_EQ(pResult.get(), c.pValue.get());
        }
    }
    // A null object in a number slot stays.
    converter.m_pCurrentNode = g_aNumber;
    EXPECT_EQ(converter.OnTraverse(CObjectPtr()).get(), nullptr);
}

TEST(PdfaDispatch, ActionAndSoftMaskSlots)
{
    RUV::CAPIErrorHandler handler;
    CTestConverter converter(&handler);
    converter.m_pCurrentNode = g_aAction;
    EXPECT_EQ(converter.OnTraverse(CObjectPtr(new CNameObject("Foo"))).get(), nullptr);
    EXPECT_EQ(converter.OnTraverse(CObjectPtr(new CStringObject(CString("x")))).get(), nullptr);
    EXPECT_EQ(converter.OnTraverse(Int(1)).get(), nullptr);

    // A luminosity mask whose group has no colour space goes; an alpha mask stays.
    CObjectPtr const pGroup(new CDictionaryObject());
    pGroup->AddEntry("S", CObjectPtr(new CNameObject("Transparency")));
    CObjectPtr const pForm(new CDictionaryObject());
    pForm->AddEntry("Group", pGroup);
    CObjectPtr const pMask(new CDictionaryObject());
    pMask->AddEntry("S", CObjectPtr(new CNameObject("Luminosity")));
    pMask->AddEntry("G", pForm);
    converter.m_pCurrentNode = g_aSMaskDict;
    EXPECT_EQ(converter.OnTraverse(pMask).get(), nullptr);
    pGroup->AddEntry("CS", CObjectPtr(new CNameObject("DeviceRGB")));
    EXPECT_TRUE(converter.OnTraverse(pMask)->IsDictionary());
    CObjectPtr const pAlpha(new CDictionaryObject());
    pAlpha->AddEntry("S", CObjectPtr(new CNameObject("Alpha")));
    pAlpha->AddEntry("G", CObjectPtr(new CDictionaryObject()));
    EXPECT_TRUE(converter.OnTraverse(pAlpha)->IsDictionary());
    EXPECT_EQ(converter.m_pCurrentNode, g_aSMaskDict);
}

// A measure lacking an entry its kind requires goes (nothing can stand in for a ratio, a
// format or a coordinate system); a whole one is copied.
TEST(PdfaDispatch, MeasuresWithoutTheirRequiredEntriesGo)
{
    auto formats = [] {
        CObjectPtr const pFormat(new CDictionaryObject());
        pFormat->AddEntry("U", CObjectPtr(new CStringObject(CString("in"))));
        pFormat->AddEntry("C", Int(1));
        CObjectPtr const pArray(new CArrayObject());
        pArray->Add(pFormat);
        return pArray;
    };
    auto measure = [&](bool bGeo, std::vector<std::string> const& keys) {
        CObjectPtr const p(new CDictionaryObject());
        p->AddEntry("Type", CObjectPtr(new CNameObject("Measure")));
        if (bGeo)
            p->AddEntry("Subtype", CObjectPtr(new CNameObject("GEO")));
        for (std::string const& key : keys) {
            if (key == "R")
                p->AddEntry("R", CObjectPtr(new CStringObject(CString("1 in = 1 in"))));
            else if (key == "GCS")
                p->AddEntry("GCS", CObjectPtr(new CDictionaryObject()));
            else if (key == "GPTS") {
                CObjectPtr const pPoints(new CArrayObject());
                for (int n : {0, 0, 0, 1, 1, 1, 1, 0})
                    pPoints->Add(Int(n));
                p->AddEntry("GPTS", pPoints);
            } else {
                p->AddEntry(key.c_str(), formats());
            }
        }
        return p;
    };
    struct SCase {
        bool bGeo;
        std::vector<std::string> keys;
        bool bKept;
    } const cases[] = {
        {false, {"R", "X", "D", "A"}, true},  {false, {"R", "X"}, false},     {false, {"X", "D", "A"}, false},
        {false, {"R", "X", "D"}, false},      {true, {"GCS", "GPTS"}, true},  {true, {"GPTS", "X"}, false},
        {true, {"GCS"}, false},
    };
    RUV::CAPIErrorHandler handler;
    CTestConverter converter(&handler);
    for (TPDFCompliance target : {ePDFA1b, ePDFA2b}) {
        converter.m_compliance = target;
        for (auto const& c : cases) {
            std::string keys;
            for (std::string const& key : c.keys)
                keys += key + " ";
            converter.m_pCurrentNode = g_aMeasure;
            CObjectPtr const pCopy = converter.OnTraverse(measure(c.bGeo, c.keys));
            EXPECT_EQ(RUV::IsObjectAddress(pCopy.get()), c.bKept) << (c.bGeo ? "GEO " : "RL ") << keys;
            if (c.bKept) {
                for (std::string const& key : c.keys)
                    EXPECT_TRUE(RUV::IsObjectAddress(pCopy->GetEntry(key.c_str()).get())) << key;
            }
            EXPECT_EQ(converter.m_pCurrentNode, g_aMeasure);
        }
    }
}

TEST(PdfaDispatch, NamesCutOnCharacterBoundaries)
{
    std::string const twoHundred = std::string(126, 'a') + "\xc3\xa9" + std::string(72, 'b');
    struct SCase {
        std::string name;
        bool bRepaired;
        std::string expected;
    } const cases[] = {
        {"Helvetica", false, ""},
        {std::string(127, 'A'), false, ""},
        {std::string(128, 'A'), true, std::string(127, 'A')},
        {twoHundred, true, std::string(126, 'a')},
        {"\xe9", true, "\xc3\xa9"},
        {"Caf\xe9", true, "Caf\xc3\xa9"},
        // 100 bytes of E9: 200 bytes of UTF-8, cut after the last whole character.
        {std::string(100, '\xe9'), true, [] {
             std::string s;
             for (int i = 0; i < 63; ++i)
                 s += "\xc3\xa9";
             return s;
         }()},
        // Long and invalid before the mark: converted, then cut.
        {std::string(10, 'x') + "\xe9" + std::string(150, 'y'), true,
         std::string(10, 'x') + "\xc3\xa9" + std::string(115, 'y')},
    };
    for (auto const& c : cases) {
        RUV::CBasicString<char> out;
        EXPECT_EQ(Name2UTF8(out, c.name.c_str()), c.bRepaired) << c.name.size();
        if (c.bRepaired) {
            EXPECT_EQ(std::string(out.data(), out.size()), c.expected) << c.name.size();
        }
    }
    // Names of PDF/A-2 and -3 outputs only.
    RUV::CAPIErrorHandler handler;
    CTestConverter converter(&handler);
    CObjectPtr const pName(new CNameObject(std::string(128, 'A').c_str()));
    converter.m_compliance = ePDFA1b;
    EXPECT_EQ(converter.OnTraverse(pName).get(), pName.get());
    converter.m_compliance = ePDF17;
    EXPECT_EQ(converter.OnTraverse(pName).get(), pName.get());
    converter.m_compliance = ePDFA3u;
    EXPECT_EQ(std::string(converter.OnTraverse(pName)->GetName()), std::string(127, 'A'));
}

TEST(PdfaDispatch, StringLimitsAndTextStrings)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    RUV::CAPIErrorHandler handler;
    CTestConverter converter(&handler);
    auto const bytes = [](std::string const& s) {
        return CObjectPtr(new CStringObject(reinterpret_cast<unsigned char const*>(s.data()), int(s.size())));
    };
    CObjectPtr const pLong = bytes(std::string(40000, 'v'));
    // UTF-16BE of 19999 characters that PDFDocEncoding has, with its byte-order mark.
    std::string utf16 = "\xfe\xff";
    for (int i = 0; i < 19999; ++i)
        utf16 += std::string("\0A", 2);
    CObjectPtr const pTitle = bytes(utf16);
    // UTF-16BE of 20000 characters one of which PDFDocEncoding lacks.
    std::string wide = "\xfe\xff";
    for (int i = 0; i < 20000; ++i)
        wide += i == 5 ? std::string("\x27\x13", 2) : std::string("\0A", 2);
    CObjectPtr const pWide = bytes(wide);

    converter.m_compliance = ePDFA2b;
    converter.m_pCurrentNode = g_aFormFieldValue;
    EXPECT_EQ(converter.OnTraverse(pLong)->GetLength(), 32767);
    converter.m_pCurrentNode = g_aOutlineTitle;
    CObjectPtr const pCut = converter.OnTraverse(pTitle);
    EXPECT_EQ(pCut->GetLength(), 19999);
    EXPECT_EQ(pCut->GetStringValue()[0], 'A');
    // A UTF-16BE result is cut to whole code units.
    converter.m_pCurrentNode = g_aAltOrActualText;
    CObjectPtr const pWideCut = converter.OnTraverse(pWide);
    EXPECT_EQ(pWideCut->GetLength(), 32766);
    EXPECT_EQ(Hex(pWideCut->GetStringValue()).substr(0, 4), "feff");
    // Any other slot is cut too (with a conversion event), and nothing is logged.
    converter.m_pCurrentNode = nullptr;
    EXPECT_EQ(converter.OnTraverse(pLong)->GetLength(), 32767);
    EXPECT_EQ(log.Count("Unable to fix string length overflow"), 0);

    converter.m_compliance = ePDFA1b;
    for (TKind kind : {g_aFormFieldValue, g_aOutlineTitle, static_cast<TKind>(nullptr)}) {
        converter.m_pCurrentNode = kind;
        EXPECT_EQ(converter.OnTraverse(pLong).get(), pLong.get());
        EXPECT_EQ(converter.OnTraverse(pTitle).get(), pTitle.get());
    }
    // PDF/A-1 allows them.
    EXPECT_EQ(log.Count("Unable to fix string length overflow"), 0);

    // UTF-8 text strings are rewritten even when short, in any slot and for any target.
    for (TPDFCompliance compliance : {ePDFA1b, ePDFA2b, ePDF17}) {
        converter.m_compliance = compliance;
        converter.m_pCurrentNode = nullptr;
        EXPECT_EQ(Hex(converter.OnTraverse(bytes("\xef\xbb\xbf" "caf\xc3\xa9"))->GetStringValue()), "636166e9");
        EXPECT_EQ(Hex(converter.OnTraverse(bytes("\xef\xbb\xbf\xe2\x9c\x93"))->GetStringValue()), "feff2713");
    }
    CObjectPtr const pPlain = bytes("plain");
    EXPECT_EQ(converter.OnTraverse(pPlain).get(), pPlain.get());
}

TEST(PdfaDispatch, ColorSpaceNames)
{
    CRecordingHandler handler;
    CTestConverter converter(&handler);
    converter.m_compliance = ePDFA2b;
    converter.m_pCurrentNode = g_aColorSpace;
    CObjectPtr const pRGB(new CNameObject("DeviceRGB"));
    CObjectPtr const pGray(new CNameObject("DeviceGray"));
    CObjectPtr const pAbbrev(new CNameObject("RGB"));
    // No output intent: the substitute, made once.
    CObjectPtr const pFirst = converter.OnTraverse(pRGB);
    EXPECT_TRUE(pFirst->IsArray());
    EXPECT_EQ(converter.OnTraverse(pAbbrev).get(), pFirst.get());
    EXPECT_EQ(converter.substituteCalls, 1);
    // A CMYK output intent: RGB is substituted, gray is kept.
    int iIntent = 0;
    converter.m_pOutputIntentColorSpace = reinterpret_cast<CColorSpace*>(&iIntent);
    converter.m_iOutputIntentType = 2;
    EXPECT_EQ(converter.OnTraverse(pRGB).get(), pFirst.get());
    EXPECT_EQ(converter.OnTraverse(pGray).get(), pGray.get());
    // An RGB one keeps RGB.
    converter.m_iOutputIntentType = 1;
    EXPECT_EQ(converter.OnTraverse(pRGB).get(), pRGB.get());
    EXPECT_EQ(converter.OnTraverse(pAbbrev).get(), pAbbrev.get());
    converter.m_pOutputIntentColorSpace = nullptr;
    // Without any substitute the name stays.
    converter.bSubstitutes = false;
    CObjectPtr const pCMYK(new CNameObject("CMYK"));
    EXPECT_EQ(converter.OnTraverse(pCMYK).get(), pCMYK.get());
    // Pattern stays; an unknown name is reported and stays.
    CObjectPtr const pPattern(new CNameObject("Pattern"));
    EXPECT_EQ(converter.OnTraverse(pPattern).get(), pPattern.get());
    EXPECT_TRUE(handler.codes.empty());
    CObjectPtr const pOdd(new CNameObject("Foo"));
    EXPECT_EQ(converter.OnTraverse(pOdd).get(), pOdd.get());
    EXPECT_EQ(handler.codes, std::vector<TPDFErrorCode>{0x83410617u});
    converter.m_aDeviceSubstitutes.SetAt(1, nullptr);
}

TEST(PdfaDispatch, TypedObjectsAndKindTables)
{
    auto const dict = [](char const* szType, char const* szSubtype) {
        CObjectPtr const p(new CDictionaryObject());
        if (szType)
            p->AddEntry("Type", CObjectPtr(new CNameObject(szType)));
        if (szSubtype)
            p->AddEntry("Subtype", CObjectPtr(new CNameObject(szSubtype)));
        return p;
    };
    struct SCase {
        char const* szType;
        char const* szSubtype;
        TKind expected;
    } const cases[] = {
        {"Catalog", nullptr, g_aCatalog},
        {"Font", "CIDFontType2", g_aFont},
        {nullptr, "CIDFontType2", nullptr},
        {nullptr, "Type0", g_aFont},
        {"Sig", nullptr, g_aSig},
        {"DocTimeStamp", nullptr, g_aSig},
        {"Mask", nullptr, g_aSMaskDict},
        {"Encoding", nullptr, g_aSimpleEncoding},
        {"XObject", "Image", g_aImageXObject},
        {"XObject", "Form", g_aFormXObject},
        {"Annot", "Widget", g_aAnnot},
        {nullptr, "Widget", g_aAnnot},
        {nullptr, "RichMedia", g_aAnnot},
        {"Odd", "Link", g_aAnnot},
        {"Odd", "Odd", nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (auto const& c : cases)
        EXPECT_EQ(GetTypedObject(dict(c.szType, c.szSubtype)), c.expected)
            << (c.szType ? c.szType : "-") << " " << (c.szSubtype ? c.szSubtype : "-");
    EXPECT_EQ(GetTypedObject(CObjectPtr()), nullptr);

    // First match, "*" matches every key, no match gives no kind.
    EXPECT_EQ(FindChildKind(g_aPage, "MediaBox"), g_aPageBoundary);
    EXPECT_EQ(FindChildKind(g_aPage, "Odd"), nullptr);
    EXPECT_EQ(FindChildKind(g_aNames, "Dests"), g_aNameTreeRoot);
    EXPECT_EQ(FindChildKind(g_aAdditionalAction, "O"), g_aAction);
    EXPECT_EQ(FindChildKind(g_aMeasureRL, "CYX"), g_aNumber);
    EXPECT_EQ(FindChildKind(g_aNumberFormat, "D"), g_aInteger);
    EXPECT_EQ(FindChildKind(g_aCatalog, "PageLabels"), g_aPageLabel);
    EXPECT_EQ(FindChildKind(g_aPageLabel, "S"), nullptr);
    EXPECT_EQ(FindChildKind(nullptr, "Pages"), nullptr);
    // Kinds are told apart by identity, also the ones without rows.
    std::set<TKind> const distinct = {g_aNumber, g_aInteger, g_aColorSpace, g_aICCProfile, g_aTypedObject,
                                      g_aMeasure, g_aPageLabel, g_aOutline, g_aAF, g_aXObject};
    EXPECT_EQ(distinct.size(), 10u);
}

// ---------------------------------------------------------------------------
// Frame and indirect objects on documents

namespace {

// The flags the validation would give rules.pdf's objects.
std::map<std::string, int> const c_rulesFlags = {
    // Drawn and the soft mask of Im1.
    {"Resources/XObject/Sm", 0x1000 | 0x2000},
    {"Resources/XObject/Im1", 0x1000},
    // Three components, wrong N, Alternate not allowed.
    {"Resources/XObject/Ic/ColorSpace", 3 | 0x20 | 0x40},
    {"/OutputIntents/0/DestOutputProfile", 3 | 0x20 | 0x40},
};

} // namespace

TEST(PdfaRules, FrameAndIndirectObjectsOnRules)
{
    SKIP_WITHOUT_PEERS();
    std::string const input = vorlex_test::ReadFile(Fixtures() + "/rules.pdf");
    ASSERT_FALSE(input.empty());
    struct STarget {
        TPDFCompliance compliance;
        char const* szName;
    } const targets[] = {{ePDFA2b, "rules-2b.pdf"}, {ePDFA1b, "rules-1b.pdf"}};
    for (auto const& target : targets) {
        SCOPED_TRACE(target.szName);
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        CRecordingHandler handler;
        CTestConverter converter(&handler);
        std::string const output = converter.Convert(input, target.compliance, c_rulesFlags);
        ASSERT_FALSE(output.empty());
        converter.Close();
        EXPECT_EQ(QpdfCheck(output, target.szName), "");
        std::map<std::string, std::string> f = PeerFacts(output, target.szName);
        bool const b2 = target.compliance == ePDFA2b;

        EXPECT_EQ(f["annots"], "8");
        // Reals in any slot.
        EXPECT_EQ(f["a2.R1"], b2 ? "real:40000.7" : "int:40000");
        EXPECT_EQ(f["a2.R2"], b2 ? "real:-40000.7" : "int:-40000");
        EXPECT_EQ(f["a2.R3"], b2 ? "real:5000000000.5" : "int:2147483647");
        // (Kept as a real; the writer writes a whole real as its digits.)
        EXPECT_EQ(f["a2.R4"], "int:32767");
        // A reference in a number slot: its integer, clamped by target.
        EXPECT_EQ(f["a2.BS.W"], b2 ? "int:50000" : "int:32767");
        // Through a reference to a reference: the integer at its end.
        EXPECT_EQ(f["a3.BS.W"], "int:5");
        // Names and keys: UTF-8 of at most 127 bytes for PDF/A-2 only.
        EXPECT_EQ(f["a2.N1.len"], b2 ? "127" : "128");
        EXPECT_EQ(f["a2.N2.len"], b2 ? "126" : "200");
        EXPECT_EQ(f["a2.N3"], b2 ? "58c3a9" : "58e9");
        EXPECT_EQ(f["a2.Caf"], b2 ? "/Caf#c3#a9" : "/Caf#e9");
        // UTF-8 text strings as PDFDocEncoding or UTF-16BE, read back by qpdf.
        EXPECT_EQ(f["a2.Contents"], "636166e9");
        EXPECT_EQ(f["a2.T"], "feff20ac00202713");
        // qpdf shows PDFDocEncoding beyond ASCII as bytes, UTF-16BE as text.
        EXPECT_EQ(f["json.Contents"], "b:636166e9");
        EXPECT_EQ(f["json.T"], "u:\xe2\x82\xac \xe2\x9c\x93");
        // A long string of any other slot is cut for PDF/A-2 as well.
        EXPECT_EQ(f["a2.NM.len"], b2 ? "32767" : "40000");
        EXPECT_EQ(log.Count("Unable to fix string length overflow"), 0);
        // Form field values are cut for PDF/A-2 only.
        EXPECT_EQ(f["w1.V.len"], b2 ? "32767" : "40000");
        // One counterpart per object: shared appearance, self reference, back
        // references; values that are references are followed, rings have none.
        EXPECT_EQ(f["ap.shared"], "True");
        EXPECT_EQ(f["a2.Me.self"], "True");
        EXPECT_EQ(f["popup.parent"], "True");
        EXPECT_EQ(f["a1.popup"], "True");
        EXPECT_EQ(f["a2.Chain5"], "indirect-int:5");
        EXPECT_EQ(f["a2.Ring"], "null");
        // Orphan page, action slots that hold no action, actions keeping F.
        EXPECT_EQ(f["a3.P"], "False");
        EXPECT_EQ(f["a4.A"], "False");
        EXPECT_EQ(f["a4.AA.E"], "False");
        EXPECT_EQ(f["a5.A.F"], "True");
        // Fields and widgets.
        EXPECT_EQ(f["fields"], "3");
        EXPECT_EQ(f["f2.kid"], "True");
        EXPECT_EQ(f["w2.parent.T"], "f2");
        // The merged field and widget met first in the field list got the annotation
        // rules; the field list itself the form rules.
        EXPECT_TRUE(converter.annotTitles.count("f3"));
        EXPECT_EQ(f["f3.Subtype"], "/Widget");
        EXPECT_TRUE(converter.formKeys.count("Fields"));
        // The catalog conversion drops Perms (the converted file's signatures no longer
        // hold), so neither the permissions nor the DocMDP reference of the fixture's
        // catalog reach the form rules.
        EXPECT_EQ(converter.formKinds.count(g_aDocMDPSigRef), 0u);
        EXPECT_EQ(converter.formKinds.count(g_aPerms), 0u);
        // Streams: external data gone with one event; PostScript XObject emptied; ICC
        // repaired; the soft mask that is also drawn has two objects (for PDF/A-1 it is a
        // stencil mask).
        EXPECT_EQ(f["ext.keys"], "");
        EXPECT_EQ(f["ps.Subtype"], "/Form");
        EXPECT_EQ(f["ps.BBox"], "0,0,0,0");
        EXPECT_EQ(f["ps.Resources"], b2 ? "True" : "False");
        EXPECT_EQ(f["ps.data"], "20");
        EXPECT_EQ(f["sm.two"], b2 ? "True" : "");
        EXPECT_EQ(f["im1.stencil"], b2 ? "False" : "True");
        EXPECT_EQ(f["ic.cs"], "/ICCBased");
        EXPECT_EQ(f["ic.N"], "int:3");
        EXPECT_EQ(f["ic.Alternate"], "False");
        EXPECT_EQ(f["oi.N"], "int:3");
        EXPECT_EQ(f["oi.Alternate"], "False");
        // Colour-space arrays: each element under the kind of its place; the family
        // names are no colour-space names of their own.
        EXPECT_EQ(f["ib.cs"], "/ICCBased,stream");
        // (The base is a colour space: the RGB output intent copied from the input covers
        // it, so the device name stays; without one it is the substitute, as the colour
        // tests show.)
        EXPECT_EQ(f["ix.cs"], "/Indexed,/DeviceRGB,1,string6");
        for (TPDFErrorCode code : handler.codes)
            EXPECT_NE(code, 0x83410617u);
        // Soft masks: luminosity without group colour space goes; PDF/A-1 graphics
        // states lose every soft mask.
        EXPECT_EQ(f["gs1.SMask"], "False");
        EXPECT_EQ(f["gs2.SMask"], b2 ? "True" : "False");
        // Measures: rectilinear by default (D is an integer slot); GEO has no formats, but
        // no integer of the output goes beyond 32 bits.
        EXPECT_EQ(f["vp0.D"], "int:2147483647");
        EXPECT_EQ(f["vp1.D"], "int:2147483647");
        // Our validator on the output: no finding of the limits these rules keep.
        pdfaconv::CWholeSetup check(output);
        check.Run(target.compliance);
        std::map<TPDFErrorCode, int> limits;
        for (TPDFErrorCode code : {0x00418311u, 0x00418312u, 0x00418314u, 0x00418316u, 0x00418317u, 0x0041831Fu,
                                   0x00418320u, 0x0041860Eu, 0x03418616u})
            if (int const n = check.m_validator.Count(code))
                limits[code] = n;
        // What stays: for PDF/A-1 the two long names (names are repaired for PDF/A-2 and
        // -3 only); nothing for PDF/A-2, whose long strings are all cut.
        std::map<TPDFErrorCode, int> const expected =
            b2 ? std::map<TPDFErrorCode, int>{} : std::map<TPDFErrorCode, int>{{0x00418311u, 2}};
        EXPECT_EQ(limits, expected) << check.m_validator.Dump();
        // Nothing else: the limits are judged just above, and this page copy writes no
        // document metadata.
        std::vector<std::string> keptOut = {pdfaconv::c_noDocumentMetadata};
        for (auto const& [code, n] : expected)
            keptOut.push_back(pdfaconv::CWholeValidator::Hex(code));
        EXPECT_EQ(check.m_validator.FindingsBut(keptOut), std::vector<std::string>{}) << check.m_validator.Dump();
        int nExternal = 0;
        for (auto const& m : converter.messages)
            nExternal += m == "Removed reference to external stream data." ? 1 : 0;
        EXPECT_EQ(nExternal, 1);
        for (auto const& [key, value] : f)
            EXPECT_NE(key[0], '!') << key;
    }
}

TEST(PdfaRules, MillionReferenceChainIsCut)
{
    SKIP_WITHOUT_PEERS();
    std::string const input = vorlex_test::ReadFile(Fixtures() + "/chain.pdf");
    ASSERT_FALSE(input.empty());
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    RUV::CAPIErrorHandler handler;
    CTestConverter converter(&handler);
    std::string const output = converter.Convert(input, ePDFA2b);
    ASSERT_FALSE(output.empty());
    converter.Close();
    EXPECT_EQ(QpdfCheck(output, "chain-2b.pdf"), "");
    EXPECT_EQ(log.Count("Objects nested deeper than 1000 levels are left out of the output."), 1);
    // The traverser's own bound is never reached.
    EXPECT_EQ(log.Count("are not visited"), 0);
    int nCorrupt = 0;
    for (auto const& m : converter.messages)
        nCorrupt += m.rfind("Repaired corrupt document.", 0) == 0 ? 1 : 0;
    EXPECT_EQ(nCorrupt, 1);
    EXPECT_EQ(converter.messages.size(), 1u);
}

// The whole run: the validation's own flags steer the whole-object rules.
TEST(PdfaRules, FullRunOnRules)
{
    SKIP_WITHOUT_PEERS();
    std::string const input = vorlex_test::ReadFile(Fixtures() + "/rules.pdf");
    ASSERT_FALSE(input.empty());
    RUV::CAPIErrorHandler handler;
    CTestConverter converter(&handler);
    converter.SetCompliance(ePDFA2b);
    RUV::CObjectPtr<TByteStream> const pIn(new RUV::CMemoryStream(input.data(), input.size()));
    std::unique_ptr<CValidator> const pValidator(converter.DoOpen(pIn.get(), CTextString()));
    ASSERT_NE(pValidator, nullptr);
    converter.DoValidate(pValidator.get());
    RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
    int const nResult = converter.DoConvert(pValidator.get(), CByteStreamPtr(pOut.get()));
    EXPECT_NE(nResult, CConverter::eResultAborted);
    pOut->Seek(0);
    std::vector<unsigned char> const bytes = vorlex_test::ReadAllBytes(pOut.get());
    std::string const output(bytes.begin(), bytes.end());
    converter.Close();
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(QpdfCheck(output, "rules-run-2b.pdf"), "");
    std::map<std::string, std::string> f = PeerFacts(output, "rules-run-2b.pdf");
    EXPECT_EQ(f["sm.two"], "True");
    EXPECT_EQ(f["ic.cs"], "/ICCBased");
    EXPECT_EQ(f["ic.N"], "int:3");
    EXPECT_EQ(f["ic.Alternate"], "False");
    EXPECT_EQ(f["oi.N"], "int:3");
    EXPECT_EQ(f["oi.Alternate"], "False");
    EXPECT_EQ(f["ps.data"], "20");
    EXPECT_EQ(f["fields"], "3");
    for (auto const& [key, value] : f)
        EXPECT_NE(key[0], '!') << key;
    // Nothing these rules change is visible: the page content renders as the input's.
    // Annotations are left out: the validation prepared for conversion makes the missing
    // appearances of the text note and the fields, which the output then shows.
    if (vorlex_test::HaveTool("pdftoppm")) {
        std::string const in = vorlex_test::ScratchPath("rules-in.pdf");
        std::string const out = vorlex_test::ScratchPath("rules-run-2b.pdf");
        vorlex_test::WriteFile(in, input);
        std::string const render = "pdftoppm -r 72 -f 1 -l 1 -hide-annotations ";
        RunCommand(render + ShellQuote(in) + " " + ShellQuote(in) + " 2>/dev/null");
        RunCommand(render + ShellQuote(out) + " " + ShellQuote(out) + " 2>/dev/null");
        std::string const a = vorlex_test::ReadFile(in + "-1.ppm");
        std::string const b = vorlex_test::ReadFile(out + "-1.ppm");
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(a == b) << "renders differ";
    }
}

TEST(PdfaRules, IccProfilesReplacedOrDropped)
{
    SKIP_WITHOUT_PEERS();
    std::string const input = vorlex_test::ReadFile(Fixtures() + "/rules.pdf");
    ASSERT_FALSE(input.empty());
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    RUV::CAPIErrorHandler handler;
    CTestConverter converter(&handler);
    converter.bReplaceProfiles = true;
    // Too new for the target (three components): replaced; unusable with five
    // components: dropped.
    std::string const output = converter.Convert(input, ePDFA1b,
                                                 {{"Resources/XObject/Ic/ColorSpace", 3 | 0x10},
                                                  {"/OutputIntents/0/DestOutputProfile", 5 | 0x08}});
    ASSERT_FALSE(output.empty());
    converter.Close();
    EXPECT_EQ(QpdfCheck(output, "rules-icc-1b.pdf"), "");
    std::map<std::string, std::string> f = PeerFacts(output, "rules-icc-1b.pdf");
    EXPECT_EQ(f["ic.cs"], "/ICCBased");
    EXPECT_EQ(f["ic.Replaced"], "True");
    EXPECT_EQ(f["ic.N"], "int:3");
    EXPECT_EQ(f["oi.N"], "absent");
    EXPECT_EQ(log.Count("ICC Color Space object is missing or has invalid /N key 5"), 1);
}

// The frame's order of rules on one dictionary, the owner taken from the member, the
// kind restored, early results and post-step replacements.
namespace {

class CHookConverter : public CTestConverter {
public:
    explicit CHookConverter(RUV::CAPIErrorHandler* pHandler) : CTestConverter(pHandler) {}
    std::vector<std::string> calls;
    CObjectPtr pOwnerSeen;
    CObjectPtr pPostResult;

    bool FilterXObjectEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const&) override
    {
        calls.push_back(std::string("filter:") + szKey);
        pOwnerSeen = copy.pOwner;
        return std::string(szKey) != "Drop";
    }
    bool OnStructParentEntry(SDictionaryCopy&, char const* szKey, CObjectPtr const&) override
    {
        calls.push_back(std::string("structparent:") + szKey);
        return true;
    }
    bool OnAFEntry(SDictionaryCopy&, CObjectPtr const&, CObjectPtr& pReplacement, bool& bReplaced) override
    {
        calls.push_back("af");
        pReplacement = CObjectPtr(new CNameObject("AFCopy"));
        bReplaced = true;
        return true;
    }
    TEntryRule OnImageEntry(SDictionaryCopy&, char const* szKey, CObjectPtr const&, CObjectPtr& pReplacement) override
    {
        calls.push_back(std::string("entry:") + szKey);
        if (std::string(szKey) == "Swap") {
            pReplacement = CObjectPtr(new CNameObject("Swapped"));
            return eEntryReplaced;
        }
        return std::string(szKey) == "Gone" ? eEntryDrop : eEntryDefault;
    }
    CObjectPtr OnPostXObject(SDictionaryCopy& copy, CObjectPtr const& pResult) override
    {
        calls.push_back("post");
        EXPECT_EQ(copy.pOutput.get(), pResult.get());
        return pPostResult ? pPostResult : pResult;
    }
    CObjectPtr OnEarlyFilespecRule(SDictionaryCopy&, bool& bDone) override
    {
        bDone = true;
        return CObjectPtr(new CNameObject("Early"));
    }
};

CObjectPtr Dict(std::initializer_list<std::pair<char const*, CObjectPtr>> entries)
{
    CObjectPtr const p(new CDictionaryObject());
    for (auto const& [szKey, pValue] : entries)
        p->AddEntry(szKey, pValue);
    return p;
}

CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

} // namespace

TEST(PdfaRules, FrameOrderOwnerAndResults)
{
    RUV::CAPIErrorHandler handler;
    CHookConverter converter(&handler);
    converter.m_compliance = ePDFA2b;
    CObjectPtr const pImage = Dict({{"Subtype", Name("Image")},
                                    {"StructParent", Int(3)},
                                    {"AF", CObjectPtr(new CArrayObject())},
                                    {"Drop", Int(1)},
                                    {"Gone", Int(2)},
                                    {"Swap", Int(3)},
                                    {"F", CObjectPtr(new CStringObject(CString("x.dat")))},
                                    {"Metadata", CObjectPtr()}});
    CObjectPtr const pOwner = Dict({});
    converter.m_pCurrentObject = pOwner;
    converter.m_pCurrentNode = g_aImageXObject;
    CObjectPtr const pCopy = converter.OnTraverse(pImage);
    EXPECT_EQ(converter.m_pCurrentNode, g_aImageXObject);
    EXPECT_EQ(converter.m_pCurrentObject.get(), nullptr);
    EXPECT_EQ(converter.pOwnerSeen.get(), pOwner.get());
    std::vector<std::string> const expected = {
        "filter:Subtype",      "entry:Subtype", "filter:StructParent", "structparent:StructParent",
        "entry:StructParent", "filter:AF",     "af",                  "filter:Drop",
        "filter:Gone",        "entry:Gone",    "filter:Swap",         "entry:Swap",
        "filter:F",           "entry:F",       "post"};
    EXPECT_EQ(converter.calls, expected);
    ASSERT_TRUE(pCopy->IsDictionary());
    EXPECT_STREQ(pCopy->GetEntry("AF")->GetName(), "AFCopy");
    EXPECT_STREQ(pCopy->GetEntry("Swap")->GetName(), "Swapped");
    EXPECT_FALSE(RUV::IsObjectAddress(pCopy->GetEntry("Drop").get()));
    EXPECT_FALSE(RUV::IsObjectAddress(pCopy->GetEntry("Gone").get()));
    // The owner is no stream: F stays, and no event.
    EXPECT_EQ(pCopy->GetEntry("F")->GetLength(), 5);
    EXPECT_TRUE(converter.messages.empty());

    // A post-step may replace the result; an early rule may end the copy.
    converter.pPostResult = Name("Posted");
    EXPECT_STREQ(converter.OnTraverse(pImage)->GetName(), "Posted");
    converter.m_pCurrentNode = g_aFilespec;
    EXPECT_STREQ(converter.OnTraverse(Dict({{"F", Int(1)}}))->GetName(), "Early");
    EXPECT_EQ(converter.m_pCurrentNode, g_aFilespec);

    // Child kinds: "*" rows, the narrowing of name and number trees, measures, and a
    // colour space named through nothing but a name.
    converter.m_pCurrentNode = g_aNameTreeRoot;
    CObjectPtr const pTree = converter.OnTraverse(
        Dict({{"Names", CObjectPtr(new CArrayObject())}, {"Kids", CObjectPtr(new CArrayObject())}}));
    EXPECT_TRUE(pTree->GetEntry("Names")->IsArray());
    // (Each measure has the entries its kind requires: one without them goes.)
    converter.m_pCurrentNode = g_aMeasure;
    auto rectilinear = [] {
        CObjectPtr const pFormats(new CArrayObject());
        pFormats->Add(Dict({{"U", CObjectPtr(new CStringObject(CString("in")))}, {"C", Int(1)}}));
        return Dict({{"R", CObjectPtr(new CStringObject(CString("1 in = 1 in")))},
                     {"X", pFormats},
                     {"D", pFormats},
                     {"A", pFormats},
                     {"CYX", Int(50000)}});
    };
    CObjectPtr const pPoints(new CArrayObject());
    for (int n : {0, 0, 0, 1, 1, 1, 1, 0})
        pPoints->Add(Int(n));
    CObjectPtr const pMeasure = converter.OnTraverse(rectilinear());
    EXPECT_EQ(pMeasure->GetEntry("CYX")->Tell(), 50000);
    converter.m_compliance = ePDFA1b;
    EXPECT_EQ(converter.OnTraverse(rectilinear())->GetEntry("CYX")->Tell(), 32767);
    EXPECT_EQ(converter
                  .OnTraverse(Dict({{"Subtype", Name("GEO")},
                                    {"GCS", Dict({})},
                                    {"GPTS", pPoints},
                                    {"CYX", Int(50000)}}))
                  ->GetEntry("CYX")
                  ->Tell(),
              50000);
}

TEST(PdfaDispatch, DefaultColorSpacesOfContent)
{
    RUV::CAPIErrorHandler handler;
    CTestConverter converter(&handler);
    converter.m_compliance = ePDFA2b;
    CObjectPtr const pCalRGB(new CArrayObject());
    pCalRGB->Add(Name("CalRGB"));
    pCalRGB->Add(Dict({{"WhitePoint", CObjectPtr(new CArrayObject())}}));
    // A default that names its own device space.
    CObjectPtr const pIndexed(new CArrayObject());
    pIndexed->Add(Name("Indexed"));
    pIndexed->Add(Name("DeviceGray"));
    CObjectPtr const pInput = Dict({{"ColorSpace", Dict({{"DefaultRGB", pCalRGB}, {"DefaultGray", pIndexed}})}});
    CObjectPtr const pOutput = Dict({});
    CParserContext parser(nullptr, pInput);
    CGeneratorContext generator(pOutput);
    converter.m_pCurrentResources = &parser;
    converter.m_pCurrentResourceOwner = &generator;
    converter.m_pCurrentNode = g_aColorSpace;
    CObjectPtr const pRGB = Name("DeviceRGB");
    EXPECT_EQ(converter.OnTraverse(pRGB).get(), pRGB.get());
    CObjectPtr const pDefault = pOutput->GetEntry("ColorSpace")->GetEntry("DefaultRGB");
    ASSERT_TRUE(pDefault->IsArray());
    EXPECT_NE(pDefault.get(), pCalRGB.get());
    // Added once.
    EXPECT_EQ(converter.OnTraverse(pRGB).get(), pRGB.get());
    EXPECT_EQ(pOutput->GetEntry("ColorSpace")->GetEntry("DefaultRGB").get(), pDefault.get());
    CObjectPtr const pGray = Name("DeviceGray");
    EXPECT_EQ(converter.OnTraverse(pGray).get(), pGray.get());
    EXPECT_TRUE(pOutput->GetEntry("ColorSpace")->GetEntry("DefaultGray")->IsArray());
    EXPECT_EQ(converter.substituteCalls, 0);
    // No default for CMYK: the substitute.
    EXPECT_TRUE(converter.OnTraverse(Name("DeviceCMYK"))->IsArray());
    EXPECT_EQ(converter.substituteCalls, 1);
    converter.m_pCurrentResources = nullptr;
    converter.m_pCurrentResourceOwner = nullptr;
}
