// Writing the values of the object model as PDF syntax.
#include <rudadu/syntax/pdfserializer.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfscanner.h>
#include <rudadu/syntax/pdfsecurityhandler.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <array>
#include <atomic>
#include <cstring>

namespace PDF {

namespace {

// Deeper nesting than any reader accepts; a cycle of direct objects ends here too.
constexpr int kMaxValueDepth = 1000;

std::atomic<uint64_t> g_nNextGeneratorId{1};

char const kHex[] = "0123456789ABCDEF";

// Whether a name byte is written as "#xx": white space, controls and bytes beyond ASCII,
// the escape byte itself and the delimiters (the scanner's).
constexpr std::array<bool, 256> BuildNameEscapes()
{
    std::array<bool, 256> escapes{};
    for (int b = 0; b < 256; ++b)
        escapes[static_cast<std::size_t>(b)] = b <= 32 || b >= 127 || b == '#';
    for (char c : {'%', '(', ')', '/', '<', '>', '[', ']', '{', '}'})
        escapes[static_cast<unsigned char>(c)] = true;
    return escapes;
}

constexpr std::array<bool, 256> kNameEscapes = BuildNameEscapes();

bool NeedsNameEscape(unsigned char b) noexcept
{
    return kNameEscapes[b];
}

} // namespace

// --- Construction ----------------------------------------------------------------------

CGenerator::CGenerator(CFile* pFile) : m_pFile(pFile), m_nId(g_nNextGeneratorId++)
{
    m_scratch.resize(256);
    if (pFile) {
        TByteStream* pStream = pFile->GetOutputStream().get();
        if (RUV::IsValidObject(pStream))
            m_pOutput = new RUV::CBufferedOutputStream(pStream, false);
    }
}

CGenerator::CGenerator(RUV::CBufferedOutputStream* pOutput, bool bNoObjectFrame)
    : m_pOutput(RUV::IsObjectAddress(pOutput) ? pOutput : nullptr), m_nId(g_nNextGeneratorId++),
      m_bNoObjectFrame(bNoObjectFrame)
{
    m_scratch.resize(256);
}

CGenerator::~CGenerator() = default;

// --- Low-level writing -----------------------------------------------------------------

void CGenerator::WriteChars(char const* p, size_t n)
{
    if (!RUV::IsObjectAddress(m_pOutput.get()) || n == 0)
        return;
    m_pOutput->Write(reinterpret_cast<unsigned char const*>(p), n);
}

void CGenerator::WriteRaw(char const* szText)
{
    if (szText)
        WriteChars(szText, std::strlen(szText));
}

void CGenerator::WriteScratch()
{
    WriteRaw(m_scratch.data());
}

void CGenerator::WriteInt(int64_t nValue)
{
    char* p = i64toa(nValue, m_scratch.data(), 32, false);
    WriteRaw(p);
}

void CGenerator::WriteReal(double dValue)
{
    WriteRaw(ftoa(dValue, m_scratch.data(), static_cast<int>(m_scratch.size())));
}

void CGenerator::WriteName(char const* szName)
{
    RUV::CBufferedOutputStream* pOut = m_pOutput.get();
    if (!RUV::IsObjectAddress(pOut))
        return;
    pOut->WriteChar('/');
    if (!szName)
        return;
    // With room for every byte escaped the name goes straight into the buffer; otherwise
    // byte by byte through WriteChar, which flushes when the buffer is full.
    auto const* s = reinterpret_cast<unsigned char const*>(szName);
    std::size_t const n = std::strlen(szName);
    if (pOut->GetRoom() < 3 * n) {
        for (; *s; ++s) {
            if (NeedsNameEscape(*s)) {
                pOut->WriteChar('#');
                pOut->WriteChar(kHex[*s >> 4]);
                pOut->WriteChar(kHex[*s & 15]);
            } else {
                pOut->WriteChar(*s);
            }
        }
        return;
    }
    unsigned char* p = pOut->GetWritePointer();
    for (unsigned char const* const pEnd = s + n; s != pEnd; ++s) {
        unsigned char const b = *s;
        if (kNameEscapes[b]) [[unlikely]] {
            p[0] = '#';
            p[1] = static_cast<unsigned char>(kHex[b >> 4]);
            p[2] = static_cast<unsigned char>(kHex[b & 15]);
            p += 3;
        } else {
            *p++ = b;
        }
    }
    pOut->SetWritePointer(p);
}

void CGenerator::WriteString(CString const& string)
{
    int64_t nLength = string.GetLength();
    EnsureScratch(m_scratch, 2 * static_cast<uint64_t>(nLength) + 3);
    int64_t n = stoa(string.GetData(), nLength, m_scratch.data(), static_cast<int64_t>(m_scratch.size()));
    if (n <= 0 && nLength >= 0 && m_scratch[0] == 0) {
        WriteRaw("null");
        return;
    }
    WriteChars(m_scratch.data(), static_cast<size_t>(n));
}

int64_t CGenerator::GetStartOffset() const
{
    if (!m_pFile)
        return 0;
    long long n = m_pFile->GetHeaderOffset();
    return n > 0 ? n : 0;
}

CSecurityHandler* CGenerator::GetHandler() const
{
    return m_pFile && !m_bSuppressEncryption ? m_pFile->GetHandler() : nullptr;
}

int64_t CGenerator::GetLength() const
{
    if (!RUV::IsObjectAddress(m_pOutput.get()))
        return 0;
    return GetEnd() - GetStartOffset();
}

int64_t CGenerator::GetEnd() const
{
    RUV::CBufferedOutputStream* pOut = m_pOutput.get();
    // The output's own length is asked once; from then on everything it receives comes
    // through this generator, whose writes only ever end at the present position.
    if (m_nEnd < 0)
        m_nEnd = pOut->GetLength();
    int64_t const nTell = pOut->Tell();
    if (nTell > m_nEnd)
        m_nEnd = nTell;
    return m_nEnd;
}

void CGenerator::NoteEnd() const
{
    if (RUV::IsObjectAddress(m_pOutput.get()) && m_nEnd >= 0)
        GetEnd();
}

void CGenerator::SeekToEnd()
{
    if (!RUV::IsObjectAddress(m_pOutput.get()))
        return;
    int64_t const nEnd = GetEnd();
    if (m_pOutput->Tell() != nEnd)
        m_pOutput->Seek(nEnd);
}

// --- Indirect objects ------------------------------------------------------------------

namespace {

// Metadata streams stay in the clear when the handler says so.
bool IsClearMetadata(CSecurityHandler* pHandler, CObjectPtr const& object)
{
    return pHandler && !pHandler->GetEncryptMetadata() && object->GetEntry("Type")->NameIs("Metadata");
}

// Copies the source into the sink: exactly nCount bytes (padded with zeros when the source
// ends early) when the count is known, else to the end of the source.
bool CopyData(TByteStream* pSink, TByteStream* pSource, int64_t nCount)
{
    if (!pSource->Reset())
        return false;
    if (nCount >= 0)
        return pSink->Copy(pSource, nCount, true);
    return pSink->Copy(pSource, INT64_MAX, false);
}

// The end of the encoder and encryption chain over the file's output. Until it is opened
// it holds what it receives (an encryption filter may write its first bytes when it is
// made), so that a chain abandoned before the data is written leaves no bytes behind.
class CHoldingSink : public RUV::CFilter {
public:
    // The target is set apart from the base: a filter asks its source for its length,
    // which the sink of written data has no use for.
    explicit CHoldingSink(TByteStream* pTarget) : RUV::CFilter(nullptr, nullptr) { m_pSource = pTarget; }

