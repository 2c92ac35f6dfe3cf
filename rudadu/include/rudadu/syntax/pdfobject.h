// The PDF object model.
//
// Every PDF object lives in memory as a counted PDF::CObject of one of nine kinds:
// Boolean, integer, real, string, name, array, dictionary, stream and indirect object.
// Every operation of every kind exists on the common base, which answers it with a
// neutral value, so code never needs to test a kind before asking: an integer asked for
// a dictionary entry gives an empty pointer, and an indirect object (pdfindirectobject.h)
// forwards each question to the object it stands for, loading it when needed.
//
// Public operations are non-virtual; each tests its receiver (an address below 4096
// gets the neutral answer) and calls the protected hook of the same name with "On" in
// front. Objects are held through PDF::CObjectPtr; an empty CObjectPtr is itself a valid
// receiver: its operator-> leads to a shared object that gives the neutral answers.
#pragma once

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <type_traits>

namespace PDF {

class CFile;
class CObject;

using TByteStream = RUV::IBasicStream<unsigned char>;
using CByteStreamPtr = RUV::CObjectPtr<TByteStream>;

// The object-stream category of an indirect object: objects of categories 0 to 8 share
// the object stream of their category when a file is written compressed; category 9 keeps
// an object out of object streams.
typedef std::int32_t TObjStmCategory;
constexpr TObjStmCategory eObjStmCategoryNone = 9;

// Objects alive and the most ever alive at once; diagnostics only (relaxed, may be inexact
// when objects are made on several threads).
extern std::atomic<std::int32_t> g_iObjCount;
extern std::atomic<std::int32_t> g_iMaxObjCount;

// A counted pointer to a PDF object. Empty pointers are valid receivers: operator-> and
// operator* lead to a shared object that answers every operation with its neutral value,
// and chained access by key or index ("p["Resources"]["Font"]") never fails, the first
// missing link making every later step empty.
class CObjectPtr : public RUV::CObjectPtr<CObject> {
    using TBase = RUV::CObjectPtr<CObject>;

public:
    class CProxy;

    // The shared empty pointer.
    static CObjectPtr const Null;

    CObjectPtr() noexcept = default;
    CObjectPtr(CObject* p);
    CObjectPtr(CObjectPtr const& other);
    CObjectPtr(CObjectPtr&& other) noexcept;
    CObjectPtr(TBase const& other);
    CObjectPtr(TBase&& other) noexcept;
    ~CObjectPtr() = default;

    // References a new object (address 4096 or more) before releasing the old one.
    CObjectPtr& operator=(CObject* p);
    CObjectPtr& operator=(CObjectPtr const& other);
    CObjectPtr& operator=(CObjectPtr&& other) noexcept;

    // The object, or for an empty pointer the shared neutral receiver.
    CObject* operator->() const noexcept;
    CObject& operator*() const noexcept;

    // The entry for a key, or the element at an index, for chained access.
    CProxy operator[](char const* szKey) const;
    template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
    CProxy operator[](I nIndex) const;

    // The receiver that answers for empty pointers (never deleted, never counted).
    static CObject* GetNullReceiver() noexcept;
};

// One step of a chained lookup: refers to one object or to none.
class CObjectPtr::CProxy {
public:
    explicit CProxy(CObjectPtr p) noexcept : m_p(static_cast<CObjectPtr&&>(p)) {}

    // The object's entry for the key (empty when there is no object).
    CProxy operator[](char const* szKey) const;
    // The object's element at the index.
    template <class I, std::enable_if_t<std::is_integral_v<I>, int> = 0>
    CProxy operator[](I nIndex) const
    {
        return At(static_cast<int>(nIndex));
    }
    // The value at a dictionary position.
    CObjectPtr GetValue(int nPosition) const;
    // The value of an indirect object.
    CObjectPtr GetValueObject() const;
    // Passes the error to the object's error reporting; with no object the error is logged
    // as not reported and deleted.
    void ReportError(RUV::CContextError* pError) const;

