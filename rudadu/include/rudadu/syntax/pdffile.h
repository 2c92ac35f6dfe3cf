// One PDF file: the streams it is read from and written to, its cross-reference tables,
// the trailer values, the revision list, the security handler, and the loading and
// creation of its indirect objects.
//
// The file is an error context: everything reported through it gets the property "File"
// and travels on to the parent context given to the constructor. It is a plain owned
// object (not counted), used by one thread at a time.
//
// Opening reads the header, walks the chain of cross-reference sections from the last
// "startxref" (classic tables, cross-reference streams and hybrid files, along Prev and
// XRefStm), and rebuilds the table by scanning the input when it is damaged. Objects are
// read on first use, from their offset or from their object stream (at most ten object
// streams keep their decoded data), and drop their value again when only the table holds
// them. Authentication builds the security handler from the Encrypt dictionary; from then
// on strings and stream data are decrypted as objects load.
//
// Hostile input is bounded: a Prev chain ends at the first section met twice, nested
// object loads (a stream Length in an object stream whose Length is in another ...) stop
// at a fixed depth and never re-enter an object being loaded, objects whose values are
// references reach a value within a few steps or read as null (a chain of any length is
// walked link by link, each link read a few times at most), and a reference to a missing
// object makes a placeholder entry only within a small budget.
#pragma once

#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvevent.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvversion.h>

#include <cstdint>

namespace PDF {

class CDocument;
class CFile;
class CGenerator;
class CObjectStream;
class CParser;
class CSecurityHandler;

// Told before each object load and after the cross-reference information was rebuilt by
// scanning. Both hooks do nothing by default.
class CFileEventListener : public RUV::CEventListener<CFileEventListener> {
public:
    ~CFileEventListener() override = default;

    virtual void CFileEvent_OnLoadObject(CFile* pFile, int nObjNumber, int nGenNumber);
    virtual void CFileEvent_RecoveredXRefTable(CFile* pFile);
};

class CFile : public RUV::CBasicErrorContext, public RUV::CEventCaller<CFileEventListener> {
public:
    // The kind of cross-reference data of the file (decides how the next revision's
    // section is written).
    enum TXRefType : int {
        eXRefNone = 0,
        eXRefTable = 1,
        eXRefStream = 2,
        eXRefHybrid = 3,
    };

    // A closed file reporting to the given context.
    explicit CFile(RUV::IErrorContext* pParent);
    ~CFile() override;
    CFile(CFile const&) = delete;
    CFile& operator=(CFile const&) = delete;

    // Prepares a new file on an output stream: the identifier's first element is the
    // given string (16 random bytes when it is empty), the second is random; bCompressed
    // asks for cross-reference streams. Reports 0x80410102 on an unusable stream.
    virtual bool Create(CByteStreamPtr const& pOutput, CString const& id, bool bCompressed);
    // Opens the file over a stream; with bUpdate the next revision is appended to it.
    virtual bool Open(TByteStream* pInput, bool bUpdate);
    // Opens the file over a stream that holds the first nEnd bytes of the source file
    // unchanged (every object of the source's only revision, before its cross-reference
    // section), with the source's table, version and catalog, as one new file: the next
    // section written lists every object and follows on at the stream's end, and the
    // identifier keeps its first element and gets a new second one. So a whole document
    // is written again without its unchanged objects being read, parsed or serialised.
    // The source is one CanOpenCopy accepted and nothing changed since (its checks read
    // every object's head, and are not made again); false (nothing opened) when it is no
    // longer open, encrypted, recovered or of one revision ending at nEnd.
    bool OpenCopy(TByteStream* pStream, CFile& source, long long nEnd);
    // Whether OpenCopy can take the source, cut before its cross-reference section: open,
    // unencrypted, not recovered or linearized, of one revision, every object before the
    // section (but the cross-reference stream at its start), unchanged since it was read
    // and where the table says.
    static bool CanOpenCopy(CFile& source);
    // Flushes what is pending and releases the streams; the flush result (false without
    // a stream).
    virtual bool Close();
    // Lets go of the output stream without writing what is pending: what was written
    // stays as it is, and nothing more (no object, cross-reference section or trailer)
    // reaches the stream. For a file being made whose making failed.
    void DropOutput() noexcept;

