// Error objects, error contexts, error handlers and the per-thread last error.
//
// An error is a result code with named, typed properties; its text is the code's
// template from the message table with every "%name%" replaced by the property of that
// name. Code that detects a problem creates an error and reports it to the error
// context it was given; each context on the way adds what it knows and passes it on,
// and the handler at the end of the chain records, filters, observes or prints it.
// Fatal errors are thrown as RUV::CError*; the catcher deletes them, except the shared
// out-of-memory error (CError::GetMemoryAllocateError()), which is never deleted.
#pragma once

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvmessages.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvthread.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

namespace RUV {

template <class T>
class CBasicString;

class CTLSError;
class CErrorHandler;

// "true" and "false" as UTF-16 text.
extern unsigned short const sz_true[];
extern unsigned short const sz_false[];

// ---------------------------------------------------------------------------
// Error objects

// The interface of every error. The code sits in this base so that the code of any
// error, whatever its kind, can be read.
class IError {
public:
    // Writes the message as zero-terminated UTF-16 into a buffer of nSize units and
    // returns the units written including the terminator; with a null buffer the
    // units needed. 0 when there is no message.
    virtual unsigned long FormatMessage(unsigned short* pBuffer, unsigned long nSize) = 0;
    // 0 information, 1 warning, 2 error.
    virtual int GetLevel() const = 0;
    virtual ~IError();
    // A new, independent copy of the same kind.
    virtual IError* Clone() const = 0;

    TPDFErrorCode GetCode() const noexcept { return m_code; }

    // The calling thread's last error.
    static CTLSError s_lastError;
    // The calling thread's last error as 8-bit text (process locale), valid until the
    // next call on the same thread.
    static char const* GetLastErrorMessage();

    // Errors come from the heap without the platform's allocation exception: a failed
    // allocation throws the shared out-of-memory error.
    static void* operator new(std::size_t nSize);
    static void operator delete(void* p) noexcept;
    static void* operator new(std::size_t, void* p) noexcept { return p; }
    static void operator delete(void*, void*) noexcept {}

protected:
    explicit IError(TPDFErrorCode code) noexcept : m_code(code) {}
    IError(IError const&) = default;
    IError& operator=(IError const&) = default;

    TPDFErrorCode m_code;
};

// One typed property value. The used mark is set when a message puts the property
// into its text; handlers leave marked properties out of their property lists.
class CErrorProperty {
public:
    virtual ~CErrorProperty();
    virtual CErrorProperty* Clone() const = 0;

    int GetInteger() const { return OnGetInteger(); }
    // Zero-terminated UTF-16 text owned by the property.
    unsigned short const* GetString() const { return OnGetString(); }

    bool IsUsed() const noexcept { return m_bUsed; }
    void SetUsed(bool bUsed = true) noexcept { m_bUsed = bUsed; }

    // "(null)"
    static unsigned short const g_szNull[];

    static void* operator new(std::size_t nSize);
    static void operator delete(void* p) noexcept;
    static void* operator new(std::size_t, void* p) noexcept { return p; }
    static void operator delete(void*, void*) noexcept {}

protected:
    CErrorProperty() noexcept = default;
    CErrorProperty(CErrorProperty const&) = default;
    CErrorProperty& operator=(CErrorProperty const&) = delete;

    virtual int OnGetInteger() const;
    virtual unsigned short const* OnGetString() const;

    bool m_bUsed = false;
};

// An owned UTF-16 copy, or no text ("(null)").
class CStrErrorProperty : public CErrorProperty {
public:
    // A copy of the text; null gives a property without text.
    explicit CStrErrorProperty(unsigned short const* szValue);
    // Duplicates the text; the copy starts unused.
    CStrErrorProperty(CStrErrorProperty const& other);
    ~CStrErrorProperty() override;
    CErrorProperty* Clone() const override;