    operator CObjectPtr const&() const noexcept { return m_p; }
    CObjectPtr const& GetPtr() const noexcept { return m_p; }
    CObject* get() const noexcept { return m_p.get(); }
    CObject* operator->() const noexcept { return m_p.operator->(); }
    explicit operator bool() const noexcept { return RUV::IsObjectAddress(m_p.get()); }

private:
    CProxy At(int nIndex) const;

    CObjectPtr m_p;
};

// The base of every PDF object. Abstract: each kind answers OnGetType.
class CObject : public RUV::IErrorContext, public RUV::CObject {
public:
    // The kind codes of GetType; 0 for the empty pointer.
    enum TType : int {
        eNull = 0,
        eBoolean = 1,
        eInteger = 2,
        eReal = 3,
        eString = 4,
        eName = 5,
        eArray = 6,
        eDictionary = 7,
        eStream = 8,
        eIndirect = 9,
    };

    CObject() noexcept;
    CObject(CObject const&) = delete;
    CObject& operator=(CObject const&) = delete;
    ~CObject() override;

    using RUV::CObject::IsValid;

    int GetType() const { return Valid() ? OnGetType() : eNull; }
    bool IsDirty() { return Valid() && OnIsDirty(); }
    void SetDirty(bool bDirty)
    {
        if (Valid())
            OnSetDirty(bDirty);
    }
    bool IsEqual(CObject const& other) { return Valid() && OnIsEqual(other); }
    bool IsEqual(CObject const* pOther) { return Valid() && OnIsEqual(Receiver(pOther)); }
    bool IsNotEqual(CObject const& other) { return Valid() && OnIsNotEqual(other); }
    bool IsNotEqual(CObject const* pOther) { return Valid() && OnIsNotEqual(Receiver(pOther)); }

    bool IsBoolean() { return Valid() && OnIsBoolean(); }
    bool IsInteger() { return Valid() && OnIsInteger(); }
    bool IsReal() { return Valid() && OnIsReal(); }
    // An integer or a real.
    bool IsNumber() { return Valid() && (OnIsInteger() || OnIsReal()); }
    bool IsString() { return Valid() && OnIsString(); }
    bool IsName() { return Valid() && OnIsName(); }
    bool IsArray() { return Valid() && OnIsArray(); }
    bool IsDictionary() { return Valid() && OnIsDictionary(); }
    bool IsStream() { return Valid() && OnIsStream(); }
    bool IsReference() { return Valid() && OnIsReference(); }
    bool IsSpecial() { return Valid() && OnIsSpecial(); }

    bool GetBooleanValue() { return Valid() && OnGetBooleanValue(); }
    // The low 32 bits of an integer; a real truncated toward zero. Offsets and lengths
    // that may exceed 32 bits are read with Tell.
    int GetIntegerValue() { return Valid() ? OnGetIntegerValue() : 0; }
    double GetRealValue() { return Valid() ? OnGetRealValue() : 0.0; }
    // The byte length of a string.
    int GetLength() { return Valid() ? OnGetLength() : 0; }
    // The bytes of a string (a reference into the object); CString::Null for other kinds.
    CString const& GetStringValue() { return Valid() ? OnGetStringValue() : CString::Null; }
    // The text of a name without the slash (a pointer into the object); null otherwise.
    char const* GetName() { return Valid() ? OnGetName() : nullptr; }
    // True when the object is a name with exactly that text.
    bool NameIs(char const* szName);

