// What the converter's tests share: a handler that records the errors it keeps and the
// lines it prints, a converter that writes the history text and records its events,
// the fixtures of pdfa_converter_fixtures.py, a whole conversion into a file, and the
// peer helpers of pdfa_peer_testutil.h.
#pragma once

#include "pdfaconv/pdfa_peer_testutil.h"

#include <rudadu/pdfacopy/pdfdoccopier.h>
#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/document/pdfdoc.h>

#include <rudadu/syntax/pdfcompliance.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>
#include <duzuru/system/ruvfilestream.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace pdfaconv {

using namespace PDF;

// Keeps every error it passes (code and message) and every printed line as UTF-8.
class CCaptureHandler : public RUV::CAPIErrorHandler {
public:
    struct SError {
        TPDFErrorCode code;
        std::string message;
    };
    std::vector<SError> m_errors;
    std::string m_printed;

    bool Has(TPDFErrorCode code) const
    {
        for (auto const& e : m_errors)
            if (e.code == code)
                return true;
        return false;
    }
    std::string Message(TPDFErrorCode code) const
    {
        for (auto const& e : m_errors)
            if (e.code == code)
                return e.message;
        return "<none>";
    }
    // Sets a threshold that no reporting level stands for.
    void SetRawThreshold(std::uint32_t n) noexcept { m_nThreshold = n; }

protected:
    void DoReportError(RUV::CContextError* pError, bool& bKeep) override
    {
        unsigned short sz[1024] = {};
        pError->FormatMessage(sz, 1024);
        m_errors.push_back({pError->GetCode(), vorlex_test::Utf8(sz)});
        RUV::CAPIErrorHandler::DoReportError(pError, bKeep);
    }
    void OnReport(TPDFErrorCode code, va_list args) override
    {
        std::string line;
        if (Format(code, args, line))
            m_printed += line;
    }
    // The printed text of the report as UTF-8; false when the code has no text.
    static bool Format(TPDFErrorCode code, va_list args, std::string& line)
    {
        unsigned short const* const szTemplate = RUV::CError::GetTemplate(code);
        if (!szTemplate)
            return false;
        RUV::CBasicString<unsigned short> text;
        va_list copy;
        va_copy(copy, args);
        text.FormatV(szTemplate, copy);
        va_end(copy);
        line = vorlex_test::Utf8(text.data());
        return true;
    }
};

// A converter whose history text names the target, as the file converter writes it,
// and which prints its events; the events it was handed are kept in order.
class CTestConverter : public CConverter {
public:
    explicit CTestConverter(RUV::CAPIErrorHandler* pHandler) : CConverter(pHandler) {}

    using CConverter::OnConversionEvent;
    void OnConversionEvent(CConversionEvents::CEvent const& event) override
    {
        m_handed.push_back(vorlex_test::Utf8(event.GetMessage()));
        m_pages.push_back(event.GetPage());
        m_files.push_back(event.GetDataPart() ? vorlex_test::Utf8(event.GetDataPart()) : "(none)");
        if (m_bPrint)
            PrintConversionEvent(event);
    }
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text) override
    {
        static unsigned short const szConverted[] = {'C', 'o', 'n', 'v', 'e', 'r', 't', 'e', 'd', ' ', 't', 'o', ' ', 0};
        text = szConverted;
        m_compliance.GetDisplayName(text, true);
    }

    std::vector<std::string> m_handed;
    std::vector<int> m_pages;
    std::vector<std::string> m_files;
    bool m_bPrint = true;
};

inline CByteStreamPtr MemoryOf(std::string const& bytes)
{
    return CByteStreamPtr(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(bytes.data()),
                                                 static_cast<unsigned long>(bytes.size())));
}

// The whole validator, every hook its own as a real analysis runs it (the walk tests'
// validator stubs the associated files, collection, embedded files, optional content,
// structure tree, form and outlines checks), with the lookups a test judges an output by.
class CWholeValidator : public CValidator {
public:
    using CValidator::CValidator;

