// What the PDF/A fuzz targets share: the header and trailer of the validator targets'
// small sound documents, the bytes as an input stream, and the check that the verdict
// agrees with what the validator recorded; for the converter targets a converter without
// history text, the run into memory (through DoConvert or SaveAs), the output opened
// again, and the guard that nothing escapes.
#pragma once

#include <rudadu/content/pdfcontent.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include "pdffuzz_file.h"
#include "pdffuzz_input.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pdfafuzz {

// A PDF/A file: the binary comment after the version line, and a file identifier.
inline std::string MakeShell(std::vector<std::string> const& objects, char const* szHeader,
                             std::string const& trailerExtra = "")
{
    return pdffuzz::MakeFile(
        objects, std::string(szHeader) + "%\xE2\xE3\xCF\xD3\n",
        trailerExtra + " /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
}

inline PDF::CByteStreamPtr InputOf(std::string const& bytes)
{
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(bytes.data()),
                                                      static_cast<unsigned long>(bytes.size())));
}

// An error outside group 0x0342 makes the document non-conforming; true when the
// validator's closing verdict was recorded.
inline bool CheckRecords(PDF::CValidator& validator)
{
    bool bVerdict = false;
    bool bError = false;
    for (int i = 0; i < validator.GetObserver().GetCount(); ++i) {
        TPDFErrorCode const code = validator.GetObserver().GetError(i)->m_code;
        bVerdict |= code == 0x83410612u;
        bError |= (code & 0x80000000u) != 0 && ((code >> 16) & 0x7FFFu) != 0x0342u;
    }
    pdffuzz::Check(!bError || !validator.IsConforming());
    return bVerdict;
}

// Runs the calls; no error may escape them.
template <class FRun>
inline void NothingEscapes(FRun&& run)
{
    try {
        run();
    } catch (RUV::CError* pError) {
        pdffuzz::Forget(pError);
        pdffuzz::Check(false);
    }
}

// Validates the bytes with a validator over a document whose reports go to memory, as a
// caller's log would; setUp readies the validator before the input is opened. A run
// that opens ends idle with the verdict agreeing with the records, and look (given the
// validator and whether the validation completed) checks what the target adds. No error
// escapes, and the validator closes. Whether the input opened.
template <class FSetUp, class FLook>
inline bool ValidateChecked(std::string const& bytes, TPDFCompliance compliance, FSetUp&& setUp, FLook&& look)
{
    PDF::CByteStreamPtr const pLog(new RUV::CMemoryStream());
    RUV::CStreamErrorHandler handler(pLog.get(), RUV::CTextStream::eEncodingUTF8);
    handler.SetReportingLevel(RUV::CErrorHandler::eReportAll);
    PDF::CDocument document(&handler);
    PDF::CValidator validator(&document);
    setUp(validator);
    PDF::CByteStreamPtr const pInput = InputOf(bytes);
    bool bOpened = false;
    NothingEscapes([&] {
        bOpened = validator.Open(pInput.get(), PDF::CTextString(""), compliance);
        if (!bOpened)
            return;
        bool const bCompleted = validator.Validate();
        pdffuzz::Check(!validator.IsValidating());
        bool const bVerdict = CheckRecords(validator);
        pdffuzz::Check(!bCompleted || validator.IsConforming() || bVerdict);
        look(validator, bCompleted);
    });
    pdffuzz::Check(validator.Close());
    document.Close();
    return bOpened;
}

// ---- The converter targets

// The input bytes as a stream; no bytes give an empty one.
inline PDF::CByteStreamPtr InputOf(uint8_t const* data, size_t size)
{
    return PDF::CByteStreamPtr(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                    : new RUV::CMemoryStream());
}

// A stream object of the data, its /Length first and then the entries.
inline std::string DataStream(std::string const& data, std::string const& extra = "")
{
    return "<< /Length " + std::to_string(data.size()) + " " + extra + " >>\nstream\n" + data + "\nendstream";
}

