// Embedded files: creation from streams and paths, loading from a file spec,
// and storing the file spec and its embedded file stream.
#include <rudadu/document/pdfembeddedfile.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/document/pdfpagetree.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/system/ruvfile.h>
#include <duzuru/net/ruvhttpclient.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace PDF {

namespace {

using TText = CEmbeddedFile::TText;

// Both defaults hold for newly created files only: Load replaces them, with an empty string where
// the file has no entry.
constexpr char const* c_szDefaultRelationship = "Unspecified";
constexpr char const* c_szDefaultMimeType = "application/octet-stream";

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

CObjectPtr TextStringObject(TText const& text)
{
    CTextString string;
    string = text.data();
    return CObjectPtr(new CStringObject(string));
}

// Null compares like an empty text, so setting null on an empty text is no change.
bool SameText(TText const& text, unsigned short const* szOther)
{
    static unsigned short const szEmpty[] = {0};
    return text == (szOther ? szOther : szEmpty);
}

bool Given(unsigned short const* szText)
{
    return szText && *szText;
}

// Whether the array holds the object itself: the same instance, or the same indirect
// object of the same file.
bool ArrayHolds(CObjectPtr const& pArray, CObject* pObject)
{
    if (!pArray->IsArray())
        return false;
    // Object number 0 marks a direct object. Without the test below, two unrelated direct
    // dictionaries would both have number 0 and count as the same one.
    int const nObjNumber = pObject->GetObjNumber();
    int const nSize = pArray->GetSize();
    for (int i = 0; i < nSize; ++i) {
        CObjectPtr const pItem = pArray->GetAt(i);
        if (pItem.get() == pObject)
            return true;
        if (nObjNumber != 0 && pItem->GetObjNumber() == nObjNumber && pItem->GetFile() == pObject->GetFile())
            return true;
    }
    return false;
}

CDate CurrentLocalDate()
{
    CDate date;
    date.SetLocalTime(nullptr, RUV::CDate::eFieldsFromTime);
    return date;
}

} // namespace

CEmbeddedFile::CEmbeddedFile() : m_afRelationship(c_szDefaultRelationship), m_mimeType(c_szDefaultMimeType)
{
    m_bModified = true;
}

CEmbeddedFile::~CEmbeddedFile() = default;

RUV::CObjectPtr<CEmbeddedFile> CEmbeddedFile::Create(CByteStreamPtr const& pStream, RUV::IErrorContext*,
                                                     unsigned short const* szFileName, int nAssociate,
                                                     unsigned short const* szAFRelationship,
                                                     unsigned short const* szMimeType, unsigned short const* szDesc,
                                                     CDate const* pModDate)
{
    // An unusable stream gives an empty pointer, so callers must test the result. Null or empty
    // texts leave the constructor's values in place, for instance "application/octet-stream" for
    // the MIME type.
    if (!RUV::IsObjectAddress(pStream.get()) || !pStream->IsValid())
        return RUV::CObjectPtr<CEmbeddedFile>();
    RUV::CObjectPtr<CEmbeddedFile> pFile(new CEmbeddedFile());
    pFile->SetStream(pStream.get());
    // The given name wins, then the name the stream itself knows. A stream without one, such as
    // data in memory, leaves the file name empty.
    if (Given(szFileName)) {
        pFile->m_fileName = szFileName;
    } else if (char const* szPath = pStream->GetFileName(); szPath && *szPath) {
        RUV::CFile const path(szPath);
        pFile->m_fileName = LocalToUTF16(path.GetName());
    }
    pFile->SetAssociate(nAssociate);
    if (Given(szAFRelationship))
        pFile->SetAFRelationship(UTF16ToLocal(szAFRelationship).data());
    if (Given(szMimeType))
        pFile->SetMimeType(UTF16ToLocal(szMimeType).data());
    if (Given(szDesc))
        pFile->SetDesc(szDesc);
    // A created file always gets a modification date: a missing or invalid one is replaced by the
    // current time.
    pFile->SetModDate(pModDate && pModDate->IsValid() ? *pModDate : CurrentLocalDate());
    return pFile;
}

