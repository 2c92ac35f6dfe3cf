// Indirect objects: one numbered object of a PDF file (object n, generation g).
//
// An indirect object holds the object's value (for a stream, its dictionary) and, for a
// stream, a stream data object. The value is loaded from the file on first use and dropped
// again as soon as only the file's cross-reference table still refers to the indirect
// object (reference count 1), so a large document can be walked without holding it in
// memory; a lock keeps the value loaded. Every operation of the object model is applied to
// the value, so a reference and its target answer alike. Changes mark the object dirty,
// which tells the file to write it; a dirty object is never unloaded.
//
// The object is also the error context of whatever is reported while it is read: it adds
// its object number ("Object No.") and passes the report on to its file.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvobject.h>

#include <cstdint>

namespace PDF {

class CIndirectObject : public CObject {
public:
    // Objects without an object number: -1 a trailer dictionary or cross-reference stream
    // (made by the file and the parser), -2 an inline image (made by content parsers).
    enum TSpecialType : int {
        eSpecialTrailer = -1,
        eSpecialInlineImage = -2,
    };

    // Object number, generation, owning file (not counted), position in the file (-1 for
    // a new object not yet written) and object-stream category.
    CIndirectObject(int nObjNumber, int nGenNumber, CFile* pFile, long long nPosition, TObjStmCategory category);
    // A special object: object number -1, the type in place of the generation, category 9.
    CIndirectObject(TSpecialType type, CFile* pFile, long long nPosition);
    ~CIndirectObject() override;

    // Serialises the unloading of indirect objects at count 1 against their final release
    // on another thread: every indirect object registers here with the guard it carries.
    static RUV::SelfDestructionTracker& s_selfDestructionTracker;

    // For the file and the parser only: store a loaded value or stream data object without
    // marking the object dirty. Everybody else uses SetValueObject and SetStreamObject.
    void SetLoadedValue(CObjectPtr const& pValue);
    void SetLoadedStreamObject(CObjectPtr const& pStreamObject);
    // The loaded value as it is, without loading (empty while unloaded).
    CObject* GetLoadedValue() const noexcept { return m_pValue.get(); }
    CObject* GetLoadedStreamObject() const noexcept { return m_pStreamObject.get(); }
    bool IsLoaded() const noexcept { return RUV::IsObjectAddress(m_pValue.get()); }
    // Dirty and holding nothing: made for a reference to a missing object (or created and
    // never given content). It reads as null, is no change, and is never written.
    bool IsPlaceholder() const noexcept
    {
        return m_nPosition < 0 && !IsLoaded() && !RUV::IsObjectAddress(m_pStreamObject.get()) && m_nObjNumber > 0;
    }
    int GetLockCount() const noexcept { return m_nLockCount; }
    // For the file: reading at the object's present position gave no value, so that later
    // questions answer null at once instead of reading (and reporting) again. A new
    // position or another read epoch of the file ends it.
    void RememberEmptyRead(unsigned nEpoch) noexcept
    {
        m_nEmptyReadAt = m_nPosition;
        m_nEmptyReadEpoch = nEpoch;
    }
    // For the file: reading failed inside the outermost load numbered nLoad (and what it
    // read on its way), which does not try it again. Another outermost load does, since
    // the failure may owe itself to the nesting.
    void RememberFailedLoad(unsigned nLoad) noexcept { m_nFailedInLoad = nLoad; }
    // Whether reading now would give nothing, by what was remembered: in that read epoch,
    // or in that outermost load (0 while the file loads nothing).
    bool IsKnownEmpty(unsigned nEpoch, unsigned nLoad) const noexcept
    {
        return (m_nEmptyReadAt == m_nPosition && m_nEmptyReadEpoch == nEpoch) ||
               (nLoad != 0 && m_nFailedInLoad == nLoad);
    }
    // For the file: the reference chain through this object was reported as cut in that
    // read epoch, so cutting it further on is not reported again.
    void MarkReportedChain(unsigned nEpoch) noexcept { m_nReportedChainEpoch = nEpoch + 1; }
    bool IsOnReportedChain(unsigned nEpoch) const noexcept { return m_nReportedChainEpoch == nEpoch + 1; }
    // Sets the object number (the parser numbers special objects it reads).
    void SetObjNumber(int nObjNumber) noexcept { m_nObjNumber = nObjNumber; }

    // One decoding step of the stream data: the filter of that name with its decode
    // parameters over the source (empty, with a report, for an unknown filter). Defined
    // with the stream kinds (pdfstreamobject.cpp), like the three stream hooks below.
    CByteStreamPtr Decode(char const* szFilter, CObject* pDecodeParms, TByteStream* pSource);
    // The decoded data of byte filters, ended where it exceeds what deflate could make of
    // the nRaw bytes of data (reported once); image codecs' data as it is.
    CByteStreamPtr BoundDecoded(CByteStreamPtr const& pDecoded, CObjectPtr const& pFilters, int64_t nRaw);

protected:
    // The table moves and tears down the objects it owns.
    friend class CXRefTable;