    // Dictionaries. Positions follow the order in which each key was first added.
    CObjectPtr GetEntry(char const* szKey);
    // The key's position, or -1 when the key is absent or its value is empty.
    int GetIndex(char const* szKey) { return Valid() ? OnGetIndex(szKey) : -1; }
    // Walk: for (int i = GetBegin(); i != GetEnd(); i = GetNext(i)) GetKey(i), GetValue(i).
    int GetBegin() { return Valid() ? OnGetBegin() : 0; }
    int GetNext(int nPosition) { return Valid() ? OnGetNext(nPosition) : 0; }
    int GetEnd() { return Valid() ? OnGetEnd() : 0; }
    char const* GetKey(int nPosition) { return Valid() ? OnGetKey(nPosition) : nullptr; }
    CObjectPtr GetValue(int nPosition);
    // Sets or replaces an entry; returns its position (-1 when nothing was stored).
    int AddEntry(char const* szKey, CObjectPtr const& pValue) { return Valid() ? OnAddEntry(szKey, pValue) : -1; }
    void DeleteEntry(char const* szKey)
    {
        if (Valid())
            OnDeleteEntry(szKey);
    }
    // The element count of an array, the key count of a dictionary.
    int GetSize() { return Valid() ? OnGetSize() : 0; }

    // Arrays.
    CObjectPtr GetAt(int nIndex);
    void SetAt(int nIndex, CObjectPtr const& pValue)
    {
        if (Valid())
            OnSetAt(nIndex, pValue);
    }
    // Appends; an empty pointer appends an empty (null) element.
    void Add(CObjectPtr const& pValue)
    {
        if (Valid())
            OnAdd(pValue);
    }
    void SetSize(int nSize)
    {
        if (Valid())
            OnSetSize(nSize);
    }
    // An empty element at the index (0 to size).
    void Insert(int nIndex)
    {
        if (Valid())
            OnInsert(nIndex);
    }
    void Delete(int nIndex)
    {
        if (Valid())
            OnDelete(nIndex);
    }

    // Streams (the stream kinds and the stream hooks of indirect objects). A stream
    // pointer returned by GetStream or GetSourceStream may be new with count 0: the caller
    // takes the first reference.
    TByteStream* GetStream() { return Valid() ? OnGetStream() : nullptr; }
    TByteStream* GetSourceStream() { return Valid() ? OnGetSourceStream() : nullptr; }
    CByteStreamPtr GetSinkFilter(TByteStream* pOutput);
    // The stream's data with every filter applied; empty without stream data.
    CByteStreamPtr GetDecodedStream();
    // A writable stream whose written bytes become the stream's data, encoded with the
    // named filter (unencoded for a null name).
    CByteStreamPtr GetEncodeFilter(char const* szFilter, CObjectPtr const& pDecodeParms);
    // Makes the object a stream of the given data, encoded with the named filter when it
    // is written.
    bool Encode(TByteStream* pData, char const* szFilter, CObjectPtr const& pDecodeParms)
    {
        return Valid() && OnEncode(pData, szFilter, pDecodeParms);
    }
    CObjectPtr GetStreamObject();
    bool SetStreamObject(CObjectPtr const& pStream) { return Valid() && OnSetStreamObject(pStream); }

    // Indirect objects.
    int GetObjNumber() const { return Valid() ? OnGetObjNumber() : 0; }
    int GetGenNumber() const { return Valid() ? OnGetGenNumber() : 0; }
    CFile* GetFile() const { return Valid() ? OnGetFile() : nullptr; }
    // The position of an indirect object in its file; the value of an integer or real as
    // a signed 64-bit integer.
    long long Tell() const { return Valid() ? OnTell() : 0; }
    void Seek(long long nPosition)
    {
        if (Valid())
            OnSeek(nPosition);
    }
    // The value of an indirect object (loaded when needed); empty for direct objects.
    CObjectPtr GetValueObject();
    bool SetValueObject(CObjectPtr const& pValue) { return Valid() && OnSetValueObject(pValue); }
    // Writes a changed indirect object into its file now (true for unchanged objects).
    bool Store(bool bRecurse) { return Valid() && OnStore(bRecurse); }
    // Locking keeps an indirect object loaded; pair every Lock with one Unlock.
    bool Lock() { return Valid() && OnLock(); }
    bool Unlock() { return Valid() && OnUnlock(); }
    bool IsLocked() { return Valid() && OnIsLocked(); }
    bool Load() { return !Valid() || OnLoad(); }
    // Lets an unchanged, unlocked indirect object drop its value (read again when used).
    void Unload()
    {
        if (Valid())
            OnUnload();
    }
    // One untyped pointer carried by a dictionary or an indirect object, never
    // interpreted by the object layer.
    void* GetUserData() { return Valid() ? OnGetUserData() : nullptr; }
    void SetUserData(void* pData)
    {
        if (Valid())
            OnSetUserData(pData);
    }
    TObjStmCategory GetObjStmCategory() const { return Valid() ? OnGetObjStmCategory() : eObjStmCategoryNone; }
    void SetObjStmCategory(TObjStmCategory category)
    {
        if (Valid())
            OnSetObjStmCategory(category);
    }