RUV::CObjectPtr<CEmbeddedFile> CEmbeddedFile::Create(char const* szPath, RUV::IErrorContext* pErrorContext,
                                                     unsigned short const* szFileName, int nAssociate,
                                                     unsigned short const* szAFRelationship,
                                                     unsigned short const* szMimeType, unsigned short const* szDesc,
                                                     CDate const* pModDate)
{
    if (!szPath)
        return RUV::CObjectPtr<CEmbeddedFile>();
    CByteStreamPtr const pStream(RUV::CURLStream::Create(szPath, pErrorContext));
    if (!RUV::IsObjectAddress(pStream.get()) || !pStream->IsValid())
        return RUV::CObjectPtr<CEmbeddedFile>();
    // Declared outside the block because pModDate may point to it until the call at the end. The
    // date is the caller's if there is one, else the last write time of an existing local file,
    // else the current time, which the other Create fills in. A caller's invalid date is not
    // replaced by the file time but by the current time.
    CDate fileDate;
    if (!pModDate) {
        RUV::CFile const file(szPath);
        if (std::strncmp(szPath, "http:", 5) != 0 && file.Exists()) {
            RUV::CTime const time(file.GetLastWriteTime());
            fileDate.SetLocalTime(&time, RUV::CDate::eFieldsFromTime);
            pModDate = &fileDate;
        }
    }
    return Create(pStream, pErrorContext, szFileName, nAssociate, szAFRelationship, szMimeType, szDesc, pModDate);
}

// ---------------------------------------------------------------------------------------
// Setters

void CEmbeddedFile::SetStream(TByteStream* pStream)
{
    m_pStream = RUV::IsObjectAddress(pStream) ? pStream : nullptr;
    // Size and checksum described the previous data. With -1, StoreEmbeddedFile takes the size
    // from the new stream or writes none.
    m_nSize = -1;
    m_checkSum.Clear();
    // Three flags with different reach: m_bModified makes Store rewrite the file spec,
    // m_bDataChanged makes StoreEmbeddedFile rewrite the stream's dictionary, and
    // m_bStreamReplaced makes it encode the data again.
    m_bStreamReplaced = true;
    m_bModified = true;
    m_bDataChanged = true;
}

// The name lives in the file spec alone, so m_bDataChanged stays as it is and the embedded stream
// is not written again. The same goes for the description and the relationship.
void CEmbeddedFile::SetFileName(unsigned short const* szFileName)
{
    if (SameText(m_fileName, szFileName))
        return;
    // Null is not assigned, so clearing first is what makes it empty the name.
    m_fileName.Clear();
    if (szFileName)
        m_fileName = szFileName;
    m_bModified = true;
}

void CEmbeddedFile::SetDesc(unsigned short const* szDesc)
{
    if (SameText(m_desc, szDesc))
        return;
    m_desc.Clear();
    if (szDesc)
        m_desc = szDesc;
    m_bModified = true;
}

// Dates are stored in the "Params" of the embedded stream, so both flags are needed: without
// m_bModified, Store returns before it reaches the stream; without m_bDataChanged, the stream is
// returned as it was.
void CEmbeddedFile::SetModDate(CDate const& date)
{
    m_modDate = date;
    m_bModified = true;
    m_bDataChanged = true;
}

void CEmbeddedFile::SetCreationDate(CDate const& date)
{
    m_creationDate = date;
    m_bModified = true;
    m_bDataChanged = true;
}

// -1 means not associated, 0 the document, and 1 or more a page number, as Load determines them.
// Store writes "AFRelationship" for 0 and above only.
void CEmbeddedFile::SetAssociate(int nAssociate)
{
    if (m_nAssociate == nAssociate)
        return;
    m_nAssociate = nAssociate;
    m_bModified = true;
}