    // Attaches the input (and with bUpdate the output) stream.
    bool SetStream(TByteStream* pStream, bool bUpdate);
    bool IsOpen() const;
    bool IsEncrypted() const;
    // True when the file is not encrypted or the password is accepted.
    bool Authenticate(CTextString const& password);

    // Objects.
    // The indirect object with that number (the table's lookup), or empty.
    CObjectPtr GetObject(int nObjNumber, int nGenNumber);
    // Follows a path such as "/Root/Pages/Kids[0]" from the start object (the catalog
    // when the start is empty); a null path gives the start. Empty when a step is missing.
    CObjectPtr GetObject(CObjectPtr const& pStart, char const* szPath);
    // A new indirect object with that number and generation (0 takes the next number,
    // at least 1) and category, or the existing one; its value is made by its first
    // change. Reports 0x8041010B and gives empty when no entry can be made.
    CObjectPtr CreateObject(int nObjNumber, int nGenNumber, TObjStmCategory category);
    // Reads an indirect object's value from the file; true on success. A read that gives
    // no value (it failed, or the object is null) is remembered by the object, which is
    // then not read again at that place until the read epoch changes.
    bool LoadObject(CObjectPtr const& pObject);
    // Changes whenever reads may give other values than before: a password was accepted,
    // the cross-reference information was rebuilt.
    unsigned GetReadEpoch() const noexcept { return m_nReadEpoch; }
    // The number of the outermost load under way (it counts every load that is not made
    // inside another), 0 while nothing is loaded.
    unsigned GetLoadSerial() const noexcept { return m_nLoading > 0 ? m_nLoadSerial : 0; }
    // Writes a changed object now; false without an output stream.
    bool StoreObject(CObjectPtr const& pObject, bool bRecurse);
    // Writes a revision; true on success or when nothing was stored.
    bool Flush();
    // Searches the input of a recovered file for the object; true when found.
    bool RecoverObject(int nObjNumber);
    // Rebuilds cross-reference information by scanning the input for object headers and
    // trailers: into the main table (bKeepTable false) or, for the objects whose recorded
    // place does not hold them, into the candidate table (true). bRequireRoot also takes
    // the trailer values of the scan and demands a catalog.
    bool RecoverXRefTable(bool bKeepTable, bool bRequireRoot);
    // For the parser: whether a reference to the missing object n may get a placeholder
    // entry. True when its entry record exists already; otherwise a bounded budget per
    // opening decides, so that a file cannot make the table grow by naming objects.
    bool AllowPlaceholder(int n);
    // Placeholders for missing objects that needed a new entry block, per opening.
    static constexpr int c_nPlaceholderBudget = 1024;
    // Nested loads bounded in depth; an object being loaded is not loaded again inside.
    static constexpr int c_nMaxLoadDepth = 32;
    // Objects whose values are references to objects whose values are references ...:
    // an object more than this many references away from a value reads as null.
    static constexpr int c_nMaxReferenceChain = 32;
    // One check of a chain follows at most this many links, and the links read by all
    // checks inside one outermost load are bounded too, so a chain of any length costs a
    // few reads per object, whatever order its objects are read in.
    static constexpr int c_nChainWalk = 2 * c_nMaxReferenceChain + 1;
    static constexpr int c_nChainBudget = 16 * c_nChainWalk;
    // Every object stream named by a compressed entry of the main table, sorted by number.
    RUV::CPtrArray<CObjectStream*> const& GetObjectStreams();
    // The object stream with that number (made when the table holds it as an object at an
    // offset), or null.
    CObjectStream* GetObjectStream(int nObjNumber);
    // The parser of the input (null while the file is closed).
    CParser* GetParser() const noexcept { return m_pParser; }
    // A linearized file: its linearization dictionary's L equals the input's length.
    bool IsLinearized() const noexcept { return m_nLinearizedLength != 0; }
    long long GetLinearizedLength() const noexcept { return m_nLinearizedLength; }

