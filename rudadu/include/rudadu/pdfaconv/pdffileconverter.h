// The file converter: one whole conversion of an input stream into an output stream in
// a single call, with a progress line per stage and per conversion event through the
// error handler, a summary of the event kinds, automatic level changes, a restart as
// PDF/A-2 when PDF/A-1 cannot hold the input, a shortcut that copies a conforming input
// unchanged, and the nested conversion of embedded PDF files by a second file converter
// on the same thread.
#pragma once

#include <rudadu/pdfacopy/pdfdoccopier.h>
#include <rudadu/pdfaconv/pdfpdfalevel.h>

#include <cstdint>

namespace PDF {

class CFileConverter : public CConverter {
public:
    // The results of Convert.
    enum TResult : int {
        eConverted = 0,
        eCannotOpen = 1,
        eCannotCreate = 2,
        eAbort = 4,
        eConversionErrors = 5,
        ePostAnalysisFailed = 6,
        eNotConforming = 8,
    };

    // Embedded files nested deeper than this are not converted: each level holds a
    // converter, two documents and a temporary copy, and the input chooses the depth.
    static constexpr int c_nMaxNestingDepth = 8;
    // The most decoded bytes of an embedded file copied for its conversion; a file past
    // it counts as not opened.
    static constexpr std::uint64_t c_nDefaultMaxEmbeddedFileSize = std::uint64_t(256) << 20;

    explicit CFileConverter(RUV::CAPIErrorHandler* pHandler);
    ~CFileConverter() override;

    // Converts the input into the output; an empty output gets a temporary file stream
    // (left in the reference). The result is one of TResult; errors thrown by the run
    // end here as result 4.
    int Convert(TByteStream* pInput, CTextString const& password, CByteStreamPtr& pOutput);
    // The run itself.
    int __Convert(TByteStream* pInput, CTextString const& password, CByteStreamPtr& pOutput);
    // Settles one embedded-file record before the copy: removed, kept with its bytes or
    // replaced by its conversion to PDF/A in a nested run.
    CEFRef* ProcessEFStream(CEFRef* pRef, CTextString const& password);

    // "Converted to " and the target's name, then the summary lines.
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text) override;
    using CConverter::OnConversionEvent;
    // Prints the event.
    void OnConversionEvent(CConversionEvents::CEvent const& event) override;

    bool m_bAutoUpgrade = false;
    bool m_bAutoDowngrade = false;
    bool m_bConvertEmbeddedForPdfA3 = false;
    bool m_bValidateOnly = false;
    bool m_bRestarted = false;
    // How many nested runs enclose this one (0 for the outer run).
    int m_nNestingDepth = 0;
    std::uint64_t m_nMaxEmbeddedFileSize = c_nDefaultMaxEmbeddedFileSize;

private:
    // The handler every report and the nested converter use.
    RUV::CAPIErrorHandler* GetHandler() const;
    // The summary lines: each set bit's template with its mark.
    void ReportSummary();
};

} // namespace PDF
