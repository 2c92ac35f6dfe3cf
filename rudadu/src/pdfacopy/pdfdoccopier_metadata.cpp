// Metadata conversion: the metadata stream of a page, a dictionary or a structure
// element is read as XMP, repaired against the schemas of the target part and written
// as a new stream only when the repaired packet validates; otherwise it is left out.
// The reports of parser, repair and validation reach the converter's error context,
// whose observer turns them into metadata events.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfxmpenvironment.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/syntax/pdffile.h>

#include <libxmp/xmppacket.h>
#include <libxmp/xmpschemarepair.h>
#include <libxmp/xmpschemavalidator.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_evInfoTextShortened = 0x0643020C;

} // namespace

// The Info entries are written back from the XMP, whose properties know no length limit,
// so a text the Info copy had to cut comes back whole. Each such text is cut to what one
// string of the target holds (whole characters, as Info writes it: one byte each in
// PDFDocEncoding, else two after the byte-order mark) and set again, in Info and XMP
// alike, so that the two still agree.
void CConverter::FitInfoTexts()
{
    CDocument* const pOutput = GetOutputDocument();
    if (!pOutput || !m_compliance.IsPDFA())
        return;
    CMetadata* const pMetadata = pOutput->GetMetadata();
    if (!pMetadata)
        return;
    CObjectPtr pInfo = pMetadata->GetInfo(false);
    if (Present(pInfo) && pInfo->IsReference())
        pInfo = pInfo->GetValueObject();
    if (!Present(pInfo) || !pInfo->IsDictionary())
        return;
    using TSetter = void (CMetadata::*)(unsigned short const*, CMetadata::TSetOption);
    static constexpr struct {
        char const* szKey;
        TSetter set;
    } c_entries[] = {
        {"Title", &CMetadata::SetTitle},       {"Author", &CMetadata::SetAuthor},
        {"Subject", &CMetadata::SetSubject},   {"Keywords", &CMetadata::SetKeywords},
        {"Creator", &CMetadata::SetCreator},   {"Producer", &CMetadata::SetProducer},
    };
    int const nLimit = m_compliance.GetPDFAPart() == 1 ? 65535 : 32767;
    for (auto const& entry : c_entries) {
        // Each round cuts at least one character, and a text needs at most two.
        for (int nRound = 0; nRound < 3; ++nRound) {
            CObjectPtr pValue = pInfo->GetEntry(entry.szKey);
            if (Present(pValue) && pValue->IsReference())
                pValue = pValue->GetValueObject();
            if (!Present(pValue) || !pValue->IsString())
                break;
            CString const& value = pValue->GetStringValue();
            int const nLength = value.GetLength();
            if (nLength <= nLimit)
                break;
            bool const bUnicode = nLength >= 2 && value[0] == 0xFE && value[1] == 0xFF;
            CTextString const text(value);
            unsigned short const* const sz = text.GetUnicode();
            std::size_t nUnits = 0;
            while (sz && sz[nUnits])
                ++nUnits;
            std::size_t nKeep = static_cast<std::size_t>(bUnicode ? (nLimit - 2) / 2 : nLimit);
            nKeep = std::min(nKeep, nUnits > 0 ? nUnits - 1 : 0);
            // A surrogate pair stays whole.
            if (nKeep > 0 && sz[nKeep - 1] >= 0xD800 && sz[nKeep - 1] <= 0xDBFF)
                --nKeep;
            std::vector<unsigned short> cut(sz, sz + nKeep);
            cut.push_back(0);
            (pMetadata->*entry.set)(cut.data(), CMetadata::eSetDefault);
            OnConversionEvent(CConversionEvents::eVisualDiff, CConversionEvents::eUnspecified,
                              c_evInfoTextShortened);
        }
    }
}