    static std::string Hex(TPDFErrorCode code)
    {
        char sz[16];
        std::snprintf(sz, sizeof sz, "0x%08X", static_cast<unsigned>(code));
        return sz;
    }
    std::vector<CErrorRecorder::CError const*> Records() const
    {
        std::vector<CErrorRecorder::CError const*> out;
        for (int i = 0; i < GetObserver().GetCount(); ++i)
            out.push_back(GetObserver().GetError(i));
        return out;
    }
    // The records of the codes, as "0x........ message", sorted.
    std::vector<std::string> Findings(std::vector<TPDFErrorCode> const& codes) const
    {
        std::vector<std::string> out;
        for (auto const* p : Records())
            for (TPDFErrorCode code : codes)
                if (p->m_code == code)
                    out.push_back(Hex(p->m_code) + " " + vorlex_test::A(p->m_szMessage));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Findings of the code, records of equal findings counted by their repeats.
    int Count(TPDFErrorCode code) const
    {
        int n = 0;
        for (auto const* p : Records())
            n += p->m_code == code ? (p->m_nCount > 0 ? p->m_nCount : 1) : 0;
        return n;
    }
    // Every finding but those a test's set-up explains, as "0x........ message" lines:
    // a kept-out entry is a whole such line or a code alone ("0x........") for all of its
    // findings. The summary that the document does not conform goes with the findings it
    // sums up. Empty when the output conforms but for what was kept out.
    std::vector<std::string> FindingsBut(std::vector<std::string> const& keptOut) const
    {
        std::vector<std::string> out;
        for (auto const* p : Records()) {
            std::string const code = Hex(p->m_code);
            std::string const line = code + " " + vorlex_test::A(p->m_szMessage);
            if (code == c_szSummary || std::find(keptOut.begin(), keptOut.end(), code) != keptOut.end() ||
                std::find(keptOut.begin(), keptOut.end(), line) != keptOut.end())
                continue;
            out.push_back(line);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    static constexpr char const c_szSummary[] = "0x83410612";

    std::string Dump() const
    {
        std::string out;
        for (auto const* p : Records()) {
            char line[64];
            std::snprintf(line, sizeof line, "0x%08X cat 0x%X obj %d page %d ", p->m_code, p->m_nCategory,
                          p->m_nObjNo, p->m_nPage);
            out += line + vorlex_test::A(p->m_szMessage) + "\n";
        }
        return out;
    }
};

// A converter output's bytes, their document and the whole validator over them.
struct CWholeSetup {
    explicit CWholeSetup(std::string const& bytes) : m_bytes(bytes), m_pStream(MemoryOf(m_bytes)), m_document(&m_handler)
    {
    }
    bool Run(TPDFCompliance compliance)
    {
        m_bOpened = m_validator.Open(m_pStream.get(), CTextString(""), compliance);
        return m_validator.Validate();
    }

    std::string m_bytes;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    CDocument m_document;
    CWholeValidator m_validator{&m_document};
    bool m_bOpened = false;
};

// What a converter set-up that skips a step of a real run leaves out of its output,
// for FindingsBut. A copy that writes no document metadata (the whole-document copy of
// pdfconvcontent_testutil.h, or a test converter of its own that copies the pages alone):
inline std::string const c_noDocumentMetadata = "0x00418604 The key Metadata is required but missing.";
// A copy that writes no output intent: device colour then has none to refer to.
inline std::string const c_noOutputIntent = "0x03418614";
// A copy that runs no font preparation (nothing embedded or substituted, no program
// repaired), as the whole-document copy: fonts stay as the input has them.
inline std::vector<std::string> const c_noFontPreparation = {"0x00418704", "0x03418527"};

// The fixtures, written once per test program into a scratch folder; empty when the
// Python modules are missing.
inline std::string const& Fixtures()
{
    static std::string const dir = pdfapeer::RunFixtureScript("pdfa_converter_fixtures.py", "pdfa-converter");
    return dir;
}

using pdfapeer::Pike;
using pdfapeer::QpdfCheck;
using pdfapeer::RunFixtureScript;
using pdfapeer::ScratchFile;

// Opens the input file through the converter's validator, validates it, runs
// beforeConvert (what a test settles for the run) and converts it into the output file;
// the output's path, empty when the run failed. The converter is left open.
template <class FBefore>
inline std::string ConvertToFile(CConverter& converter, std::string const& input, std::string const& out,
                                 FBefore&& beforeConvert)
{
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(input.c_str(), RUV::CFileStream::eRead));
    std::unique_ptr<CValidator> const pValidator(converter.DoOpen(pIn.get(), CTextString()));
    if (!pValidator)
        return std::string();
    converter.DoValidate(pValidator.get());
    beforeConvert();
    int nResult = 0;
    {
        RUV::CObjectPtr<RUV::CFileStream> const pOut(new RUV::CFileStream(out.c_str(), RUV::CFileStream::eWrite));
        nResult = converter.DoConvert(pValidator.get(), CByteStreamPtr(pOut.get()));
    }
    return nResult == CConverter::eResultOk ? out : std::string();
}

inline std::string ConvertToFile(CConverter& converter, std::string const& input, std::string const& out)
{
    return ConvertToFile(converter, input, out, [] {});
}

// Converts the file to the target into out with a converter of its own that prints
// nothing; the output's path, empty when the run failed. The messages of the errors the
// handler kept go to log, one a line, and with bEvents then the events handed
// ("event: " lines).
inline std::string ConvertLogged(std::string const& input, TPDFCompliance target, std::string const& out,
                                 std::string& log, bool bEvents = false)
{
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    converter.m_bPrint = false;
    converter.SetCompliance(target);
    std::string const path = ConvertToFile(converter, input, out);
    for (auto const& e : handler.m_errors)
        log += e.message + "\n";
    if (bEvents) {
        for (auto const& e : converter.m_handed)
            log += "event: " + e + "\n";
    }
    converter.Close();
    return path;
}

} // namespace pdfaconv