void CEmbeddedFile::SetAFRelationship(char const* szRelationship)
{
    char const* szNew = szRelationship ? szRelationship : "";
    if (m_afRelationship == szNew)
        return;
    m_afRelationship = szNew;
    m_bModified = true;
}

// The type is the "Subtype" of the embedded stream and not part of the file spec, hence
// m_bDataChanged here but not in SetAFRelationship.
void CEmbeddedFile::SetMimeType(char const* szMimeType)
{
    char const* szNew = szMimeType ? szMimeType : "";
    if (m_mimeType == szNew)
        return;
    m_mimeType = szNew;
    m_bModified = true;
    m_bDataChanged = true;
}

// SetStream clears the checksum, so a checksum for new data has to be set after the stream.
void CEmbeddedFile::SetCheckSum(CString const& checkSum)
{
    if (m_checkSum != checkSum)
        m_checkSum = checkSum;
}

void CEmbeddedFile::SetIdentifier(CString const& identifier)
{
    if (m_identifier != identifier)
        m_identifier = identifier;
}

void CEmbeddedFile::AddCIField(unsigned short const* szName, CObjectPtr const& pValue)
{
    if (!RUV::IsObjectAddress(m_pCollectionItem.get()))
        m_pCollectionItem = new CDictionaryObject();
    RUV::CBasicString<char> name;
    if (szName) {
        // The first call only measures, the second fills the buffer. std::string keeps a zero
        // behind its characters, so c_str() ends properly whether or not the count includes the
        // terminator.
        size_t const nUtf8 = UTF16_to_UTF8(szName, static_cast<size_t>(-1), nullptr, 0);
        if (nUtf8 > 0) {
            std::string buffer(nUtf8, '\0');
            UTF16_to_UTF8(szName, static_cast<size_t>(-1), buffer.data(), buffer.size());
            name = buffer.c_str();
        }
    }
    if (name.empty())
        return;
    // These three names go to the members that Store and StoreEmbeddedFile write to "Desc" and
    // "Params"; other names are collected in m_pCollectionItem and reach the file as "CI".
    if (name == "Desc") {
        // A value that is no string leaves the text empty and so removes the description.
        TText text;
        if (pValue->IsString())
            GetTextOf(pValue->GetStringValue(), text);
        SetDesc(text.data());
    } else if (name == "ModDate") {
        SetModDate(CDate(pValue));
    } else if (name == "CreationDate") {
        SetCreationDate(CDate(pValue));
    } else {
        m_pCollectionItem->AddEntry(name.data(), pValue);
    }
}

// The stored name comes from the document, so only the leaf that GetSafeLeafName yields is joined
// to the folder; when it yields none, nothing is written. An already existing file of that name
// makes the call fail.
bool CEmbeddedFile::SaveToFolder(char const* szFolder, RUV::CBasicString<char>* pPath)
{
    TText leaf;
    if (!szFolder || !*szFolder || !CFileSpec::GetSafeLeafName(m_fileName, leaf))
        return false;
    std::string path = szFolder;
    if (path.back() != '/')
        path += '/';
    path += UTF16ToLocal(leaf.data()).data();
    // A new file only: nothing that is there already, nor what a link points to, is
    // overwritten.
    int const nDescriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (nDescriptor < 0)
        return false;
    // The inner block ends the life of the output stream before the result is judged and a partial
    // file removed.
    bool bOk = true;
    {
        CByteStreamPtr const pOut(new RUV::CFileStream(nDescriptor, RUV::CFileStream::eWrite, true));
        TByteStream* pData = m_pStream.get();
        // Without data the call still succeeds and leaves an empty file.
        if (RUV::IsObjectAddress(pData)) {
            // Rewound before the copy, since earlier readers may have left the position anywhere,
            // and again afterwards for the next reader.
            pData->Reset();
            unsigned char buffer[16384];
            for (;;) {
                // Negative is an error and 0 the end. From a stream that fills the buffer, 40000
                // bytes arrive as 16384, 16384 and 7232, then 0.
                int64_t const nRead = pData->Read2(buffer, sizeof buffer);
                if (nRead < 0) {
                    bOk = false;
                    break;
                }
                if (nRead == 0)
                    break;
                if (!pOut->WriteAll(buffer, static_cast<uint64_t>(nRead))) {
                    bOk = false;
                    break;
                }
            }
            pData->Reset();
        }
    }
    if (!bOk) {
        // O_EXCL guarantees that this call created the file, so removing the partial copy takes
        // away nothing older.
        std::remove(path.c_str());
        return false;
    }
    // Set on success only; after a failure the caller's string is unchanged.
    if (pPath)
        *pPath = path.c_str();
    return true;
}