CObjectPtr CConverter::OnMetadata(CObjectPtr const& pMetadata)
{
    CMetadataContextDescription const context(m_pContext);
    CDocument* const pOutput = GetOutputDocument();
    CFile* const pOutputFile = GetOutputFile();
    if (!Present(pMetadata) || !pMetadata->IsStream() || !pOutput || !pOutputFile)
        return CObjectPtr();

    CCompliance const& compliance = pOutput->GetCompliance();
    bool const bPart1 = compliance.IsPDFA() && compliance.GetPDFAPart() == 1;
    bool const bStrict = compliance.IsPDFA() && compliance.GetPDFAPart() >= 2;
    RUV::CMajorMinorVersion const version = compliance.GetVersion();
    bool const bFrom17 = version.GetMajor() > 1 || (version.GetMajor() == 1 && version.GetMinor() >= 7);
    XMP::TConformance const conformance = bFrom17 ? XMP::eConformancePDFA2 : XMP::eConformancePDFA1;
    CXMPEnvironment* const pEnvironment = pOutput->GetXMPEnvironment();
    if (!RUV::IsObjectAddress(pEnvironment))
        return CObjectPtr();
    CXMPErrorContext errors(GetErrorContext(), bStrict);

    CByteStreamPtr const pData = pMetadata->GetDecodedStream();
    if (!RUV::IsObjectAddress(pData.get()))
        return CObjectPtr();
    pData->Reset();
    RUV::CObjectPtr<XMP::CPacket> pPacket;
    {
        XMP::CXmlParser parser;
        pPacket = parser.ParseXml(pData.get(), RUV::CByteEncoding(), conformance, bStrict, nullptr,
                                  pEnvironment->GetUriPool(), &errors);
    }
    if (!pPacket || !pPacket->IsValid() || !RUV::IsObjectAddress(pPacket->GetMetadata()))
        return CObjectPtr();

    // The schemas of the target: the XMP schemas of 2004 for PDF/A-1, else
    // the converter's own pool or the PDF/A-2 set.
    XMP::CSchemaDescriptionPool* pPool = nullptr;
    if (bPart1)
        pPool = pEnvironment->GetXMPSchemas(CXMPEnvironment::eXMP_2004_01);
    else
        pPool = GetSchemaPool() ? GetSchemaPool() : pEnvironment->GetXMPSchemas(CXMPEnvironment::ePDFA_2);
    if (!RUV::IsObjectAddress(pPool))
        return CObjectPtr();
    RUV::CObjectPtr<XMP::CMeta> pRepaired;
    {
        XMP::CRepair repair;
        pRepaired = repair.RepairMetadata(*pPacket->GetMetadata(), pPool,
                                          bPart1 ? XMP::CRepair::iPdfOptions : XMP::CRepair::iPdfaOptions, !bPart1);
    }
    if (!pRepaired.IsValid())
        return CObjectPtr();
    pPacket->SetMetadata(pRepaired.get());

    // Only reports of the validation decide whether the packet is written.
    errors.m_bClean = true;
    {
        XMP::CValidator validator;
        if (bPart1)
            validator.ValidateMetadata(*pRepaired, pPool, 0, false, false);
        else
            validator.ValidateMetadata(*pRepaired, pPool, XMP::CValidator::s_pdfa2Options, true, false);
    }
    if (!errors.m_bClean)
        return CObjectPtr();

    CObjectPtr const pStream = pOutputFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!Present(pStream))
        return CObjectPtr();
    pStream->AddEntry("Type", CObjectPtr(new CNameObject("Metadata")));
    pStream->AddEntry("Subtype", CObjectPtr(new CNameObject("XML")));
    RUV::CObjectPtr<RUV::CMemoryStream> const pBytes(new RUV::CMemoryStream());
    pPacket->Serialize(pBytes.get());
    pBytes->Seek(0);
    if (!pStream->Encode(pBytes.get(), bPart1 ? nullptr : "FlateDecode", CObjectPtr()))
        return CObjectPtr();
    if (m_bStore)
        pStream->Store(true);
    return pStream;
}

} // namespace PDF
