/*
 * Reads the objects that a PDF file packs into a compressed object stream. Load decodes the stream
 * into memory and reads the index at its start, pairs of object number and offset; LoadObject
 * calls it, checks the requested entry and has a parser read the object at First plus its offset.
 * Input, index and parser are kept between calls until Unload drops them. If the file ended inside
 * the stream's data, objects that may be incomplete are refused.
 */
#include <rudadu/syntax/pdfobjectstream.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfparser.h>
#include <rudadu/syntax/pdfscanner.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <climits>
#include <string>

namespace PDF {

namespace {

// Reported by Load when the decoded data grows past c_nMaxDecodedLength.
constexpr TPDFErrorCode c_errTooLarge = 0x8041010Cu;

} // namespace

CObjectStream::CObjectStream(CObjectPtr const& pStream)
    : CObjectPtr(pStream), m_nObjNumber(pStream->GetObjNumber()), m_pFile(pStream->GetFile())
{
}

CObjectStream::~CObjectStream()
{
    delete m_pParser;
}

void CObjectStream::Unload()
{
    // The parser reads from m_pInput, so it goes first. Clearing the index is what makes the next
    // Load read the stream again.
    delete m_pParser;
    m_pParser = nullptr;
    m_pInput = nullptr;
    m_index.Clear();
    m_nFirst = -1;
    CObjectPtr::operator->()->Unload();
}

// Asks the file for the object by number, with generation 0 as for every compressed object. The
// index must already be loaded; otherwise every position is out of range and the result is empty.
CObjectPtr CObjectStream::GetValue(int nIndex)
{
    if (!m_pFile || nIndex < 0 || nIndex >= m_index.size())
        return CObjectPtr();
    return m_pFile->GetObject(m_index[nIndex].nObjNumber, 0);
}

bool CObjectStream::Load()
{
    // A filled index is the sign that the stream is loaded.
    if (m_index.size() != 0)
        return true;
    RUV_LOG_INFO("Loading ObjStm {:d}.", m_nObjNumber);
    CObject* pStream = CObjectPtr::operator->();
    CObjectPtr const pN = pStream->GetEntry("N");
    long long nEntries = pN->IsNumber() ? pN->Tell() : 0;
    CObjectPtr const pFirst = pStream->GetEntry("First");
    m_nFirst = RUV::IsObjectAddress(pFirst.get()) ? pFirst->Tell() : -1;
    // The index stands before the first object, so with any entries at all the objects cannot
    // begin at 0.
    if (nEntries != 0 && m_nFirst == 0) {
        RUV_LOG_ERROR("Invalid first object position in compressed object stream {:d}", m_nObjNumber);
        return false;
    }
    if (nEntries < 0) {
        RUV_LOG_ERROR("Invalid object count {:d} in compressed object stream {:d}", nEntries, m_nObjNumber);
        return false;
    }

    // The decoded data, kept in memory while the stream is loaded.
    CByteStreamPtr const pDecoded = pStream->GetDecodedStream();
    RUV::CObjectPtr<RUV::CMemoryStream> const pInput(new RUV::CMemoryStream(0, 8192));
    if (pDecoded.IsValid()) {
        unsigned char buffer[8192];
        long long nTotal = 0;
        for (;;) {
            uint64_t const nRead = pDecoded->Read(buffer, sizeof buffer);
            if (nRead == 0)
                break;
            nTotal += static_cast<long long>(nRead);
            // Tested before the piece is written, so the copy in memory does not outgrow the limit
            // however far the data would expand.
            if (nTotal > c_nMaxDecodedLength) {
                // Named to the file: the objects it holds are missing for this.
                std::string const limit = std::to_string(c_nMaxDecodedLength);
                RUV::IErrorContext::ReportError(
                    m_pFile, new CError(c_errTooLarge, m_nObjNumber, "object", m_nObjNumber, "max", limit.c_str()));
                return false;
            }
            if (pInput->Write(buffer, nRead) != nRead)
                return false;
        }
    }
    // Back to the start, as writing left the position at the end.
    pInput->Reset();
    m_pInput = pInput;
    m_bCut = IsCutShort(pStream);
    // Success with an empty index: LoadObject then refuses each position as out of range.
    if (nEntries == 0 || !pDecoded.IsValid())
        return true;

    // Each entry takes at least four bytes of the index ("1 0 "), so the data bounds the
    // count that N may claim.
    long long const nRoom = pInput->GetLength() / 4 + 1;
    // For 400 decoded bytes the limit is 101 entries. The extra one covers a last pair without its
    // closing space: "1 0" has 3 bytes and still gives 1.
    if (nEntries > nRoom)
        nEntries = nRoom;
    if (nEntries > INT_MAX)
        nEntries = INT_MAX;
    m_index.SetSize(static_cast<int>(nEntries)); // entries start zeroed

    RUV::CObjectPtr<RUV::CBufferedInputStream> const pBuffered(new RUV::CMemoryInputStream(pInput.get()));
    TPDFCompliance const compliance = m_pFile ? m_pFile->GetValidateCompliance().GetCompliance() : 0;
    CScanner scanner(pBuffered.get(), pStream, compliance);
    // The text "11 0 12 35" gives object 11 at offset 0 and object 12 at offset 35. A token that
    // is no integer ends the index, and the entries read so far stay usable.
    for (int i = 0; i < m_index.size(); ++i) {
        if (!scanner.GetToken() || scanner.GetTokenKind() != CScanner::eTokenInteger)
            break;
        long long const nObj = scanner.GetIntegerValue();
        // Numbers that do not fit become 0 rather than being cut down to the number of some other
        // object.
        m_index[i].nObjNumber = nObj < 0 || nObj > INT_MAX ? 0 : static_cast<int>(nObj);
        if (!scanner.GetToken() || scanner.GetTokenKind() != CScanner::eTokenInteger) {
            // A number without an offset: -1 makes LoadObject refuse the entry, where the zero
            // from SetSize would pass for the first object.
            m_index[i].nOffset = -1;
            break;
        }
        m_index[i].nOffset = scanner.GetIntegerValue();
    }
    pInput->Reset();
    return true;
}

bool CObjectStream::IsCutShort(CObject* pStream)
{
    // The data the file holds for the stream is shorter than its Length: the file ended
    // inside it, and the decoded data ends where the file did.
    CObjectPtr pLength = pStream->GetEntry("Length");
    // Length may itself be a reference. The limit of 8 steps ends the search if references lead in
    // a circle.
    for (int i = 0; i < 8 && pLength->IsReference(); ++i)
        pLength = pLength->GetValueObject();
    if (!pLength->IsNumber())
        return false;
    long long const nDeclared = pLength->Tell();
    CByteStreamPtr const pRaw(pStream->GetStream());
    if (!pRaw.IsValid())
        return false;
    long long const nHeld = pRaw->GetLength();
    // A negative length is not taken as a sign of a cut. With a Length of 1000, 600 bytes held
    // mean cut short, 1000 or more do not.
    return nHeld >= 0 && nHeld < nDeclared;
}

// Gives the position in the decoded data where the next object starts, which is where this one
// ends: with First at 20 and a next offset of 35 that is 55. Entries with a negative offset are
// skipped, and -1 means that no later object is known.
long long CObjectStream::GetNextOffset(int nIndex) const
{
    for (int i = nIndex + 1; i < m_index.size(); ++i) {
        long long const nNext = m_index[i].nOffset;
        if (m_index[i].nObjNumber == 0 && nNext == 0)
            break; // entries the index never filled
        if (nNext >= 0 && m_nFirst <= LLONG_MAX - nNext)
            return m_nFirst + nNext;
    }
    return -1;
}

// The file's own table says which stream and position hold an object. The number in the stream's
// index must agree, or another object would be returned under this number.
bool CObjectStream::IsEntryFor(int nStream, int nIndex, int nCount, int nEntry, CObjectPtr const& pObject)
{
    if (nIndex < 0 || nIndex >= nCount) {
        RUV_LOG_ERROR("Requested object index {:d} exceeds object stream index of object stream {:d}.", nIndex,
                      nStream);
        return false;
    }
    if (nEntry != pObject->GetObjNumber()) {
        RUV_LOG_ERROR("Object number mismatch in compressed object stream {:d}: {:d} {:d}", nStream,
                      pObject->GetObjNumber(), nEntry);
        return false;
    }
    return true;
}

CObjectPtr CObjectStream::LoadObject(CObjectPtr const& pObject, int nIndex)
{
    if (!Load())
        return CObjectPtr();
    if (!IsEntryFor(m_nObjNumber, nIndex, m_index.size(), GetEntryObjNumber(nIndex), pObject))
        return CObjectPtr();
    SEntry const entry = m_index[nIndex];
    // The sum is tested by subtraction, since adding first could already overflow.
    if (entry.nOffset < 0 || m_nFirst > LLONG_MAX - entry.nOffset) {
        RUV_LOG_ERROR("Invalid object position in compressed object stream {:d}", m_nObjNumber);
        return CObjectPtr();
    }
    // In data cut short, objects follow one another: one is whole when the next begins
    // within what was decoded. The last one's end is not known, and a number cut anywhere
    // still reads as a number: it is taken only as a dictionary or array that closes
    // (the parser refuses one that runs into the end).
    long long const nNext = m_bCut ? GetNextOffset(nIndex) : -1;
    // Equal is still whole: with 55 decoded bytes, a next object at 55 means that this one was
    // decoded completely, while one at 56 means that it was not.
    if (m_bCut && nNext > m_pInput->GetLength()) {
        RUV_LOG_ERROR("Object {:d} of compressed object stream {:d} was cut off with the stream's data.",
                      pObject->GetObjNumber(), m_nObjNumber);
        return CObjectPtr();
    }
    // Built for the first object and reused for the others, each of which gives its own position
    // to ParseCompressedObject.
    if (!m_pParser) {
        RUV::CObjectPtr<RUV::CBufferedInputStream> const pBuffered(new RUV::CMemoryInputStream(m_pInput.get()));
        m_pParser = new CParser(m_pFile, pBuffered.get());
    }
    CObjectPtr pResult = m_pParser->ParseCompressedObject(pObject, m_nFirst + entry.nOffset);
    // The last object of cut data: 123 cut after two digits would read as 12, so numbers, names
    // and the like are dropped here.
    if (m_bCut && nNext < 0 && RUV::IsObjectAddress(pResult.get()) && !pResult->IsDictionary() &&
        !pResult->IsArray()) {
        RUV_LOG_ERROR("Object {:d} of compressed object stream {:d} was cut off with the stream's data.",
                      pObject->GetObjNumber(), m_nObjNumber);
        pResult->Unload();
        pResult = CObjectPtr();
    }
    if (!RUV::IsObjectAddress(pResult.get()))
        RUV_LOG_INFO("Failed to parse compressed object {:d} at index {:d} in object stream {:d}.",
                     pObject->GetObjNumber(), nIndex, m_nObjNumber);
    return pResult;
}

} // namespace PDF