// A converter that writes no history text and drops its events, or prints them as the
// file converter does.
class CBareConverter : public PDF::CConverter {
public:
    explicit CBareConverter(RUV::CAPIErrorHandler* pHandler, bool bPrintEvents = false)
        : CConverter(pHandler), m_bPrintEvents(bPrintEvents)
    {
    }
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>&) override {}
    using CConverter::OnConversionEvent;
    void OnConversionEvent(PDF::CConversionEvents::CEvent const& event) override
    {
        if (m_bPrintEvents)
            PrintConversionEvent(event);
    }

private:
    bool m_bPrintEvents;
};

// Opens the input through the converter's validator, validates it, converts it into
// memory and closes the converter; the run ends with one of its result codes. What was
// written, or null.
inline PDF::CByteStreamPtr ConvertToMemory(PDF::CConverter& converter, PDF::CByteStreamPtr const& pInput)
{
    std::unique_ptr<PDF::CValidator> pValidator(converter.DoOpen(pInput.get(), PDF::CTextString()));
    if (!pValidator) {
        pdffuzz::Check(converter.Close());
        return PDF::CByteStreamPtr();
    }
    converter.DoValidate(pValidator.get());
    PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    int const nResult = converter.DoConvert(pValidator.get(), pOutput);
    pdffuzz::Check(nResult == PDF::CConverter::eResultOk || nResult == PDF::CConverter::eResultCannotCreate ||
                   nResult == PDF::CConverter::eResultAborted);
    pValidator.reset();
    pdffuzz::Check(converter.Close());
    return nResult == PDF::CConverter::eResultOk ? pOutput : PDF::CByteStreamPtr();
}

// The whole document written to the stream by the converter's SaveAs.
inline bool SaveAs(PDF::CConverter& converter, PDF::CByteStreamPtr const& pOutput)
{
    return converter.SaveAs(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, PDF::CString(), PDF::CString());
}

// Opens the input, has save write it into memory (SaveAs, with what a target sets or
// checks around it) and closes the converter. What was written, or null; null too when
// the input does not open.
template <class FSave>
inline PDF::CByteStreamPtr SaveToMemory(PDF::CConverter& converter, std::string const& input, FSave&& save)
{
    PDF::CByteStreamPtr const pInput = InputOf(input);
    if (!converter.Open(pInput.get(), PDF::CTextString()))
        return PDF::CByteStreamPtr();
    PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    bool const bSaved = save(pOutput);
    converter.Close();
    return bSaved ? pOutput : PDF::CByteStreamPtr();
}

inline PDF::CByteStreamPtr SaveToMemory(PDF::CConverter& converter, std::string const& input)
{
    return SaveToMemory(converter, input, [&](PDF::CByteStreamPtr const& pOutput) { return SaveAs(converter, pOutput); });
}

// Opens what was written again as a document; look reads it before it is closed.
template <class FLook>
inline void Reopen(PDF::CByteStreamPtr const& pOutput, FLook&& look)
{
    pOutput->Reset();
    RUV::CAPIErrorHandler handler;
    PDF::CDocument output(&handler);
    pdffuzz::Check(output.Open(pOutput.get(), PDF::CTextString(), false));
    look(output);
    output.Close();
}

// What was written opens again as a document with pages.
inline void ReopenWithPages(PDF::CByteStreamPtr const& pOutput)
{
    Reopen(pOutput, [](PDF::CDocument& output) { pdffuzz::Check(output.GetPageCount() > 0); });
}

// The output has one page, and its content parses.
inline void CheckPageContentParses(PDF::CDocument& output)
{
    pdffuzz::Check(output.GetPageCount() == 1);
    PDF::CPage page = output.GetPage(1);
    PDF::CByteStreamPtr const pContent = page.GetContent();
    if (pContent.IsValid()) {
        PDF::CRect box;
        page.GetMediaBox(box);
        PDF::CContentParser parser(&output, pContent.get(), box, 0);
        PDF::CParserContext context(&output, page.GetResources());
        pdffuzz::Check(parser.ParseContent(&context, false));
    }
}

} // namespace pdfafuzz