    // Sets the version the file is written with (false for a version without a
    // compliance value); raising it in a file whose header exists also sets the catalog's
    // Version.
    bool SetVersion(RUV::CMajorMinorVersion const& version);
    RUV::CMajorMinorVersion const& GetVersion() const noexcept { return m_version; }
    // The version read from the header (no catalog update).
    void SetHeaderVersion(RUV::CMajorMinorVersion const& version) noexcept { m_version = version; }

    // Revisions: the end position (just after "%%EOF") of each revision read, oldest
    // first once opening is complete.
    long long const* GetRevision(int i) const noexcept;
    // The same end, for raising it: a signature whose byte range reaches past the
    // recorded end makes the revision's data hold every signed byte.
    long long* GetRevision(int i) noexcept;
    int GetRevisionCount() const noexcept { return m_revisions.size(); }
    // The file exactly as it was when revision i was written; empty for a bad index.
    CByteStreamPtr GetRevisionData(int i);
    // For the parser: records a revision end; false (nothing added) when it is known.
    bool AddRevision(long long nEnd);
    bool HasRevision(long long nEnd) const noexcept;
    // Whether bytes other than white space follow the end of the last revision: data
    // appended without a cross-reference section and trailer, which no revision (and so
    // no signature of one) covers. Reads at most up to the first such byte.
    bool HasDataAfterLastRevision();

    // Identifiers: a 64-bit digest of the two, and the first; both are made (16 random
    // bytes each) when either is shorter than 16 bytes.
    uint64_t GetID();
    CString const& GetDocumentID();
    CString const& GetIdentifier(int i) const noexcept { return m_aID[i == 1 ? 1 : 0]; }
    CString const& GetFirstID() const noexcept { return m_aID[0]; }
    void SetIdentifier(int i, CString const& id) { m_aID[i == 1 ? 1 : 0] = id; }

    // Trailer values.
    CObjectPtr const& GetTrailer() const noexcept { return m_pTrailer; }
    void SetTrailer(CObjectPtr const& p) { m_pTrailer = p; }
    CObjectPtr const& GetRootObject() const noexcept { return m_pRoot; }
    void SetRootObject(CObjectPtr const& p) { m_pRoot = p; }
    CObjectPtr const& GetInfoObject() const noexcept { return m_pInfo; }
    void SetInfoObject(CObjectPtr const& p) { m_pInfo = p; }
    CObjectPtr const& GetEncryptDictionary() const noexcept { return m_pEncrypt; }
    void SetEncryptDictionary(CObjectPtr const& p) { m_pEncrypt = p; }
    CObjectPtr const& GetLinearizationObject() const noexcept { return m_pLinearization; }

    // The security handler (owned), null when the file is not encrypted. The parser takes
    // it out while it parses compressed objects and puts it back.
    CSecurityHandler* GetHandler() const noexcept { return m_pSecurityHandler; }
    CSecurityHandler* DetachHandler() noexcept;
    void AttachHandler(CSecurityHandler* pHandler) noexcept;

    // The document that uses the file (not owned).
    CDocument* GetDocument() const noexcept { return m_pDocument; }
    void SetDocument(CDocument* pDocument) noexcept { m_pDocument = pDocument; }

    // The input of a file being written does not show what was stored since the last
    // SyncInput: stored objects wait in the output's buffer. Whoever reads the input
    // directly calls SyncInput first (object loads and stream data of the file do).
    CByteStreamPtr const& GetInputStream() const noexcept { return m_pInput; }
    // The input's length (-1 when the stream does not know it), asked of the stream once
    // between two writes of the file: windows on the input are cut to it, and asking a
    // caller's stream may cost it a seek to its end and back.
    long long GetInputLength();
    // Hands what was stored to the output and lets the parser see it; false when the
    // output could not take it.
    bool SyncInput();
    CByteStreamPtr const& GetOutputStream() const noexcept { return m_pOutput; }