// ---------------------------------------------------------------------------------------
// Loading

bool CEmbeddedFile::Load(PDF::CObject* pObject, CDocument* pDocument)
{
    if (!RUV::IsObjectAddress(pObject) || !CSemanticObject::Load(pObject))
        return false;
    // A file name is the one thing a file spec must yield here. Without an embedded stream the
    // load still succeeds, with m_pStream empty.
    CFileSpec const spec{CObjectPtr(pObject)};
    if (!spec.GetFileName(m_fileName, nullptr))
        return false;

    CObjectPtr const pStream = spec.GetEmbeddedFile(nullptr);
    char const* szSubtype = pStream->IsStream() ? pStream->GetEntry("Subtype")->GetName() : nullptr;
    // A missing "Subtype" becomes an empty string instead of the constructor's default, so storing
    // does not add a type the file never had.
    m_mimeType = szSubtype ? szSubtype : "";
    CObjectPtr const pParams = pStream->IsStream() ? pStream->GetEntry("Params") : CObjectPtr();
    if (pParams->IsDictionary()) {
        CDate const modDate(pParams->GetEntry("ModDate"));
        // An absent or unreadable date leaves the member alone, and StoreEmbeddedFile writes valid
        // dates only.
        if (modDate.IsValid())
            m_modDate = modDate;
        CDate const creationDate(pParams->GetEntry("CreationDate"));
        if (creationDate.IsValid())
            m_creationDate = creationDate;
        CObjectPtr const pSize = pParams->GetEntry("Size");
        if (pSize->IsNumber())
            m_nSize = pSize->GetIntegerValue();
        CObjectPtr const pCheckSum = pParams->GetEntry("CheckSum");
        if (pCheckSum->IsString())
            m_checkSum = pCheckSum->GetStringValue();
    }
    if (pStream->IsStream()) {
        m_pStream = pStream->GetDecodedStream();
        // The file's own stream stays the embedded file stream: what it stores keeps its
        // data and filters.
        m_pEmbeddedFileStream = pStream;
    } else {
        m_pStream = nullptr;
        m_pEmbeddedFileStream = nullptr;
    }
    // The data now comes from the file itself. A later change of a date or the MIME type then
    // rewrites the dictionary without encoding the data again.
    m_bStreamReplaced = false;

    spec.GetDescription(m_desc);
    char const* szRelationship = spec.GetAFRelationship();
    m_afRelationship = szRelationship ? szRelationship : "";
    // The file's own /CI stays as it is; AddCIField starts a new one.

    m_nAssociate = -1;
    // The catalog is looked at first and gives 0; only if it does not list the file are all pages
    // searched. The loop runs to the end, so a file listed by pages 2 and 5 gets 5. Listed
    // nowhere, it keeps -1.
    if (pDocument) {
        if (ArrayHolds(pDocument->GetCatalog()->GetEntry("AF"), pObject)) {
            m_nAssociate = 0;
        } else if (CBTree* pTree = pDocument->GetPageTree()) {
            int const nPages = pTree->GetPageCount();
            for (int nPage = 1; nPage <= nPages; ++nPage) {
                if (ArrayHolds(pTree->GetPage(nPage)->GetEntry("AF"), pObject))
                    m_nAssociate = nPage;
            }
        }
    }
    m_bUsedInAnnot = pObject->GetUserData() != nullptr;
    // Members and file agree now, so Store returns the object untouched until a setter changes
    // something.
    m_bModified = false;
    m_bDataChanged = false;
    return true;
}

