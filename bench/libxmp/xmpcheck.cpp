// One whole run of what a metadata check does, as a process to time against exempi -x:
// reads the packet file named on the command line, parses it (XML, RDF and the value
// tree) and validates it against the PDF/A-2 schema sets. Prints every finding of the
// validation (code, then message) and a last line "valid" or "invalid"; exit status 0
// when the packet was read, 1 when it could not be, 2 on a usage error.
//
//     xmpcheck packet.xmp
#include <libxmp/xmppacket.h>
#include <libxmp/xmpschemasets.h>
#include <libxmp/xmpschemavalidator.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Prints each error the validation reports; what parsing reports is not printed.
class CPrintingHandler : public RUV::CErrorHandler {
public:
    CPrintingHandler() { SetReportingLevel(eReportAll); }

    bool m_bPrint = false;

protected:
    void DoReportError(RUV::CContextError* pError, bool& bKeep) override
    {
        bKeep = false;
        if (!m_bPrint)
            return;
        std::vector<unsigned short> message(4096);
        pError->FormatMessage(message.data(), static_cast<unsigned long>(message.size()));
        std::string text;
        for (unsigned short const* p = message.data(); *p; ++p)
            text += *p < 0x80 ? static_cast<char>(*p) : '?';
        std::printf("0x%08X %s\n", pError->GetCode(), text.c_str());
    }
    void OnReport(TPDFErrorCode, va_list) override {}
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <packet.xmp>\n", argv[0]);
        return 2;
    }
    // Read from the file as the parser asks, not copied into memory first.
    RUV::CObjectPtr<RUV::CFileStream> pStream(new RUV::CFileStream(argv[1], RUV::CFileStream::eRead));
    if (!pStream->IsValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }

    CPrintingHandler handler;
    RUV::CObjectPtr<XML::CUriPool> pUris = new XML::CUriPool();
    XMP::CXmlParser parser;
    RUV::CObjectPtr<XMP::CPacket> pPacket =
        parser.ParseXml(pStream, RUV::CByteEncoding(), XMP::eConformancePDFA2, false, nullptr, pUris, &handler);
    if (!pPacket || !pPacket->GetMetadata()) {
        std::fprintf(stderr, "no XMP packet in %s\n", argv[1]);
        return 1;
    }

    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> p2005{XMP::CreateSchemas_XMP_2005_06(pUris, nullptr, false)};
    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> pPdfa2{XMP::CreateSchemas_PDFA_2(pUris, p2005, true)};
    handler.m_bPrint = true;
    XMP::CValidator validator;
    bool const bValid =
        validator.ValidateMetadata(*pPacket->GetMetadata(), pPdfa2, XMP::CValidator::s_pdfa2Options, true, false);
    std::printf("%s\n", bValid ? "valid" : "invalid");
    return 0;
}