    // The text, or null when there is none.
    unsigned short const* GetValue() const noexcept { return m_szValue; }

protected:
    unsigned short const* OnGetString() const override;

private:
    unsigned short* m_szValue;
};

// A signed 64-bit integer in decimal.
class CIntErrorProperty : public CErrorProperty {
public:
    explicit CIntErrorProperty(long long nValue) noexcept;
    CErrorProperty* Clone() const override;
    long long GetValue() const noexcept { return m_nValue; }

protected:
    int OnGetInteger() const override;
    unsigned short const* OnGetString() const override;

private:
    long long m_nValue;
    unsigned short m_szText[24];
};

// A real number as ruv_ftoa writes it.
class CRealErrorProperty : public CErrorProperty {
public:
    explicit CRealErrorProperty(double dValue) noexcept;
    CErrorProperty* Clone() const override;
    double GetValue() const noexcept { return m_dValue; }

protected:
    // The value truncated toward zero; outside the 32-bit range (and for NaN) the
    // integer indefinite value 0x80000000.
    int OnGetInteger() const override;
    unsigned short const* OnGetString() const override;

private:
    double m_dValue;
    unsigned short m_szText[24];
};

// "true" or "false".
class CBoolErrorProperty : public CErrorProperty {
public:
    explicit CBoolErrorProperty(bool bValue) noexcept : m_bValue(bValue) {}
    CErrorProperty* Clone() const override;
    bool GetValue() const noexcept { return m_bValue; }

protected:
    int OnGetInteger() const override;
    unsigned short const* OnGetString() const override;

private:
    bool m_bValue;
};

// An untyped pointer that an inner context hands to an outer one ("ChildPtr"); its
// text is the "%p" form, never meant for a message.
class CPtrErrorProperty : public CErrorProperty {
public:
    explicit CPtrErrorProperty(void* pValue) noexcept;
    CErrorProperty* Clone() const override;
    void* GetValue() const noexcept { return m_pValue; }

protected:
    int OnGetInteger() const override;
    unsigned short const* OnGetString() const override;

private:
    void* m_pValue;
    unsigned short m_szText[20];
};

// The named properties of an error, in the order in which the names were first added.
// The key of each entry is the 8-bit name with its terminating zero; the value an owned
// CErrorProperty. Every Add keeps the first value of a name: when the name is taken the
// call changes nothing and creates no property.
class CErrorProperties {
public:
    CErrorProperties() noexcept = default;
    // A clone of every property under the same names, in the same order.
    CErrorProperties(CErrorProperties const& other);
    CErrorProperties& operator=(CErrorProperties const&) = delete;
    ~CErrorProperties();

    // 8-bit text, converted with the process locale (ruv_a2w); null gives no text.
    void Add(char const* szName, char const* szValue);
    // A copy of the UTF-16 text; null gives no text.
    void Add(char const* szName, unsigned short const* szValue);
    void Add(char const* szName, int nValue);
    void Add(char const* szName, long nValue);
    void Add(char const* szName, long long nValue);
    void Add(char const* szName, double dValue);
    void Add(char const* szName, bool bValue);
    // The pointer kind.
    void Add(char const* szName, void* pValue);
    // Takes over the property: stored when the name is free, deleted otherwise.
    // Returns whether it was stored.
    bool AddProperty(char const* szName, CErrorProperty* pProperty);
    // Takes over the property and stores it under the name, deleting the one it
    // replaces (the entry keeps its place).
    void SetProperty(char const* szName, CErrorProperty* pProperty);
    // Deletes the property of that name; false when there is none.
    bool Remove(char const* szName);

    // The property of that name, or null.
    CErrorProperty* Get(char const* szName) const;
    bool Contains(char const* szName) const { return Get(szName) != nullptr; }

    // Iteration in the order of first addition:
    // for (int i = p.GetBegin(); i != p.GetEnd(); i = p.GetNext(i)).
    int GetCount() const noexcept { return m_map.GetCount(); }
    int GetBegin() const noexcept { return m_map.GetBegin(); }
    int GetNext(int i) const noexcept { return m_map.GetNext(i); }
    int GetEnd() const noexcept { return m_map.GetEnd(); }
    char const* GetName(int i) const noexcept { return static_cast<char const*>(m_map.GetKey(i)); }
    CErrorProperty* GetProperty(int i) const noexcept { return static_cast<CErrorProperty*>(m_map.GetValue(i)); }

    CBasicMap& GetMap() noexcept { return m_map; }
    CBasicMap const& GetMap() const noexcept { return m_map; }

private:
    CBasicMap m_map;
};

// The base of every error that travels through context chains: a code and properties.
class CContextError : public IError {
public:
    ~CContextError() override;

    CErrorProperties& GetProperties() noexcept { return m_properties; }
    CErrorProperties const& GetProperties() const noexcept { return m_properties; }

protected:
    explicit CContextError(TPDFErrorCode code) noexcept : IError(code) {}
    CContextError(CContextError const& other) : IError(other), m_properties(other.m_properties) {}
    CContextError& operator=(CContextError const&) = delete;