    CXRefTable& GetXRefTable() noexcept { return m_xref; }
    CXRefTable& GetCandidateTable() noexcept { return m_candidates; }
    TXRefType GetXRefType() const noexcept { return m_xrefType; }
    void SetXRefType(TXRefType type) noexcept { m_xrefType = type; }
    long long GetLastXRefOffset() const noexcept { return m_nLastXRefOffset; }
    void SetLastXRefOffset(long long n) noexcept { m_nLastXRefOffset = n; }
    bool GetWriteCompressed() const noexcept { return m_bWriteCompressed; }
    void SetWriteCompressed(bool b) noexcept { m_bWriteCompressed = b; }
    bool HasFirstSectionSubsections() const noexcept { return m_bFirstSectionSubsections; }
    void SetFirstSectionSubsections(bool b) noexcept { m_bFirstSectionSubsections = b; }

    // The position of "%PDF-" in the input (-1 when not found); table offsets are
    // relative to it.
    long long GetHeaderOffset() const noexcept { return m_nHeaderOffset; }
    void SetHeaderOffset(long long n) noexcept { m_nHeaderOffset = n; }
    bool HasBinaryMarker() const noexcept { return m_bBinaryMarker; }
    void SetBinaryMarker(bool b) noexcept { m_bBinaryMarker = b; }
    // The cross-reference table was rebuilt by a recovery scan.
    bool IsRecovered() const noexcept { return m_bRebuilt; }
    // Whether opening had to rebuild the table because the sections could not be read.
    bool IsOpenedByRebuild() const noexcept { return m_bOpenedByRebuild; }
    void SetRecovered(bool b) noexcept { m_bRebuilt = b; }
    bool IsTableValid() const noexcept { return m_bTableValid; }

    // The 8-bit name the file reports as its file name: the one set, else the input
    // stream's, else null. Null clears the stored copy.
    char const* GetFileName() const;
    void SetFileName(char const* szName);

    // The compliance the file validates what it reads against, and the checks flag.
    CCompliance const& GetValidateCompliance() const noexcept { return m_validateCompliance; }
    bool GetValidationChecks() const noexcept { return m_bValidationChecks; }
    void SetValidateCompliance(TPDFCompliance compliance, bool bChecks) noexcept;

    // Short compliance names ("pdfa-2u") and codes.
    static TPDFCompliance ConvertCompliance(char const* szName) noexcept { return CCompliance::ConvertCompliance(szName); }
    static TPDFCompliance ConvertCompliance(unsigned short const* szName) noexcept
    {
        return CCompliance::ConvertCompliance(szName);
    }
    static char const* ConvertCompliance(TPDFCompliance compliance) noexcept
    {
        return CCompliance::ConvertCompliance(compliance);
    }

protected:
    // Adds "File" (the file name) to every error reported through the file.
    void OnAddContextInfo(RUV::CContextError* pError) override;

    // Fills the value (and stream data object) of a checked indirect object from the
    // file: from its object stream when the table says it is compressed, else by parsing
    // it at its offset. True on success.
    virtual bool OnLoadObject(CIndirectObject* pObject);
    // Writes one changed object into the output (after the header or revision separator).
    virtual bool OnStoreObject(CObjectPtr const& pObject, bool bRecurse);

    // Releases everything read or written (Close without the flush).
    void ReleaseContents() noexcept;
    // Reads a compressed object from its object stream.
    bool LoadCompressedObject(CIndirectObject* pObject);
    // After a load: a value that is a reference must lead to a value in a few steps; the
    // objects on the way that are too far from one (or on a loop) are cut to null.
    void CheckReferenceChain(CIndirectObject* pObject);
    // The catalog exists (a dictionary; in an encrypted file, an entry of an object
    // stream, which can be read only once the file is authenticated).
    bool HasCatalog();
    bool IsEncryptedCatalog();
    // Raises the version to the catalog's Version when that is higher.
    void ApplyCatalogVersion();
    // Puts a stream that objects were read from at the front of the cache of loaded
    // streams; the stream that falls out of the cache drops its data.
    void CacheObjectStream(CObjectStream* pStream);
    void DeleteObjectStreams() noexcept;
    // Walks the trailer chain and loads the sections; false when it broke off.
    bool ReadSections(int& nLoaded);
    // After a full rebuild: the compressed entries of the object streams the scan found.
    void IndexRecoveredObjectStreams();
    // Root, Info or Encrypt of a table that was rebuilt: the table's object of that number.
    void ResolveAgain(CObjectPtr& pObject);
    // A trailer found by the scan: its Root, Encrypt and Info replace the file's when
    // present, and an ID of two elements replaces both identifiers.
    void TakeTrailerValues(CObjectPtr const& pDictionary);
    // Before a revision that lists every object: the rebuild's candidate places go into
    // the table for the entries that do not place their objects.
    void TakeCandidatesForWriting();
    bool HasCompressedEntries();


