// Writing the signature placeholders and patching them once the file is complete.
#include <rudadu/syntax/pdfsigplaceholder.h>

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfserializer.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>

#include <algorithm>

namespace PDF {

namespace {

// Signature fields are written twice here: first as placeholders of fixed size during generation,
// then filled in place once their final values are known. WritePlaceholder stores the offset and
// the writer's id in the object, and UpdateByteRange and UpdateSignature seek back to that offset
// after comparing the id with their own. Neither changes the file's length, so offsets recorded
// elsewhere stay valid. UpdateByteRange alters bytes inside the ranges it names, so a signature
// over them has to be computed after it; UpdateSignature writes only into the gap between them.
char const kSigHex[] = "0123456789ABCDEF";

// Codes of the placeholder failures.
constexpr TPDFErrorCode kSignatureCreationError = 0x85410001u;
constexpr TPDFErrorCode kSignatureTooLong = 0x85410004u;

} // namespace

// --- Signature placeholders ------------------------------------------------------------

void CGenerator::WritePlaceholder(CObject* pObject)
{
    RUV::CBufferedOutputStream* pOut = m_pOutput.get();
    // Both update methods compare this id with m_nId before they patch anything, so an object
    // stream records 0 instead of the generator's own id.
    uint64_t nWriterId = m_bNoObjectFrame ? 0 : m_nId;
    if (m_bNoObjectFrame) {
        // An object stream is compressed: a placeholder inside it could never be patched,
        // and the signature would be worthless. The object is refused.
        if (!m_bValueFailed)
            RUV_LOG_ERROR("A signature placeholder cannot be written into an object stream.");
        m_bValueFailed = true;
    }
    if (auto* pContents = dynamic_cast<CContentsObject*>(pObject)) {
        if (!RUV::IsObjectAddress(pOut))
            return;
        // The offset is that of the '<', because the gap in the byte range includes both angle
        // brackets.
        pContents->m_nPosition = pOut->Tell();
        pContents->m_nWriterId = nWriterId;
        pOut->WriteChar('<');
        // Starting at 1 leaves out the pair of characters that the brackets take. A capacity of 4
        // reserves 10 characters: the loop runs for 1 to 4 and writes 8 zeros, and '<' and '>'
        // make up the rest.
        for (unsigned long long i = 1; i < pContents->m_nReservedSize / 2; ++i) {
            pOut->WriteChar('0');
            pOut->WriteChar('0');
        }
        pOut->WriteChar('>');
        return;
    }
    if (auto* pByteRange = dynamic_cast<CByteRangeObject*>(pObject)) {
        long long nStart = RUV::IsObjectAddress(pOut) ? pOut->Tell() : -1;
        GenerateArray(CObjectPtr(pObject));
        if (!RUV::IsObjectAddress(pOut))
            return;
        pByteRange->m_nPosition = nStart;
        // The length covers the array from bracket to bracket and is the room UpdateByteRange has
        // for the final numbers.
        pByteRange->m_nTextLength = pOut->Tell() - nStart;
        pByteRange->m_nWriterId = nWriterId;
        return;
    }
    // Another special kind: its ordinary form.
    if (pObject->GetType() == CObject::eArray)
        GenerateArray(CObjectPtr(pObject));
    else
        WriteString(pObject->GetStringValue());
}

// Answers whether a value holds a placeholder directly. A reference at the top is resolved once,
// but indirect objects met further down are skipped.
bool CGenerator::ContainsPlaceholder(CObjectPtr const& value)
{
    CObjectPtr top = value;
    if (top->IsReference())
        top = top->GetValueObject();
    // Iterative walk over direct arrays and dictionaries; references are not followed.
    RUV::CObjectBuffer<CObjectPtr> pending;
    pending.push_back(top);
    uint64_t nVisited = 0;
    while (!pending.empty()) {
        CObjectPtr p = pending.back();
        pending.pop_back();
        if (!RUV::IsObjectAddress(p.get()) || p->GetType() == CObject::eIndirect)
            continue;
        // Tested before the type, because a byte range is an array as well and would otherwise be
        // walked like an ordinary one.
        if (p->IsSpecial())
            return true;
        // A cycle of direct objects is not walked forever.
        if (++nVisited > 1000000)
            return false;
        int nType = p->GetType();
        if (nType == CObject::eArray) {
            for (int i = 0, n = p->GetSize(); i < n; ++i)
                pending.push_back(p->GetAt(i));
        } else if (nType == CObject::eDictionary) {
            for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
                pending.push_back(p->GetValue(i));
        }
    }
    return false;
}

// Only the too-long code carries the two numbers into the error; for other codes they are dropped.
void CGenerator::ReportPlaceholderError(TPDFErrorCode code, int64_t nNeeded, int64_t nRoom)
{
    RUV::CContextError* pError;
    if (code == kSignatureTooLong)
        pError = new RUV::CError(code, "l1", static_cast<long long>(nNeeded), "l2", static_cast<long long>(nRoom));
    else
        pError = new RUV::CError(code);
    RUV::IErrorContext::ReportError(m_pFile, pError);
}

bool CGenerator::UpdateByteRange(CObjectPtr const& byteRange)
{
    // No object means there is nothing to patch, which counts as success.
    if (!RUV::IsObjectAddress(byteRange.get()))
        return true;
    auto* pByteRange = dynamic_cast<CByteRangeObject*>(byteRange.get());
    auto* pContents = pByteRange ? dynamic_cast<CContentsObject*>(pByteRange->m_pContents.get()) : nullptr;
    RUV::CBufferedOutputStream* pOut = m_pOutput.get();
    if (!pByteRange || !pContents || !RUV::IsObjectAddress(pOut) || pByteRange->m_nWriterId != m_nId ||
        pContents->m_nWriterId != m_nId || pByteRange->m_nPosition < 0 || pContents->m_nPosition < 0) {
        RUV_LOG_ERROR("Failed to update byte range, because the placeholder was not written to this file.");
        ReportPlaceholderError(kSignatureCreationError, 0, 0);
        return false;
    }
    // The gap runs from c, the '<', up to but not including e, the position after the '>'. With c
    // = 1000 and a capacity of 4096 bytes the reserved size is 8194, so e = 9194; in a file of
    // 10000 bytes the text becomes [0 1000 9194 806].
    long long c = pContents->m_nPosition;
    long long e = c + static_cast<long long>(pContents->m_nReservedSize);
    // The second range ends at the length the file has now, so whatever is appended later is not
    // covered.
    long long L = pOut->GetLength();
    if (e > L) {
        RUV_LOG_ERROR("Failed to update byte range, because the placeholder lies beyond the end of the file.");
        ReportPlaceholderError(kSignatureCreationError, 0, 0);
        return false;
    }
    char text[128];
    size_t n = snprintf(text, sizeof text, "[0 %ld %ld %ld]", static_cast<long>(c), static_cast<long>(e),
                        static_cast<long>(L - e));
    // A longer text would run over the bytes that follow the array.
    if (static_cast<long long>(n) > pByteRange->m_nTextLength) {
        RUV_LOG_ERROR("Failed to update byte range, because the placeholder was too small.");
        ReportPlaceholderError(kSignatureCreationError, static_cast<int64_t>(n), pByteRange->m_nTextLength);
        return false;
    }
    // The object in memory gets the same four numbers as the file.
    pByteRange->SetAt(0, CObjectPtr(new CIntegerObject(0LL)));
    pByteRange->SetAt(1, CObjectPtr(new CIntegerObject(c)));
    pByteRange->SetAt(2, CObjectPtr(new CIntegerObject(e)));
    pByteRange->SetAt(3, CObjectPtr(new CIntegerObject(L - e)));
    NoteEnd();
    int64_t nBack = pOut->Tell();
    if (!pOut->Seek(pByteRange->m_nPosition)) {
        ReportPlaceholderError(kSignatureCreationError, 0, 0);
        return false;
    }
    WriteChars(text, n);
    // Spaces cover what is left of the old text behind the new closing bracket; otherwise digits
    // of the placeholder would remain there. The 17 characters of [0 1000 9194 806] are filled up
    // to the recorded length.
    for (long long i = static_cast<long long>(n); i < pByteRange->m_nTextLength; ++i)
        pOut->WriteChar(' ');
    // Later output continues from where it stood before the patch.
    pOut->Seek(nBack);
    return true;
}

bool CGenerator::UpdateSignature(CObjectPtr const& contents)
{
    if (!RUV::IsObjectAddress(contents.get()))
        return true;
    auto* pContents = dynamic_cast<CContentsObject*>(contents.get());
    RUV::CBufferedOutputStream* pOut = m_pOutput.get();
    if (!pContents || !RUV::IsObjectAddress(pOut) || pContents->m_nWriterId != m_nId || pContents->m_nPosition < 0 ||
        pContents->m_nPosition + static_cast<long long>(pContents->m_nReservedSize) > pOut->GetLength()) {
        RUV_LOG_ERROR("Failed to update signature, because the placeholder was not written to this file.");
        ReportPlaceholderError(kSignatureCreationError, 0, 0);
        return false;
    }
    CString const& value = pContents->m_value;
    // Undoes the constructor's 2 * capacity + 2: a reserved size of 10 gives 10 / 2 - 1 = 4 bytes.
    uint64_t nCapacity = pContents->m_nReservedSize / 2 - 1;
    if (static_cast<uint64_t>(value.GetLength()) > nCapacity) {
        RUV_LOG_ERROR("Failed to update signature, because the placeholder is too small.");
        ReportPlaceholderError(kSignatureTooLong, value.GetLength(), static_cast<int64_t>(nCapacity));
        return false;
    }
    NoteEnd();
    int64_t nBack = pOut->Tell();
    // One past the recorded offset, so that the '<' is kept.
    if (!pOut->Seek(pContents->m_nPosition + 1)) {
        ReportPlaceholderError(kSignatureCreationError, 0, 0);
        return false;
    }
    unsigned char const* p = value.GetData();
    // Two digits for each byte, high half first. A value shorter than the capacity leaves the
    // remaining digits as they are, which after WritePlaceholder are zeros, and the '>' stays in
    // its place.
    for (int i = 0; i < value.GetLength(); ++i) {
        pOut->WriteChar(kSigHex[p[i] >> 4]);
        pOut->WriteChar(kSigHex[p[i] & 15]);
    }
    pOut->Seek(nBack);
    return true;
}

// --- The placeholder kinds -------------------------------------------------------------

CContentsObject::CContentsObject(long long nPosition, unsigned int nCapacity)
    : m_nPosition(nPosition), m_nReservedSize(2ULL * nCapacity + 2), m_nCapacity(nCapacity)
{
    // Alloc is given an int, so a capacity above 0x7FFFFFFF is cut to that value and cannot turn
    // negative.
    m_value.Alloc(static_cast<int>(std::min<unsigned int>(nCapacity, 0x7FFFFFFF)));
}

CContentsObject::~CContentsObject() = default;

bool CContentsObject::OnIsSpecial()
{
    return true;
}

// Keeps the contents object, from which UpdateByteRange later takes the gap. The three values of
// ten digits hold the room open: final offsets of up to ten digits each fit into the text written
// for them.
CByteRangeObject::CByteRangeObject(CObjectPtr const& contents) : m_pContents(contents)
{
    Add(CObjectPtr(new CIntegerObject(0)));
    for (int i = 0; i < 3; ++i)
        Add(CObjectPtr(new CIntegerObject(2147483647)));
}

CByteRangeObject::~CByteRangeObject() = default;

bool CByteRangeObject::OnIsSpecial()
{
    return true;
}

} // namespace PDF