    RUV::CErrorHandler* OnGetErrorHandler() override;
    void OnReportError(RUV::CContextError* pError) override;
    void OnReport(TPDFErrorCode code, va_list args) override;
    void OnAddContextInfo(RUV::CContextError* pError) override;

    int OnGetType() const override;
    bool OnIsDirty() override;
    void OnSetDirty(bool bDirty) override;
    bool OnIsEqual(CObject const& other) override;
    bool OnIsNotEqual(CObject const& other) override;
    bool OnIsBoolean() override;
    bool OnIsInteger() override;
    bool OnIsReal() override;
    bool OnIsString() override;
    bool OnIsName() override;
    bool OnIsArray() override;
    bool OnIsDictionary() override;
    bool OnIsStream() override;
    bool OnIsReference() override;
    bool OnGetBooleanValue() override;
    int OnGetIntegerValue() override;
    double OnGetRealValue() override;
    int OnGetLength() override;
    CString const& OnGetStringValue() override;
    char const* OnGetName() override;
    CObjectPtr OnGetEntry(char const* szKey) override;
    int OnGetIndex(char const* szKey) override;
    int OnGetBegin() override;
    int OnGetNext(int nPosition) override;
    int OnGetEnd() override;
    char const* OnGetKey(int nPosition) override;
    CObjectPtr OnGetValue(int nPosition) override;
    int OnAddEntry(char const* szKey, CObjectPtr const& pValue) override;
    void OnDeleteEntry(char const* szKey) override;
    int OnGetSize() override;
    CObjectPtr OnGetAt(int nIndex) override;
    void OnSetAt(int nIndex, CObjectPtr const& pValue) override;
    void OnAdd(CObjectPtr const& pValue) override;
    void OnSetSize(int nSize) override;
    void OnInsert(int nIndex) override;
    void OnDelete(int nIndex) override;
    TByteStream* OnGetStream() override;
    int OnGetObjNumber() const override;
    int OnGetGenNumber() const override;
    CFile* OnGetFile() const override;
    long long OnTell() const override;
    void OnSeek(long long nPosition) override;
    // Decoding and encoding of stream data, defined with the stream kinds.
    CByteStreamPtr OnGetDecodedStream() override;
    CByteStreamPtr OnGetEncodeFilter(char const* szFilter, CObjectPtr const& pDecodeParms) override;
    bool OnEncode(TByteStream* pData, char const* szFilter, CObjectPtr const& pDecodeParms) override;
    CObjectPtr OnGetStreamObject() override;
    bool OnSetStreamObject(CObjectPtr const& pStream) override;
    CObjectPtr OnGetValueObject() override;
    bool OnSetValueObject(CObjectPtr const& pValue) override;
    bool OnStore(bool bRecurse) override;
    bool OnLock() override;
    bool OnUnlock() override;
    bool OnIsLocked() override;
    bool OnLoad() override;
    void OnUnload() override;
    void* OnGetUserData() override;
    void OnSetUserData(void* pData) override;
    TObjStmCategory OnGetObjStmCategory() const override;
    void OnSetObjStmCategory(TObjStmCategory category) override;

    // At count 1 an unlocked, clean object drops its value; at count 0 the release
    // finishes under the same lock.
    RUV::PreReleaseLock OnRefCountChangeLow(int32_t nNewCount) override;

    bool IsSpecialObject() const noexcept { return m_nObjNumber == -1 && m_nGenNumber < 0; }
    // Loads the value when it is not loaded and the object is not dirty.
    void EnsureLoaded();
    // Before a change: a dirty object without value gets an empty value of the kind the
    // change needs, a clean one is loaded. Returns the value (null when there is none).
    CObject* PrepareChange(bool bArray);
    // Drops value and stream data object.
    void DropValue() noexcept;

    long long m_nPosition;
    CFile* m_pFile;
    CObjectPtr m_pValue;
    CObjectPtr m_pStreamObject;
    void* m_pUserData = nullptr;
    int m_nObjNumber;
    int m_nGenNumber;
    TObjStmCategory m_category;
    int m_nLockCount = 0;
    // Where and in which read epoch of the file a read gave no value (-1: none).
    long long m_nEmptyReadAt = -1;
    unsigned m_nEmptyReadEpoch = 0;
    // The outermost load of the file a read failed in (0: none), and the read epoch + 1
    // of a reported cut reference chain through the object (0: none).
    unsigned m_nFailedInLoad = 0;
    unsigned m_nReportedChainEpoch = 0;
    // Registered from construction to the final release (s_selfDestructionTracker).
    RUV::CReleaseGuard m_releaseGuard;
};

} // namespace PDF
