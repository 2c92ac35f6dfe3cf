// What the font fuzz targets share: a small PDF made around the fuzzer's bytes (objects
// numbered from 1, the catalog first, a cross-reference table with computed offsets),
// and a validator whose catalog hook validates the fonts the catalog lists as TestFonts.
#pragma once

#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include "pdfa_fuzzshell.h"
#include "pdffuzz_input.h"

#include <string>
#include <vector>

namespace pdfafuzz {

inline std::string MakePdf(std::vector<std::string> const& objects)
{
    return MakeShell(objects, "%PDF-1.7\n");
}

inline std::string Stream(std::string const& dict, std::string const& data)
{
    return pdffuzz::Stream(dict, data);
}

// Validates every font of the catalog's TestFonts in the catalog hook, then the rest of
// the walk as the validator does it.
class CFontValidator : public PDF::CValidator {
public:
    using CValidator::CValidator;
    bool OnCatalog(PDF::CObjectPtr const& pCatalog) override
    {
        PDF::CObjectPtr const pFonts = pCatalog->GetEntry("TestFonts");
        for (int i = 0; i < pFonts->GetSize(); ++i)
            OnFont(pFonts->GetAt(i));
        OnFontResources(pCatalog->GetEntry("TestResources"));
        return CValidator::OnCatalog(pCatalog);
    }
};

inline void Validate(std::string const& file, TPDFCompliance compliance, bool bStrict, bool bPrepare)
{
    PDF::CByteStreamPtr const pLog(new RUV::CMemoryStream());
    RUV::CStreamErrorHandler handler(pLog.get(), RUV::CTextStream::eEncodingUTF8);
    handler.SetReportingLevel(RUV::CErrorHandler::eReportAll);
    PDF::CDocument document(&handler);
    CFontValidator validator(&document);
    validator.m_bStrictMode = bStrict;
    validator.SetPrepareToConvert(bPrepare);
    PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(file.data()),
                                                            static_cast<unsigned long>(file.size())));
    try {
        if (validator.Open(pInput.get(), PDF::CTextString(""), compliance)) {
            validator.Validate();
            pdffuzz::Check(!validator.IsValidating());
            PDF::CValidator::CFontPropsMap props;
            validator.GetFontProps(props);
            pdffuzz::Check(validator.GetFontCount() >= 0);
        }
    } catch (RUV::CError* pError) {
        pdffuzz::Forget(pError);
        pdffuzz::Check(false);
    }
    pdffuzz::Check(validator.Close());
}

} // namespace pdfafuzz