    // The entry for a key (as GetEntry) and the element at an index (as GetAt).
    CObjectPtr operator[](char const* szKey);
    CObjectPtr operator[](int nIndex);

    // Releases one reference that a container (or an indirect object, or a table) drops.
    // Releases nested inside releases are queued beyond a small depth and made by the
    // outermost one, so deep nesting and long chains of indirect objects never exhaust
    // the stack.
    static void ReleaseChild(CObject* pChild) noexcept;

protected:
    bool Valid() const noexcept { return RUV::IsObjectAddress(this); }
    static CObject const& Receiver(CObject const* p) noexcept
    {
        return RUV::IsObjectAddress(p) ? *p : *CObjectPtr::GetNullReceiver();
    }

    // Error context: by default nothing is reported and errors are deleted.
    RUV::CErrorHandler* OnGetErrorHandler() override;
    void OnReportError(RUV::CContextError* pError) override;
    void OnReport(TPDFErrorCode code, va_list args) override;
    void OnAddContextInfo(RUV::CContextError* pError) override;

    virtual int OnGetType() const = 0;
    virtual bool OnIsDirty();
    virtual void OnSetDirty(bool bDirty);
    bool OnIsValid() const override;
    virtual bool OnIsEqual(CObject const& other);
    virtual bool OnIsNotEqual(CObject const& other);
    virtual bool OnIsBoolean();
    virtual bool OnIsInteger();
    virtual bool OnIsReal();
    virtual bool OnIsString();
    virtual bool OnIsName();
    virtual bool OnIsArray();
    virtual bool OnIsDictionary();
    virtual bool OnIsStream();
    virtual bool OnIsReference();
    virtual bool OnIsSpecial();
    virtual bool OnGetBooleanValue();
    virtual int OnGetIntegerValue();
    virtual double OnGetRealValue();
    virtual int OnGetLength();
    virtual CString const& OnGetStringValue();
    virtual char const* OnGetName();
    virtual CObjectPtr OnGetEntry(char const* szKey);
    virtual int OnGetIndex(char const* szKey);
    virtual int OnGetBegin();
    virtual int OnGetNext(int nPosition);
    virtual int OnGetEnd();
    virtual char const* OnGetKey(int nPosition);
    virtual CObjectPtr OnGetValue(int nPosition);
    virtual int OnAddEntry(char const* szKey, CObjectPtr const& pValue);
    virtual void OnDeleteEntry(char const* szKey);
    virtual int OnGetSize();
    virtual CObjectPtr OnGetAt(int nIndex);
    virtual void OnSetAt(int nIndex, CObjectPtr const& pValue);
    virtual void OnAdd(CObjectPtr const& pValue);
    virtual void OnSetSize(int nSize);
    virtual void OnInsert(int nIndex);
    virtual void OnDelete(int nIndex);
    virtual TByteStream* OnGetStream();
    virtual TByteStream* OnGetSourceStream();
    virtual CByteStreamPtr OnGetSinkFilter(TByteStream* pOutput);
    virtual int OnGetObjNumber() const;
    virtual int OnGetGenNumber() const;
    virtual CFile* OnGetFile() const;
    virtual long long OnTell() const;
    virtual void OnSeek(long long nPosition);
    virtual CByteStreamPtr OnGetDecodedStream();
    virtual CByteStreamPtr OnGetEncodeFilter(char const* szFilter, CObjectPtr const& pDecodeParms);
    virtual bool OnEncode(TByteStream* pData, char const* szFilter, CObjectPtr const& pDecodeParms);
    virtual CObjectPtr OnGetStreamObject();
    virtual bool OnSetStreamObject(CObjectPtr const& pStream);
    virtual CObjectPtr OnGetValueObject();
    virtual bool OnSetValueObject(CObjectPtr const& pValue);
    virtual bool OnStore(bool bRecurse);
    virtual bool OnLock();
    virtual bool OnUnlock();
    virtual bool OnIsLocked();
    virtual bool OnLoad();
    virtual void OnUnload();
    virtual void* OnGetUserData();
    virtual void OnSetUserData(void* pData);
    virtual TObjStmCategory OnGetObjStmCategory() const;
    virtual void OnSetObjStmCategory(TObjStmCategory category);

};

class CBooleanObject : public CObject {
public:
    explicit CBooleanObject(bool bValue) noexcept : m_bValue(bValue) {}
    ~CBooleanObject() override;

protected:
    int OnGetType() const override;
    bool OnIsBoolean() override;
    bool OnGetBooleanValue() override;

private:
    bool m_bValue;
};

// A signed 64-bit integer.
class CIntegerObject : public CObject {
public:
    explicit CIntegerObject(int nValue) noexcept : m_nValue(nValue) {}
    explicit CIntegerObject(long long nValue) noexcept : m_nValue(nValue) {}
    ~CIntegerObject() override;

