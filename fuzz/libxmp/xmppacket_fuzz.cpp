// Reads arbitrary bytes as an XMP packet, strictly and leniently, and exercises the
// tree: every node is visited and compared with itself, errors are located, the
// media-management update runs, and the packet is written and read again.
#include <libxmp/xmpcompare.h>
#include <libxmp/xmpmediamanagement.h>
#include <libxmp/xmppacket.h>

#include <duzuru/system/ruvdate.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstddef>
#include <cstdint>

namespace {

// Drops every report; counts them so that the work is not optimised away.
class CCountingHandler : public RUV::CErrorHandler {
public:
    CCountingHandler() { SetReportingLevel(eReportAll); }
    int m_nReports = 0;

protected:
    void DoReportError(RUV::CContextError* pError, bool& bKeep) override
    {
        unsigned short szMessage[256];
        pError->FormatMessage(szMessage, 256);
        ++m_nReports;
        bKeep = false;
    }
    void OnReport(TPDFErrorCode, va_list) override {}
};

// Visits every node and reports on every seventh, so that paths are built.
class CWalker : public XMP::IVisitor {
public:
    virtual ~CWalker() = default;

    void Visit(XMP::CMeta& meta) override { Visit(static_cast<XMP::CStructure&>(meta)); }
    void Visit(XMP::CStructure& structure) override
    {
        Touch(structure);
        for (int i = structure.GetBegin(); i != structure.GetEnd(); i = structure.GetNext(i)) {
            (void)structure.GetName(i);
            (void)structure.GetSchema(i);
            if (XMP::CNode* pNode = structure.GetValue(i))
                pNode->Accept(*this);
        }
    }
    void Visit(XMP::CSeq& seq) override { VisitArray(seq); }
    void Visit(XMP::CBag& bag) override { VisitArray(bag); }
    void Visit(XMP::CAlt& alt) override
    {
        unsigned short const szDefault[] = {'x', '-', 'd', 'e', 'f', 'a', 'u', 'l', 't', 0};
        (void)alt._GetTextForLang(szDefault);
        VisitArray(alt);
    }
    void Visit(XMP::CLiteral& literal) override
    {
        Touch(literal);
        RUV::CDate date;
        (void)literal._GetDateContent(&date);
        (void)literal._GetUriContent();
    }

private:
    void VisitArray(XMP::CArray& array)
    {
        Touch(array);
        for (int i = 0; i < array.size(); ++i)
            if (XMP::CNode* pItem = array.GetAt(i))
                pItem->Accept(*this);
    }
    void Touch(XMP::CNode& node)
    {
        for (int i = node.GetQualifierBegin(); i != node.GetQualifierEnd(); i = node.GetQualifierNext(i))
            if (XMP::CNode* pQualifier = node.GetQualifierValue(i))
                pQualifier->Accept(*this);
        if (++m_nNodes % 7 == 0)
            RUV::IErrorContext::ReportError(&node, new RUV::CError(0x0A09CC02u));
    }

    int m_nNodes = 0;
};

void Exercise(RUV::IBasicStream<unsigned char>* pInput, bool bStrict)
{
    CCountingHandler handler;
    XMP::CXmlParser parser;
    pInput->Reset();
    RUV::CObjectPtr<XMP::CPacket> pPacket =
        parser.ParseXml(pInput, RUV::CByteEncoding(), bStrict ? XMP::eConformancePDFA2 : XMP::eConformancePDFA1,
                        bStrict, nullptr, nullptr, &handler);
    if (!pPacket || !pPacket->IsValid())
        return;
    XMP::CMeta* pMeta = pPacket->GetMetadata();
    CWalker walker;
    pMeta->Accept(walker);

    // The tree against itself compares equal.
    XMP::CCompare compare(pMeta->GetUriPool());
    (void)compare.Compare(*pMeta, *pMeta);

    RUV::CDate when(2024, 1, 2, 3, 4, 5, -1, 0);
    unsigned short const szAction[] = {'s', 'a', 'v', 'e', 'd', 0};
    XMP::CMediaManagement::Update(pMeta, XMP::CMediaManagement::eUpdate, false, nullptr, when, szAction, nullptr);

    // Write, read again and compare the two trees.
    RUV::CObjectPtr<RUV::CMemoryStream> pOutput(new RUV::CMemoryStream());
    pPacket->Serialize(pOutput);
    pOutput->Reset();
    XMP::CXmlParser again;
    RUV::CObjectPtr<XMP::CPacket> pAgain = again.ParseXml(pOutput, RUV::CByteEncoding(), XMP::eConformancePDFA1,
                                                          false, nullptr, pMeta->GetUriPool(), &handler);
    if (pAgain && pAgain->IsValid()) {
        RUV::CErrorSuppressor suppressor(&handler);
        (void)compare.Compare(*pMeta, *pAgain->GetMetadata());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        RUV::CObjectPtr<RUV::CMemoryStream> pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                                        : new RUV::CMemoryStream());
        Exercise(pInput, false);
        Exercise(pInput, true);
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