    // Writes what is held to the target, at its position, and passes everything on.
    bool Open()
    {
        m_bOpen = true;
        bool bOk = m_held.empty() || m_pSource->WriteAll(m_held.data(), m_held.size());
        m_held.Free();
        return bOk;
    }

protected:
    bool OnIsSeekable() const override { return false; }
    uint64_t OnRead(unsigned char*, uint64_t) override { return 0; }
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override
    {
        if (!pBuffer || nCount == 0)
            return 0;
        uint64_t n = nCount;
        if (m_bOpen)
            n = m_pSource->Write(pBuffer, nCount);
        else
            m_held.append(pBuffer, nCount);
        m_nPosition += static_cast<int64_t>(n);
        if (m_nPosition > m_nLength)
            m_nLength = m_nPosition;
        return n;
    }

private:
    RUV::CBuffer<unsigned char> m_held;
    bool m_bOpen = false;
};

// References followed at most from an object to the value it stands for.
constexpr int kMaxValueReferences = 32;

// What an object is written with. An object whose value is a reference ("4 0 obj 5 0 R
// endobj") is legal, but readers take the "5" for an integer and stop at "0 R": the value
// the references lead to is written instead. Stream data cannot stand in another object,
// so a chain that ends in a stream keeps its reference; one that runs in a circle or too
// long leads to nothing and is written as null.
CObjectPtr WrittenValue(CObject* pObject)
{
    CObjectPtr value = pObject->GetValueObject();
    for (int nSteps = 0; RUV::IsObjectAddress(value.get()) && value->GetType() == CObject::eIndirect; ++nSteps) {
        if (nSteps >= kMaxValueReferences || value.get() == pObject) {
            RUV_LOG_WARN("Object {:d} leads to itself through references; it is written as null.",
                         pObject->GetObjNumber());
            return CObjectPtr();
        }
        if (value->IsStream()) {
            RUV_LOG_WARN("Object {:d} stands for stream {:d}, which cannot be its value; the reference is written.",
                         pObject->GetObjNumber(), value->GetObjNumber());
            return value;
        }
        value = value->GetValueObject();
    }
    return value;
}

} // namespace

bool CGenerator::GenerateObject(CObjectPtr const& object)
{
    CObject* p = object.get();
    if (!RUV::IsObjectAddress(p) || p->GetType() != CObject::eIndirect || !p->IsDirty() || p->IsLocked())
        return true;
    RUV::CBufferedOutputStream* pOut = m_pOutput.get();
    if (!RUV::IsValidObject(pOut)) {
        RUV_LOG_ERROR("Object {:d} cannot be written: there is no output.", p->GetObjNumber());
        return false;
    }
    CSecurityHandler* pHandler = GetHandler();
    if (pHandler)
        pHandler->SetObject(object);

    SeekToEnd();
    int64_t const nOffset = pOut->Tell() - GetStartOffset();
    m_bValueFailed = false;
    char line[64];
    if (!m_bNoObjectFrame) {
        snprintf(line, sizeof line, "%d %d obj\n", p->GetObjNumber(), p->GetGenNumber());
        WriteRaw(line);
    }

    // Stream data: where it goes, and whether its length is known before it is written.
    CObjectPtr const streamObject = p->GetStreamObject();
    bool const bStream = RUV::IsObjectAddress(streamObject.get());
    CByteStreamPtr pSource;
    CByteStreamPtr pSink;
    RUV::CObjectPtr<CHoldingSink> pHolder;
    // Without a file there is no later object for the length: the data is encoded into
    // memory first, and its length stands in the dictionary.
    RUV::CObjectPtr<RUV::CMemoryStream> pCollected;
    CObjectPtr lengthObject;
    int64_t nCopyCount = -1;
    // The direct "Length" written into the dictionary, -1 for an indirect one.
    int64_t nDeclaredLength = -1;
    auto restore = [&]() {
        pSink = nullptr;
        pSource = nullptr;
        p->SetStreamObject(streamObject);
        if (RUV::IsObjectAddress(lengthObject.get()))
            lengthObject->Unlock();
    };
    if (bStream) {
        pSource = streamObject->GetSourceStream();
        if (!pSource.IsValid())
            pSource = nullptr;
        int64_t nLength = 0;
        bool bDeferred = false;
        if (pSource.get()) {
            bool bEncrypt = false;
            if (m_pFile) {
                // Through the buffer, so that the data leaves in the same large blocks.
                pHolder = new CHoldingSink(pOut);
                pSink = pHolder.get();
                if (pHandler && !IsClearMetadata(pHandler, object)) {
                    pSink = pHandler->CreateEncryptFilter(pHolder.get(), object);
                    if (!pSink.IsValid()) {
                        RUV_LOG_ERROR("Object {:d} cannot be written: its data cannot be encrypted.", p->GetObjNumber());
                        return false;
                    }
                    bEncrypt = true;
                }
            } else {
                pCollected = new RUV::CMemoryStream();
                pSink = pCollected.get();
            }
            CByteStreamPtr pEncoder = streamObject->GetSinkFilter(pSink.get());
            bool const bEncoder = pEncoder.IsValid();
            if (bEncoder)
                pSink = pEncoder;
            int64_t const nSourceLength = pSource->GetLength();
            bDeferred = bEncoder || nSourceLength < 0;
            nLength = nSourceLength;
            if (!bDeferred && bEncrypt) {
                nLength = nSourceLength <= 0x7FFFFFFF ? pHandler->GetStreamLength(static_cast<int>(nSourceLength)) : -1;
                bDeferred = nLength < 0;
            }
            if (!bDeferred)
                nCopyCount = nSourceLength;
        }
        p->SetStreamObject(CObjectPtr());
        if (pCollected.get()) {
            bool bOk = CopyData(pSink.get(), pSource.get(), nCopyCount);
            pSink = nullptr; // finishes the encoder
            pSource = nullptr;
            if (!bOk) {
                restore();
                return false;
            }
            nLength = pCollected->GetLength();
            bDeferred = false;
        }
        if (bDeferred) {
            lengthObject = m_pFile->CreateObject(0, 0, eObjStmCategoryNone);
            if (!RUV::IsObjectAddress(lengthObject.get())) {
                restore();
                return false;
            }
            lengthObject->Lock();
            p->AddEntry("Length", lengthObject);
        } else {
            nDeclaredLength = nLength;
            p->AddEntry("Length", CObjectPtr(new CIntegerObject(static_cast<long long>(nLength))));
        }
    }

    GenerateValue<true>(WrittenValue(p));
    WriteRaw("\n");
    if (m_bValueFailed) {
        restore();
        return false;
    }

    int64_t nDataLength = 0;
    if (bStream) {
        WriteRaw("stream\n");
        if (pCollected.get()) {
            if (!pCollected->Reset() || !pOut->Copy(pCollected.get(), pCollected->GetLength(), false)) {
                restore();
                return false;
            }
            nDataLength = pCollected->GetLength();
            // Without a file there is nothing to refer to: the object keeps its data.
            p->SetStreamObject(streamObject);
        } else if (pSource.get()) {
            int64_t const nStart = pOut->Tell();
            bool const bOk = pHolder->Open() && CopyData(pSink.get(), pSource.get(), nCopyCount);
            // Releasing the sink finishes the encoder and the encryption.
            pSink = nullptr;
            pSource = nullptr;
            int64_t const nEnd = pOut->Tell();
            // A direct length that the data does not match would make the file unreadable.
            if (!bOk || nEnd < nStart || (nDeclaredLength >= 0 && nEnd - nStart != nDeclaredLength)) {
                RUV_LOG_ERROR("The data of object {:d} could not be written.", p->GetObjNumber());
                restore();
                return false;
            }
            nDataLength = nEnd - nStart;
            // The data now lies in the file: refer to it there instead of keeping it.
            p->SetStreamObject(CObjectPtr(new CEmbeddedStreamObject(object, nStart, nDataLength)));
        } else {
            // No data: still a stream, an empty one.
            p->SetStreamObject(streamObject);
        }
        WriteRaw("\nendstream\n");
    }

    if (!m_bNoObjectFrame) {
        WriteRaw("endobj\n");
        p->Seek(nOffset);
    }
    NoteEnd();

    if (RUV::IsObjectAddress(lengthObject.get())) {
        lengthObject->SetValueObject(CObjectPtr(new CIntegerObject(static_cast<long long>(nDataLength))));
        lengthObject->Unlock();
        return GenerateObject(lengthObject);
    }
    return true;
}

// --- Values ----------------------------------------------------------------------------

template <bool bLineBreaks>
void CGenerator::GenerateValue(CObjectPtr const& value)
{
    CObject* p = value.get();
    if (!RUV::IsObjectAddress(p)) {
        WriteRaw("null");
        return;
    }
    switch (p->GetType()) {
    case CObject::eBoolean:
        WriteRaw(p->GetBooleanValue() ? "true" : "false");
        break;
    case CObject::eInteger:
        WriteInt(p->Tell());
        break;
    case CObject::eReal:
        WriteReal(p->GetRealValue());
        break;
    case CObject::eString:
        if (p->IsSpecial()) {
            WritePlaceholder(p);
        } else if (CSecurityHandler* pHandler = GetHandler()) {
            CString encrypted;
            pHandler->Encrypt(p->GetStringValue(), encrypted);
            WriteString(encrypted);
        } else {
            WriteString(p->GetStringValue());
        }
        break;
    case CObject::eName:
        WriteName(p->GetName());
        break;
    case CObject::eArray:
        if (p->IsSpecial())
            WritePlaceholder(p);
        else
            GenerateArray(value);
        break;
    case CObject::eDictionary:
        GenerateDictionary<bLineBreaks>(value);
        break;
    case CObject::eStream:
        // Stream data has no syntax as a value; "null" keeps the surrounding syntax whole
        // (a dictionary key without value would take the next key as its value).
        WriteRaw("null");
        break;
    case CObject::eIndirect:
        GenerateReference(value);
        break;
    default:
        WriteRaw("null");
        break;
    }
}

template void CGenerator::GenerateValue<true>(CObjectPtr const&);
template void CGenerator::GenerateValue<false>(CObjectPtr const&);

namespace {

// Counts one level of nesting for the scope.
class CDepthGuard {
public:
    explicit CDepthGuard(int& nDepth) : m_nDepth(nDepth) { ++m_nDepth; }
    ~CDepthGuard() { --m_nDepth; }
    CDepthGuard(CDepthGuard const&) = delete;
    CDepthGuard& operator=(CDepthGuard const&) = delete;
    bool TooDeep() const { return m_nDepth > kMaxValueDepth; }

private:
    int& m_nDepth;
};

} // namespace

bool CGenerator::WriteNullWhenTooDeep(bool bTooDeep)
{
    if (!bTooDeep)
        return false;
    // The object being written fails; its syntax stays whole.
    if (!m_bValueFailed)
        RUV_LOG_ERROR("Objects nested deeper than {:d} levels are written as null.", kMaxValueDepth);
    m_bValueFailed = true;
    WriteRaw("null");
    return true;
}

void CGenerator::GenerateArray(CObjectPtr const& array)
{
    CDepthGuard depth(m_nDepth);
    if (WriteNullWhenTooDeep(depth.TooDeep()))
        return;
    WriteRaw("[");
    int n = array->GetSize();
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            WriteRaw(" ");
        GenerateValue<true>(array->GetAt(i));
    }
    WriteRaw("]");
}

template <bool bLineBreaks>
void CGenerator::GenerateDictionary(CObjectPtr const& dictionary)
{
    CDepthGuard depth(m_nDepth);
    if (WriteNullWhenTooDeep(depth.TooDeep()))
        return;
    CObject* p = dictionary.operator->();
    WriteRaw(bLineBreaks ? "<<\n" : "<<");
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
        WriteName(p->GetKey(i));
        WriteRaw(" ");
        GenerateValue<true>(p->GetValue(i));
        if (bLineBreaks)
            WriteRaw("\n");
    }
    WriteRaw(">>");
}

template void CGenerator::GenerateDictionary<true>(CObjectPtr const&);
template void CGenerator::GenerateDictionary<false>(CObjectPtr const&);

void CGenerator::GenerateReference(CObjectPtr const& reference)
{
    int nObjNumber = reference->GetObjNumber();
    // Trailers, inline images and unnumbered objects cannot be referred to.
    if (nObjNumber <= 0) {
        WriteRaw("null");
        return;
    }
    char line[48];
    snprintf(line, sizeof line, "%d %d R", nObjNumber, reference->GetGenNumber());
    WriteRaw(line);
}

} // namespace PDF