// ---------------------------------------------------------------------------------------
// Storing

PDF::CObject* CEmbeddedFile::Store(CDocument* pDocument)
{
    // An unchanged file that already has its object is not written again, so repeated calls cost
    // nothing.
    if (RUV::IsObjectAddress(m_pObject) && !m_bModified)
        return m_pObject;
    // Clearing the flag this early does not lose a new file: if creating the object fails below,
    // m_pObject stays empty and the next call gets past the test above.
    m_bModified = false;
    if (!RUV::IsObjectAddress(m_pObject)) {
        if (!pDocument || !pDocument->GetFile())
            return nullptr;
        CObjectPtr const pSpec = pDocument->GetFile()->CreateObject(
            0, 0, pDocument->GetObjStmCategory(CDocument::eKindEmbeddedFile));
        if (!RUV::IsObjectAddress(pSpec.get()))
            return nullptr;
        // The base version is called on purpose. It attaches the new, still empty object, while
        // CEmbeddedFile::Load would look for a file name in it and read its members from it.
        CSemanticObject::Load(pSpec.get());
        m_bModified = false;
    }
    CObjectPtr const pEF(new CDictionaryObject());
    // The stream comes first because "EF" has to refer to it. If it cannot be created, "EF" is
    // written as an empty dictionary.
    PDF::CObject* pData = StoreEmbeddedFile(pDocument);
    if (RUV::IsObjectAddress(pData))
        pEF->AddEntry("F", CObjectPtr(pData));

    m_pObject->AddEntry("Type", Name("Filespec"));
    CObjectPtr const pName = TextStringObject(m_fileName);
    m_pObject->AddEntry("F", pName);
    // "UF" gets a string object of its own with the same value, so the two entries do not share
    // one instance.
    m_pObject->AddEntry("UF", CObjectPtr(new CStringObject(pName->GetStringValue())));
    // An emptied description must also disappear from a loaded file spec, hence the deletion;
    // GetIndex is negative when the entry is absent.
    if (!m_desc.empty())
        m_pObject->AddEntry("Desc", TextStringObject(m_desc));
    else if (m_pObject->GetIndex("Desc") >= 0)
        m_pObject->DeleteEntry("Desc");
    m_pObject->AddEntry("EF", pEF);
    // The relationship is written only for an associated file. Going from 0 to -1 removes the
    // entry but keeps m_afRelationship, so associating the file again brings it back.
    if (m_nAssociate >= 0)
        m_pObject->AddEntry("AFRelationship", Name(m_afRelationship));
    else if (m_pObject->GetIndex("AFRelationship") >= 0)
        m_pObject->DeleteEntry("AFRelationship");

    // m_pCollectionItem is a direct dictionary that only gathers fields; its entries are copied to
    // a new indirect object. Without added fields this step is skipped and a loaded "CI" stays.
    if (RUV::IsObjectAddress(m_pCollectionItem.get()) && pDocument && pDocument->GetFile()) {
        CObjectPtr const pCI = pDocument->GetFile()->CreateObject(
            0, 0, pDocument->GetObjStmCategory(CDocument::eKindEmbeddedFile));
        if (RUV::IsObjectAddress(pCI.get())) {
            for (int n = m_pCollectionItem->GetBegin(); n != m_pCollectionItem->GetEnd();
                 n = m_pCollectionItem->GetNext(n))
                pCI->AddEntry(m_pCollectionItem->GetKey(n), m_pCollectionItem->GetValue(n));
            pCI->Store(true);
            m_pObject->AddEntry("CI", pCI);
        }
    }
    m_pObject->Store(true);
    return m_pObject;
}