    long long GetValue() const noexcept { return m_nValue; }

protected:
    int OnGetType() const override;
    bool OnIsInteger() override;
    int OnGetIntegerValue() override;
    double OnGetRealValue() override;
    long long OnTell() const override;

private:
    long long m_nValue;
};

class CRealObject : public CObject {
public:
    explicit CRealObject(double dValue) noexcept : m_dValue(dValue) {}
    ~CRealObject() override;

protected:
    int OnGetType() const override;
    bool OnIsReal() override;
    int OnGetIntegerValue() override;
    double OnGetRealValue() override;
    long long OnTell() const override;

private:
    double m_dValue;
};

class CStringObject : public CObject {
public:
    CStringObject() noexcept = default;
    explicit CStringObject(CString const& value) : m_value(value) {}
    CStringObject(unsigned char const* pBytes, int nLength);
    ~CStringObject() override;

protected:
    int OnGetType() const override;
    bool OnIsString() override;
    // The byte length of OnGetStringValue, so a derived kind that answers the value
    // differently changes the length too.
    int OnGetLength() override;
    CString const& OnGetStringValue() override;

    CString m_value;
};

class CNameObject : public CObject {
public:
    // The bytes unchanged (null gives the empty name).
    explicit CNameObject(char const* szName) : m_name(szName) {}
    // Stored as UTF-8.
    explicit CNameObject(unsigned short const* szName);
    ~CNameObject() override;

protected:
    int OnGetType() const override;
    bool OnIsName() override;
    char const* OnGetName() override;

private:
    CName m_name;
};

class CArrayObject : public CObject {
public:
    CArrayObject() noexcept = default;
    ~CArrayObject() override;

protected:
    int OnGetType() const override;
    bool OnIsArray() override;
    int OnGetSize() override;
    CObjectPtr OnGetAt(int nIndex) override;
    void OnSetAt(int nIndex, CObjectPtr const& pValue) override;
    void OnAdd(CObjectPtr const& pValue) override;
    void OnSetSize(int nSize) override;
    void OnInsert(int nIndex) override;
    void OnDelete(int nIndex) override;

private:
    CObject* ElementAt(int nIndex) const noexcept { return static_cast<CObject*>(m_elements[nIndex]); }

