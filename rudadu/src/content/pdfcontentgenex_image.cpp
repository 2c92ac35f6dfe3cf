// Painting operations of CContentGeneratorEx other than path painting: XObjects by name
// and by object, images placed into a rectangle, shadings, circles and inline images.
// Each flushes the pending state, ends an open path and a text object, names the
// resource it paints and writes the operator.
#include <rudadu/content/pdfcontentgenex.h>

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstring>

namespace PDF {

namespace {

// The cubic Bezier control distance of a quarter circle of radius 1.
constexpr double kCircleControl = 0.5522847498307936;

// An entry that stands for an object of the file rather than for its value.
bool IsIndirect(CObjectPtr const& p)
{
    return p && (p->GetObjNumber() > 0 || p->IsReference());
}

} // namespace

bool CContentGeneratorEx::Circle(double x, double y, double dRadius)
{
    double const k = kCircleControl * dRadius;
    Move(x + dRadius, y);
    Curve(x + dRadius, y + k, x + k, y + dRadius, x, y + dRadius);
    Curve(x - k, y + dRadius, x - dRadius, y + k, x - dRadius, y);
    Curve(x - dRadius, y - k, x - k, y - dRadius, x, y - dRadius);
    Curve(x + k, y - dRadius, x + dRadius, y - k, x + dRadius, y);
    return true;
}

void CContentGeneratorEx::InvokeXObject(char const* szName)
{
    UpdateGS(false, false);
    if (!szName)
        return;
    CContentGenerator::InvokeXObject(szName);
}

bool CContentGeneratorEx::InvokeXObject(CObjectPtr const& pXObject)
{
    UpdateGS(false, false);
    if (!pXObject)
        return false;
    pXObject->Store(true);
    char const* const szName = m_pResources->AddXObject(m_pDocument, pXObject);
    if (!szName)
        return false;
    CContentGenerator::InvokeXObject(szName);
    return true;
}

bool CContentGeneratorEx::ShowImage(CObjectPtr const& pImage, double x, double y, double dWidth, double dHeight)
{
    UpdateGS(false, false);
    bool const bInPlace = x == 0 && y == 0 && dWidth == 1 && dHeight == 1;
    if (!bInPlace) {
        Save();
        CTM(CTransformMatrix(dWidth, 0, 0, dHeight, x, y));
        UpdateGS(false, false);
    }
    if (pImage) {
        pImage->Store(true);
        if (char const* szName = m_pResources->AddXObject(m_pDocument, pImage))
            CContentGenerator::InvokeXObject(szName);
    }
    if (!bInPlace)
        Restore();
    return true;
}

bool CContentGeneratorEx::FillWithShading(char const* szName)
{
    UpdateGS(false, false);
    return CContentGenerator::FillWithShading(szName);
}

bool CContentGeneratorEx::FillWithShading(CObjectPtr const& pShading)
{
    char const* const szName = pShading ? m_pResources->AddShading(m_pDocument, pShading) : nullptr;
    return FillWithShading(szName);
}

bool CContentGeneratorEx::InlineImage(CObjectPtr const& dictionary, RUV::IBasicStream<unsigned char>* pData)
{
    CObject* const pDict = dictionary.get();
    if (!RUV::IsObjectAddress(pDict) || !pDict->IsDictionary())
        return false;

    // The entries as they are written: an indirect colour space becomes its resource name.
    // One that cannot be named is refused, since any other space would misread the samples.
    CObjectPtr const pWritten(new CDictionaryObject());
    for (int i = pDict->GetBegin(); i != pDict->GetEnd(); i = pDict->GetNext(i)) {
        char const* const szKey = pDict->GetKey(i);
        CObjectPtr pValue = pDict->GetValue(i);
        if ((!std::strcmp(szKey, "CS") || !std::strcmp(szKey, "ColorSpace")) && IsIndirect(pValue)) {
            char const* const szName = m_pResources->AddColorSpace(m_pDocument, pValue);
            if (!szName) {
                RUV_LOG_ERROR("Inline image: its colour space cannot be added to the resources; image not written.");
                return false;
            }
            pValue = CObjectPtr(new CNameObject(szName));
        }
        if (!std::strcmp(szKey, "L"))
            continue;
        pWritten->AddEntry(szKey, pValue);
    }

    // From PDF 2.0 an inline image tells the length of its data.
    RUV::CObjectPtr<RUV::CMemoryStream> pCopy;
    RUV::IBasicStream<unsigned char>* pSource = pData;
    if (m_compliance.GetCompliance() > 0x1FFF && RUV::IsObjectAddress(pData) && HasStream()) {
        int64_t nLength = pData->IsSeekable() ? pData->GetLength() : -1;
        if (nLength < 0) {
            RUV::CMemoryStream* const pMemory = new RUV::CMemoryStream(8192UL, 0UL);
            pCopy = pMemory;
            unsigned char buffer[4096];
            for (;;) {
                int64_t const n = pData->Read2(buffer, sizeof buffer);
                if (n <= 0)
                    break;
                pMemory->Write(buffer, static_cast<uint64_t>(n));
            }
            pMemory->Seek(0);
            nLength = pMemory->GetLength();
            pSource = pMemory;
        }
        pWritten->AddEntry("L", CObjectPtr(new CIntegerObject(static_cast<long long>(nLength))));
    }
    UpdateGS(false, false);
    if (RUV::IsObjectAddress(pSource) && pSource->IsSeekable())
        pSource->Seek(0);
    return CContentGenerator::InlineImage(pWritten, pSource);
}

} // namespace PDF