    CErrorProperties m_properties;
};

// The template-based error: its message is the code's template with the properties
// put in place of their placeholders.
class CError : public CContextError {
public:
    // No properties; code 0 is the empty error that stands for success.
    explicit CError(TPDFErrorCode code = 0) noexcept : CContextError(code) {}
    // The code, then pairs of a property name and a value, added in order with the Add
    // of the value's type; a CBasicString<unsigned short> adds its text.
    template <class V, class... R>
    CError(TPDFErrorCode code, char const* szName, V const& value, R const&... rest) : CContextError(code)
    {
        AddValues(szName, value, rest...);
    }
    // One property whose text is the parts joined without separator (null parts add
    // nothing). The 8-bit form joins the bytes and adds them as 8-bit text.
    template <class C>
    CError(TPDFErrorCode code, char const* szName, std::initializer_list<C const*> parts) : CContextError(code)
    {
        AddJoined(szName, parts.begin(), parts.size());
    }
    // One property of the parts (each converted with ruv_a2w; one that does not convert
    // contributes nothing) joined, followed, when pInner has a code other than 0, by a
    // blank and pInner's message. pInner is only read.
    CError(TPDFErrorCode code, char const* szName, std::initializer_list<char const*> parts, IError* pInner);
    CError(TPDFErrorCode code, char const* szName, std::initializer_list<unsigned short const*> parts,
           IError* pInner);
    CError(CError const& other) : CContextError(other) {}

    unsigned long FormatMessage(unsigned short* pBuffer, unsigned long nSize) override;
    int GetLevel() const override;
    CError* Clone() const override;

    // The template of the code, or null when the table has no row for it.
    static unsigned short const* GetTemplate(TPDFErrorCode code);
    // The shared out-of-memory error (0x80308001, no properties): the same pointer on
    // every call, never to be deleted or changed.
    static CError const* GetMemoryAllocateError();

    // "File": the path of the file concerned.
    static char const g_szFile[];
    // "Page No.": the page number.
    static char const g_szPageNo[];

private:
    void AddValues() noexcept {}
    template <class V, class... R>
    void AddValues(char const* szName, V const& value, R const&... rest)
    {
        AddValue(szName, value);
        AddValues(rest...);
    }
    template <class V>
    void AddValue(char const* szName, V const& value)
    {
        m_properties.Add(szName, value);
    }
    void AddValue(char const* szName, unsigned short* szValue)
    {
        m_properties.Add(szName, static_cast<unsigned short const*>(szValue));
    }
    void AddValue(char const* szName, CBasicString<unsigned short> const& value);

    void AddJoined(char const* szName, char const* const* ppParts, std::size_t nParts);
    void AddJoined(char const* szName, unsigned short const* const* ppParts, std::size_t nParts);
    void AddJoinedWithInner(char const* szName, unsigned short const* const* ppParts,
                            char const* const* ppParts8, std::size_t nParts, IError* pInner);
};

// A system error: the code is the system error number (errno, 1 to 0x7FFF) and the
// message the C library's text for it. Properties may be added but never appear in the
// message.
class CErrnoError : public CContextError {
public:
    explicit CErrnoError(TPDFErrorCode nErrno) noexcept : CContextError(nErrno) {}
    CErrnoError(CErrnoError const& other) : CContextError(other) {}

    unsigned long FormatMessage(unsigned short* pBuffer, unsigned long nSize) override;
    // Always 2.
    int GetLevel() const override;
    CErrnoError* Clone() const override;
};

// ---------------------------------------------------------------------------
// Error contexts

// What objects that can run into problems report through. The static forms are safe on
// a null context (a pointer below 4096 counts as null); the member forms are for
// contexts known to be valid.
class IErrorContext {
public:
    virtual ~IErrorContext();

    // Takes over the error. Without a context the error is logged as not reported and
    // deleted.
    static void ReportError(IErrorContext* pContext, CContextError* pError);
    // A plain report: the code's printf template with the arguments.
    static void Report(IErrorContext* pContext, TPDFErrorCode code, ...);
    static void ReportV(IErrorContext* pContext, TPDFErrorCode code, va_list args);
    // The handler at the end of the chain, or null.
    static CErrorHandler* GetErrorHandler(IErrorContext* pContext);

    void ReportError(CContextError* pError) { ReportError(this, pError); }
    void Report(TPDFErrorCode code, ...);
    void ReportV(TPDFErrorCode code, va_list args) { ReportV(this, code, args); }
    CErrorHandler* GetErrorHandler() { return GetErrorHandler(this); }

protected:
    virtual CErrorHandler* OnGetErrorHandler() = 0;
    // Takes over the error.
    virtual void OnReportError(CContextError* pError) = 0;
    virtual void OnReport(TPDFErrorCode code, va_list args) = 0;
    // Adds this context's information to the error as properties.
    virtual void OnAddContextInfo(CContextError* pError) = 0;