    // One counted reference per non-null element.
    RUV::CBasicArray<void*> m_elements;
};

class CDictionaryObject : public CObject {
public:
    CDictionaryObject() noexcept = default;
    ~CDictionaryObject() override;

    // Releases every value in position order and empties the map; positions restart at 0.
    void Clear();

protected:
    int OnGetType() const override;
    bool OnIsDictionary() override;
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
    void* OnGetUserData() override;
    void OnSetUserData(void* pData) override;

private:
    // Keys are the key text with its terminating zero; values hold one counted reference
    // each and may be null (a key present with an empty value).
    RUV::CBasicMap m_map;
    void* m_pUserData = nullptr;
};

// Keeps an object locked for a scope (for an indirect object: loaded), and unloads it
// at the end when asked to.
class CObjectLockGuard {
public:
    CObjectLockGuard(CObjectPtr const& pObject, bool bUnload);
    ~CObjectLockGuard();
    CObjectLockGuard(CObjectLockGuard const&) = delete;
    CObjectLockGuard& operator=(CObjectLockGuard const&) = delete;

private:
    CObjectPtr m_pObject;
    bool m_bUnload;
};

// Keeps an object locked for a scope and, at its end (or at Release), unlocks it and, when
// asked, writes it at once (Store(true)): the frame of a copy that fills a new output
// object and hands it to its file as soon as it is complete.
class CLockingStoreGuard {
public:
    CLockingStoreGuard(CObjectPtr const& pObject, bool bStore);
    ~CLockingStoreGuard();
    CLockingStoreGuard(CLockingStoreGuard const&) = delete;
    CLockingStoreGuard& operator=(CLockingStoreGuard const&) = delete;

    // Ends the guard now: unlocks, stores when asked; nothing more at the end of the scope.
    void Release();

private:
    CObjectPtr m_pObject;
    bool m_bStore;
};

// ---------------------------------------------------------------------------------------
// Inline members of CObjectPtr (they need the complete CObject).

inline CObjectPtr::CObjectPtr(CObject* p) : TBase(p) {}
inline CObjectPtr::CObjectPtr(CObjectPtr const& other) : TBase(other) {}
inline CObjectPtr::CObjectPtr(CObjectPtr&& other) noexcept : TBase(static_cast<TBase&&>(other)) {}
inline CObjectPtr::CObjectPtr(TBase const& other) : TBase(other) {}
inline CObjectPtr::CObjectPtr(TBase&& other) noexcept : TBase(static_cast<TBase&&>(other)) {}

inline CObjectPtr& CObjectPtr::operator=(CObject* p)
{
    TBase::operator=(p);
    return *this;
}

inline CObjectPtr& CObjectPtr::operator=(CObjectPtr const& other)
{
    TBase::operator=(other.get());
    return *this;
}

inline CObjectPtr& CObjectPtr::operator=(CObjectPtr&& other) noexcept
{
    TBase::operator=(static_cast<TBase&&>(other));
    return *this;
}

inline CObject* CObjectPtr::operator->() const noexcept
{
    CObject* p = get();
    return RUV::IsObjectAddress(p) ? p : GetNullReceiver();
}

inline CObject& CObjectPtr::operator*() const noexcept
{
    return *operator->();
}

template <class I, std::enable_if_t<std::is_integral_v<I>, int>>
inline CObjectPtr::CProxy CObjectPtr::operator[](I nIndex) const
{
    return CProxy(operator->()->GetAt(static_cast<int>(nIndex)));
}

} // namespace PDF

// The chief header gives the whole object model, indirect objects included.
#include <rudadu/syntax/pdfindirectobject.h>