    TXRefType m_xrefType = eXRefNone;
    long long m_nHeaderOffset = 0;
    bool m_bBinaryMarker = true;
    long long m_nLastXRefOffset = 0;
    CXRefTable m_xref;
    bool m_bWriteCompressed = false;
    bool m_bFirstSectionSubsections = false;
    // Object streams met (sorted by object number, owned), the ones being filled per
    // category 0 to 8, and the cache of the most recently used loaded ones.
    RUV::CPtrArray<CObjectStream*> m_objectStreams;
    CObjectStream* m_apCurrentObjStm[9] = {};
    CObjectStream* m_apLoadedObjStm[10] = {};
    long long m_nSavedBytes = 0;
    RUV::CBasicArray<long long> m_revisions;
    CObjectPtr m_pTrailer;
    CObjectPtr m_pRoot;
    CObjectPtr m_pEncrypt;
    CObjectPtr m_pInfo;
    CString m_aID[2];
    CObjectPtr m_pLinearization;
    long long m_nLinearizedLength = 0;
    CParser* m_pParser = nullptr;
    RUV::CMajorMinorVersion m_version{1, 4};
    bool m_bHeaderPresent = false;
    bool m_bTableValid = false;
    bool m_bStoredSinceFlush = false;
    // Bytes stored since the last SyncInput may still wait in the generator's buffer;
    // the input was m_nPendingFrom bytes long before them.
    bool m_bOutputPending = false;
    long long m_nPendingFrom = 0;
    // The input's length as last asked, c_nInputLengthUnknown when it must be asked again.
    static constexpr long long c_nInputLengthUnknown = -2;
    long long m_nInputLength = c_nInputLengthUnknown;
    bool m_bSeparatorWritten = false;
    bool m_bRebuilt = false;
    CXRefTable m_candidates;
    CCompliance m_validateCompliance;
    bool m_bValidationChecks = false;
    CSecurityHandler* m_pSecurityHandler = nullptr;
    CByteStreamPtr m_pInput;
    CByteStreamPtr m_pOutput;
    CGenerator* m_pGenerator = nullptr;
    char* m_szFileName = nullptr;
    CDocument* m_pDocument = nullptr;
    int m_nPlaceholderBudget = c_nPlaceholderBudget;
    int m_anLoading[c_nMaxLoadDepth] = {};
    int m_nLoading = 0;
    unsigned m_nReadEpoch = 0;
    // Counts outermost loads; the links the chain checks of the present one may still
    // read; a link the chain check is reading, whose own chain that check follows.
    unsigned m_nLoadSerial = 0;
    int m_nChainBudget = 0;
    CIndirectObject* m_pChainLink = nullptr;
    // Object streams found by a full rebuild (their object numbers), indexed again once
    // the file is authenticated.
    RUV::CBasicArray<int> m_recoveredObjStms;
    bool m_bFullRebuild = false;
    // Opening found the chain of sections unusable and rebuilt the table by scanning: the
    // next revision written lists every object and names no earlier section (see Flush).
    bool m_bOpenedByRebuild = false;