    friend class CErrorHandler;
};

// A context with a parent (not owned, may be null): adds its own information, then
// passes the error on to the parent.
class CBasicErrorContext : public IErrorContext {
public:
    explicit CBasicErrorContext(IErrorContext* pParent = nullptr) noexcept : m_pParent(pParent) {}

    IErrorContext* GetParent() const noexcept { return m_pParent; }

protected:
    CErrorHandler* OnGetErrorHandler() override;
    void OnReportError(CContextError* pError) override;
    void OnReport(TPDFErrorCode code, va_list args) override;

    IErrorContext* m_pParent;
};

// A counted context without information of its own whose parent can be exchanged: a
// long-lived object reports through it into whatever handler is plugged in.
class CErrorContextPlug : public CBasicErrorContext, public CObject {
public:
    explicit CErrorContextPlug(IErrorContext* pParent = nullptr) noexcept : CBasicErrorContext(pParent) {}

    // Sets the new parent and returns the previous one.
    IErrorContext* Plug(IErrorContext* pParent) noexcept;

protected:
    void OnAddContextInfo(CContextError* pError) override;
    bool OnIsValid() const override;
};

// Plugs a context into a plug for the guard's life (holding a reference on the plug)
// and plugs the previous parent back in at the end.
class CErrorContextPlugGuard {
public:
    CErrorContextPlugGuard(CErrorContextPlug* pPlug, IErrorContext* pContext);
    ~CErrorContextPlugGuard();
    CErrorContextPlugGuard(CErrorContextPlugGuard const&) = delete;
    CErrorContextPlugGuard& operator=(CErrorContextPlugGuard const&) = delete;

private:
    CObjectPtr<CErrorContextPlug> m_pPlug;
    IErrorContext* m_pPrevious;
};

// Registers a context with the handler of its chain for the guard's life, so that every
// error reaching that handler gets the context's information.
class CDynamicContextGuard {
public:
    explicit CDynamicContextGuard(IErrorContext* pContext);
    virtual ~CDynamicContextGuard();
    CDynamicContextGuard(CDynamicContextGuard const&) = delete;
    CDynamicContextGuard& operator=(CDynamicContextGuard const&) = delete;

private:
    CErrorHandler* m_pHandler;
    IErrorContext* m_pContext;
};

// Takes errors away from a handler; owns every error it receives.
class IErrorObserver {
public:
    virtual ~IErrorObserver() = default;
    virtual void ErrorCallback(CContextError* pError) = 0;
};

// While it lives, errors reaching the handler of the context's chain are deleted
// unprinted. Suppressors (and other observers installed the same way) stack: they must
// end in the reverse order of their creation.
class CErrorSuppressor : public IErrorObserver {
public:
    explicit CErrorSuppressor(IErrorContext* pContext);
    ~CErrorSuppressor() override;
    CErrorSuppressor(CErrorSuppressor const&) = delete;
    CErrorSuppressor& operator=(CErrorSuppressor const&) = delete;

    void ErrorCallback(CContextError* pError) override;

private:
    CErrorHandler* m_pHandler;
    IErrorObserver* m_pPrevious;
};

// ---------------------------------------------------------------------------
// Error handlers

// The end of every context chain: records the last code and the OR of all codes, filters
// by the reporting level, lets registered contexts add their information and hands each
// error to the current observer or prints it. No locking: one thread at a time.
class CErrorHandler : public IErrorContext {
public:
    enum TReportingLevel : int {
        eReportNothing = 0,
        eReportErrors = 1,
        eReportWarnings = 2,
        eReportAll = 3,
    };

    CErrorHandler() noexcept;
    ~CErrorHandler() override;
    CErrorHandler(CErrorHandler const&) = delete;
    CErrorHandler& operator=(CErrorHandler const&) = delete;

    void SetReportingLevel(TReportingLevel level);
    std::uint32_t GetReportingThreshold() const noexcept { return m_nThreshold; }

    // Registered contexts (not owned; duplicates allowed).
    void AddContext(IErrorContext* pContext);
    // Removes the first registration of the context; nothing when there is none.
    void RemoveContext(IErrorContext* pContext);
    int GetContextCount() const noexcept { return m_contexts.size(); }

    // The message of a bare code: the system error text for codes 1 to 0x7FFF, else the
    // template with its placeholders. True when something was written.
    static bool GetMessage(TPDFErrorCode code, unsigned short* pBuffer, unsigned long nSize);
    // The same into the handler's buffer of 512 units; null when nothing was written.
    unsigned short const* GetMessage(TPDFErrorCode code);