PDF::CObject* CEmbeddedFile::StoreEmbeddedFile(CDocument* pDocument)
{
    if (!RUV::IsObjectAddress(m_pEmbeddedFileStream.get())) {
        if (!pDocument || !pDocument->GetFile())
            return nullptr;
        // A stream object must not lie inside an object stream, hence eObjStmCategoryNone, unlike
        // the file spec.
        m_pEmbeddedFileStream = pDocument->GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
        if (!RUV::IsObjectAddress(m_pEmbeddedFileStream.get()))
            return nullptr;
        // A new object has no data yet, so it must go through the encoding below even if SetStream
        // was never called.
        m_bStreamReplaced = true;
    } else if (!m_bDataChanged) {
        return m_pEmbeddedFileStream.get();
    }

    // "Params" is built anew from the members and replaces the old dictionary, so a value that is
    // to survive has to be held in a member.
    CObjectPtr const pParams(new CDictionaryObject());
    // A loaded size of 500 is kept when only the date changed. After SetStream with 1200 bytes it
    // becomes 1200; an empty new stream leaves -1, and no "Size" is written.
    long long nSize = m_nSize;
    if (m_bStreamReplaced && RUV::IsObjectAddress(m_pStream.get()) && m_pStream->GetLength() > 0)
        nSize = m_pStream->GetLength();
    if (nSize >= 1) {
        pParams->AddEntry("Size", CObjectPtr(new CIntegerObject(nSize)));
        m_nSize = nSize;
    }
    if (!m_checkSum.IsEmpty())
        pParams->AddEntry("CheckSum", CObjectPtr(new CStringObject(m_checkSum)));
    // A file without a date gets none: an empty date is no date string.
    if (m_modDate.IsValid())
        pParams->AddEntry("ModDate", static_cast<CObjectPtr>(m_modDate));
    if (m_creationDate.IsValid())
        pParams->AddEntry("CreationDate", static_cast<CObjectPtr>(m_creationDate));

    m_pEmbeddedFileStream->AddEntry("Type", Name("EmbeddedFile"));
    if (!m_mimeType.IsEmpty())
        m_pEmbeddedFileStream->AddEntry("Subtype", Name(m_mimeType));
    else if (m_pEmbeddedFileStream->GetIndex("Subtype") >= 0)
        m_pEmbeddedFileStream->DeleteEntry("Subtype");
    m_pEmbeddedFileStream->AddEntry("Params", pParams);

    // Only replaced data is encoded. Otherwise just the dictionary changes, and the stored bytes
    // stay as they are.
    if (m_bStreamReplaced) {
        // Without a stream an empty one is encoded, so the object becomes a valid stream of length
        // zero.
        CByteStreamPtr const pData =
            RUV::IsObjectAddress(m_pStream.get()) ? m_pStream : CByteStreamPtr(new RUV::CMemoryStream());
        // Whoever looked at the data before (the invoice check reads it) left it
        // anywhere: the stored file starts at its first byte.
        pData->Reset();
        m_pEmbeddedFileStream->Encode(pData.get(), "FlateDecode", CObjectPtr::Null);
        m_pEmbeddedFileStream->Store(true);
        // From here on readers get the data from the stored object and no longer from the caller's
        // source, which this class lets go of.
        m_pStream = m_pEmbeddedFileStream->GetDecodedStream();
        m_bStreamReplaced = false;
    } else {
        m_pEmbeddedFileStream->Store(true);
    }
    // Cleared only after the stream was stored; the early returns with null leave it set.
    m_bDataChanged = false;
    return m_pEmbeddedFileStream.get();
}

} // namespace PDF
