// Reads arbitrary bytes as an XMP packet and runs the schema layer over it: the
// extension schemas are read and checked, the metadata is validated and repaired
// against the PDF/A-2 sets, the repair is validated again and written with the
// extracted schemas, and the copy of the repair is compared by its written form.
#include <libxmp/xmppacket.h>
#include <libxmp/xmpschemaext.h>
#include <libxmp/xmpschemarepair.h>
#include <libxmp/xmpschemasets.h>
#include <libxmp/xmpschemavalidator.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Takes every report and drops it.
class CSilentHandler : public RUV::CErrorHandler {
public:
    CSilentHandler() { SetReportingLevel(eReportAll); }

protected:
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
    void OnReport(TPDFErrorCode, va_list) override {}
};

std::string Written(XMP::CMeta* pMeta, XML::CUriPool* pUris, RUV::IErrorContext* pContext)
{
    RUV::CObjectPtr<XMP::CPacket> pPacket(new XMP::CPacket(pUris, pContext));
    pPacket->SetMetadata(pMeta);
    RUV::CObjectPtr<RUV::CMemoryStream> pOut(new RUV::CMemoryStream());
    pPacket->Serialize(pOut);
    pOut->Reset();
    std::string out;
    unsigned char buffer[4096];
    for (uint64_t n; (n = pOut->Read(buffer, sizeof(buffer))) > 0;)
        out.append(reinterpret_cast<char*>(buffer), n);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 1 << 18)
        return 0;
    CSilentHandler handler;
    RUV::CObjectPtr<XML::CUriPool> pUris(new XML::CUriPool());
    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> p2005(XMP::CreateSchemas_XMP_2005_06(pUris, nullptr, false));
    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> pPdfa2(XMP::CreateSchemas_PDFA_2(pUris, p2005, true));

    RUV::CObjectPtr<RUV::CMemoryStream> pStream(
        new RUV::CMemoryStream(reinterpret_cast<char const*>(data), static_cast<unsigned long>(size)));
    XMP::CXmlParser reader;
    RUV::CObjectPtr<XMP::CPacket> pPacket =
        reader.ParseXml(pStream, RUV::CByteEncoding(), XMP::eConformancePDFA2, false, nullptr, pUris, &handler);
    if (!pPacket || !pPacket->GetMetadata())
        return 0;
    XMP::CMeta& meta = *pPacket->GetMetadata();

    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> pExtension(new XMP::CSchemaDescriptionPool(pPdfa2, false));
    XMP::CSchemaParser parser;
    parser.ExtractSchemas(meta, pExtension);
    XMP::CSchemaValidator schemas;
    schemas.ValidateSchemas(pExtension->GetCurrentSchemaMap(), pExtension, &handler);

    XMP::CValidator validator;
    validator.ValidateMetadata(meta, pPdfa2, XMP::CValidator::s_pdfa2Options | XMP::CValidator::eStrictValues, true,
                               false);
    XMP::CRepair repair;
    RUV::CObjectPtr<XMP::CMeta> pRepaired =
        repair.RepairMetadata(meta, pPdfa2, XMP::CRepair::iPdfaOptions | XMP::CRepair::eFixUuidUris, true);
    if (!pRepaired)
        std::abort();
    validator.ValidateMetadata(*pRepaired, pPdfa2, XMP::CValidator::s_pdfa2Options, true, false);

    // A copy writes exactly as its original.
    XMP::CCopier copier;
    RUV::CObjectPtr<XMP::CMeta> pCopy = copier.Copy(*pRepaired, &handler, nullptr);
    XMP::CSchemaXMPGenerator generator;
    generator.GenerateXMP(pExtension->GetCurrentSchemaMap(), pRepaired);
    XMP::CSchemaXMPGenerator again;
    again.GenerateXMP(pExtension->GetCurrentSchemaMap(), pCopy);
    if (Written(pRepaired, pUris, &handler) != Written(pCopy, pUris, &handler))
        std::abort();
    return 0;
}