    // The code of the last error that reached the handler, passed or not.
    TPDFErrorCode GetLastCode() const noexcept { return m_lastCode; }
    // The OR of the codes of all errors that reached the handler (a system error number
    // counts as 0x80000000).
    std::uint32_t GetErrorFlags() const noexcept { return m_nFlags; }
    bool HasErrors() const noexcept { return (m_nFlags & 0x80000000u) != 0; }
    bool HasWarnings() const noexcept { return (m_nFlags & 0x00008000u) != 0; }

    // The current observer (set by the observers themselves).
    IErrorObserver* GetObserver() const noexcept { return m_pObserver; }
    void SetObserver(IErrorObserver* pObserver) noexcept { m_pObserver = pObserver; }

    int GetIndentLevel() const noexcept { return m_nIndent; }
    bool IsAtLineStart() const noexcept { return m_bLineStart; }

protected:
    CErrorHandler* OnGetErrorHandler() override;
    void OnReportError(CContextError* pError) override;
    // Walks the registered contexts from the last to the first.
    void OnAddContextInfo(CContextError* pError) override;
    // Prints one error; bKeep tells whether the handler keeps it (else it is deleted).
    virtual void DoReportError(CContextError* pError, bool& bKeep) = 0;

    // The letter of a level in printed lines: "E", "W" or "I".
    static char GetLevelLetter(int nLevel) noexcept;

    TPDFErrorCode m_lastCode;
    std::uint32_t m_nThreshold;
    std::uint32_t m_nFlags;
    IErrorObserver* m_pObserver;
    CBasicArray<void*> m_contexts;
    unsigned short m_szMessage[512];
    int m_nIndent;
    bool m_bLineStart;

    friend class CIndentOutput;
};

// Prints to standard output or standard error with the C library's formatted output.
class CConsoleErrorHandler : public CErrorHandler {
public:
    enum TOutput : int {
        eStdErr = 0,
        eStdOut = 1,
    };

    // eStdOut selects standard output, every other value standard error.
    explicit CConsoleErrorHandler(TOutput output = eStdErr) noexcept;

    void SetPrintProperties(bool bPrint) noexcept { m_bPrintProperties = bPrint; }
    bool GetPrintProperties() const noexcept { return m_bPrintProperties; }

    // Two blanks per indentation level, at most ten levels.
    char const* GetIndent();

protected:
    void OnReport(TPDFErrorCode code, va_list args) override;
    void DoReportError(CContextError* pError, bool& bKeep) override;

    std::FILE* m_pFile;
    bool m_bPrintProperties;
    char m_szIndent[256];
};

// Raises the handler's indentation level by one for the scope (nothing for a null
// handler).
class CIndentOutput {
public:
    explicit CIndentOutput(CErrorHandler* pHandler) noexcept;
    ~CIndentOutput();
    CIndentOutput(CIndentOutput const&) = delete;
    CIndentOutput& operator=(CIndentOutput const&) = delete;

private:
    CErrorHandler* m_pHandler;
};

// ---------------------------------------------------------------------------
// The per-thread last error

// Per thread one owned error object or nothing. Reading through it never gives null:
// an empty slot first receives a new empty error (code 0).
class CTLSError : public CTLSPtr<IError> {
public:
    CTLSError() = default;
    // Deletes the error of the thread that runs it.
    ~CTLSError() override;

    operator IError*();
    IError* operator->();

    // Makes pError (owned, may be null) the calling thread's error and deletes the one
    // it replaces.
    void Replace(IError* pError);
    // Takes the calling thread's error out of the slot (null when it held none).
    IError* Take() noexcept;
};

// Scope object of an operation that leaves its outcome in the thread's last error: when
// it ends, the held error, or a new empty error when it holds none, becomes the thread's
// current error. m_pError (owned) may also be set directly.
class CLastErrorSetter {
public:
    CLastErrorSetter() noexcept : m_pError(nullptr) {}
    ~CLastErrorSetter();
    CLastErrorSetter(CLastErrorSetter const&) = delete;
    CLastErrorSetter& operator=(CLastErrorSetter const&) = delete;

    // Holds a new error with that code and no properties (a system error for 1 to
    // 0x7FFF); the error held before is deleted.
    CLastErrorSetter& operator=(TPDFErrorCode code);
    // Holds pError (owned); the error held before is deleted.
    void Set(IError* pError) noexcept;
    // Takes the thread's current error out of the slot (an empty error when there is
    // none) and holds it, so that it becomes the current error again at the end.
    IError* Propagate();

    IError* m_pError;
};

} // namespace RUV
