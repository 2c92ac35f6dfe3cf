// Metadata conversion: the metadata stream of a page, a dictionary or a structure
// element is read as XMP, repaired against the schemas of the target part and written
// as a new stream only when the repaired packet validates; otherwise it is left out.
// The reports of parser, repair and validation reach the converter's error context,
// whose observer turns them into metadata events.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfxmpenvironment.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/syntax/pdffile.h>

#include <libxmp/xmppacket.h>
#include <libxmp/xmpschemarepair.h>
#include <libxmp/xmpschemavalidator.h>

#include <duzuru/core/ruvstream.h>

namespace PDF {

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
