#include <rudadu/pdfmetadata.h>

#include <rudadu/pdfdoc.h>
#include <rudadu/pdferror.h>
#include <rudadu/pdfxmpenvironment.h>

#include <libxmp/xmppacket.h>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_warnInvalidXmp = 0x0341853Fu;

} // namespace

CMetadata::CMetadata(CDocument* pDocument, PDF::CObject* pInfo, PDF::CObject* pMetadataStream)
    : m_pDocument(pDocument), m_pInfo(pInfo)
{
    // Only a stream holds XMP; anything else in the catalog's Metadata is replaced when written.
    if (RUV::IsObjectAddress(pMetadataStream) && pMetadataStream->IsStream()) {
        m_pMetadataStream = pMetadataStream;
        m_pXmpStream = m_pMetadataStream->GetDecodedStream();
        Parse();
    }
}

CMetadata::~CMetadata()
{
    m_pMetadataStream = nullptr;
    m_pXmpStream = nullptr;
    m_pPacket = nullptr;
    m_pInfo = nullptr;
}

void CMetadata::Parse()
{
    if (!RUV::IsObjectAddress(m_pXmpStream.get()))
        return;
    CFile* pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (!m_pXmpStream->IsValid()) {
        RUV::IErrorContext::ReportError(pFile, new CError(c_warnInvalidXmp, 0));
        m_bInformationLoss = true;
        SetDirty();
        return;
    }
    if (m_pXmpStream->GetLength() == 0) {
        SetDirty();
        return;
    }
    CXMPEnvironment* pEnvironment = m_pDocument ? m_pDocument->GetXMPEnvironment() : nullptr;
    if (!pEnvironment)
        return;
    m_pXmpStream->Reset();
    XMP::CXmlParser parser;
    RUV::CObjectPtr<XMP::CPacket> const pPacket =
        parser.ParseXml(m_pXmpStream.get(), RUV::CByteEncoding(), XMP::eConformancePDFA1, false, nullptr,
                        pEnvironment->GetUriPool(), pEnvironment->GetContext());
    m_bInformationLoss = parser.GetInformationLoss();
    if (pPacket.IsValid())
        m_pPacket = pPacket;
}

void CMetadata::UpdatePdfProperties() {}

void CMetadata::Finalize() {}

void CMetadata::SetDirty()
{
    m_pXmpStream = nullptr;
    m_bDirty = true;
}

CObjectPtr CMetadata::GetInfo(bool bCreate)
{
    if (!RUV::IsObjectAddress(m_pInfo.get()) && bCreate && m_pDocument && m_pDocument->GetFile()) {
        CObjectPtr const pInfo = m_pDocument->GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        if (RUV::IsObjectAddress(pInfo.get())) {
            pInfo->SetValueObject(CObjectPtr(new CDictionaryObject()));
            m_pInfo = pInfo;
        }
    }
    return m_pInfo;
}

XMP::CPacket* CMetadata::GetXmp(bool bCreate)
{
    if (!m_pPacket.IsValid() && bCreate && m_pDocument) {
        if (CXMPEnvironment* pEnvironment = m_pDocument->GetXMPEnvironment())
            m_pPacket = pEnvironment->CreatePacket();
    }
    return m_pPacket.get();
}

CByteStreamPtr CMetadata::GetXmpStream(bool bCreate)
{
    if (RUV::IsObjectAddress(m_pXmpStream.get()))
        return m_pXmpStream;
    if (!RUV::IsObjectAddress(m_pMetadataStream.get()) || m_bDirty) {
        XMP::CPacket* pPacket = GetXmp(bCreate);
        if (!RUV::IsObjectAddress(pPacket))
            return CByteStreamPtr();
        CByteStreamPtr const pBytes(new RUV::CMemoryStream());
        m_bDirty = true;
        if (!pPacket->Serialize(pBytes.get()))
            return CByteStreamPtr();
        m_pXmpStream = pBytes;
        return m_pXmpStream;
    }
    m_pXmpStream = m_pMetadataStream->GetDecodedStream();
    return m_pXmpStream;
}

CObjectPtr CMetadata::StoreXmp(bool bCreate)
{
    CByteStreamPtr const pBytes = GetXmpStream(bCreate);
    if (!RUV::IsObjectAddress(pBytes.get()))
        return CObjectPtr();
    if (!RUV::IsObjectAddress(m_pMetadataStream.get())) {
        CFile* pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
        if (!pFile)
            return CObjectPtr();
        m_pMetadataStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
        if (!RUV::IsObjectAddress(m_pMetadataStream.get()))
            return CObjectPtr();
        m_bDirty = true;
    } else if (!m_bDirty) {
        return m_pMetadataStream;
    }
    pBytes->Reset();
    m_pMetadataStream->Encode(pBytes.get(), nullptr, CObjectPtr::Null);
    m_pMetadataStream->AddEntry("Type", CObjectPtr(new CNameObject("Metadata")));
    m_pMetadataStream->AddEntry("Subtype", CObjectPtr(new CNameObject("XML")));
    m_pMetadataStream->Store(true);
    m_pXmpStream = nullptr;
    m_bDirty = false;
    return m_pMetadataStream;
}

} // namespace PDF