    // --- Storing side: writing objects and revisions, object streams being filled,
    // encryption for writing and signature placeholders (pdffilestore.cpp), and the
    // associations for copying between files (pdffileassociation.cpp). ----------------
public:
    // Stores what an object's value refers to (with bRecurse) and then the object
    // itself; objects that are locked or not dirty are not written. References are
    // followed with an explicit stack, not by recursion, so chains of any length work.
    bool DoStoreObject(CObjectPtr const& pObject, bool bRecurse);
    // Installs a handler for writing: its encryption dictionary becomes the file's and is
    // written (in the clear) at once, and the version is raised to what the encryption
    // needs. The file owns the handler from now on; null removes encryption. True.
    bool Secure(CSecurityHandler* pHandler);
    // Rewrite written signature placeholders in the output; false (reported) when the
    // placeholder was not written here or the value does not fit. Empty pointers: true.
    bool UpdateByteRange(CObjectPtr const& pByteRange);
    bool UpdateSignature(CObjectPtr const& pContents);
    // Writes the object stream being filled for the category; true when there is none.
    bool FlushObjectStream(TObjStmCategory category);
    // The generator writing the output (made on first use; null without output).
    CGenerator* GetGenerator();
    // Whether an object that was changed (dirty with a value) waits to be written.
    bool HasUnwrittenChanges();
    long long GetSavedBytes() const noexcept { return m_nSavedBytes; }
    void AddSavedBytes(long long n) noexcept { m_nSavedBytes += n; }

    // Associations for copying: this file as output of copies from registered inputs.
    // Each registration (as input or as output) is kept on both files, and Close or the
    // destructor of either file dissolves it.
    bool AddInputFile(CFile* pInput);
    void RemoveInputFile(CFile* pInput);
    int GetInputFileNo(CFile const* pInput) const;
    bool AddOutputFile(CFile* pOutput);
    void RemoveOutputFile(CFile* pOutput);
    void SetAssociation(CFile const* pInput, int nInputNumber, int nOutputNumber);
    void RemoveAssociation(CFile const* pInput, CObjectPtr const& pInputObject);
    void RemoveAssociation(CFile const* pInput, int nInputNumber);
    // One-sided forms for files that live on different threads: each changes this file's
    // own records only and never reads the other file, which may be gone. An input that
    // forgets its output no longer reaches it when it closes; an output that forgets an
    // input (or all of them) drops the slot and its object map.
    void ForgetOutputFile(CFile const* pOutput) noexcept;
    void ForgetInputFile(CFile const* pInput) noexcept;
    void ForgetInputFiles() noexcept;
    // This file's object for an object number of an input (generation 0), or empty.
    CObjectPtr GetOutputObject(CFile const* pInput, int nInputNumber);
    // The same, created in this file when the input's number has none yet.
    CObjectPtr CreateOutputObject(CFile const* pInput, int nInputNumber, bool& bCreated, TObjStmCategory category);

protected:
    // Writes one object (into its category's object stream when it may go there).
    bool StoreSingleObject(CObjectPtr const& pObject);
    bool IsObjectStreamCandidate(CObjectPtr const& pObject);
    // Generator, parser, header or revision separator before the first bytes of a
    // revision; false without output.
    bool BeginOutput();
    // Notes the input's end before the first bytes that are not yet synchronised.
    void MarkOutputPending();
    // Lets the parser see what was written after the old end of the input.
    void RefreshInput(long long nOldEnd);
    // Before a revision is written: the version and extension level the encryption
    // needs stand in the header or the catalog.
    void EnsureEncryptionVersion();
    // Loads an object that waits in an object stream being filled; bPending tells
    // whether it is one.
    bool LoadPendingObject(CIndirectObject* pObject, int nStream, int nIndex, bool& bPending);
    // Releases generator, object streams being filled and associations (Close, Open
    // and the destructor, through ReleaseContents).
    void ReleaseStoreState() noexcept;
    void DissolveAssociations() noexcept;

    class CObjectStreamWriter* m_apObjStmWriter[9] = {};
    class CFileAssociations* m_pAssociations = nullptr;
    // The version written in the header by this object (0.0 when it wrote none).
    RUV::CMajorMinorVersion m_writtenHeaderVersion{0, 0};
};

// Replaces both identifiers by 16 random bytes each when either is shorter than 16 bytes.
void CreateIDsIfEmpty(CString aID[2]);

} // namespace PDF
