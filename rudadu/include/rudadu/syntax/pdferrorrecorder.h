// The error observer that collects the errors of one operation: repeated reports of the
// same problem merge into one record with a count, and the records stay sorted for lookup
// and output.
#pragma once

#include <rudadu/syntax/pdferror.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruverror.h>

namespace PDF {

class CErrorRecorder : public RUV::IErrorObserver {
public:
    enum TOrder : int {
        eOrderNone = 0,
        eOrderIndex = 1,
        eOrderKey = 2,
    };

    // One record; its texts are owned by the record.
    class CError {
    public:
        CError() noexcept = default;
        ~CError();
        CError(CError const&) = delete;
        CError& operator=(CError const&) = delete;

        // Place in arrival order among distinct records.
        int m_nIndex = 0;
        // The formatted message (at most 512 units with the terminator).
        unsigned short* m_szMessage = nullptr;
        TPDFErrorCode m_code = 0;
        // "PdfIssueCat", 0 when absent.
        int m_nCategory = 0;
        // "ContextDesc", or null.
        unsigned short* m_szContextDesc = nullptr;
        // "Page No.", 0 when absent.
        int m_nPage = 0;
        // "Object No.", 0 when absent.
        int m_nObjNo = 0;
        // Reports merged into the record.
        int m_nCount = 0;
        // "File", or "(null)" when the error had none.
        unsigned short* m_szFile = nullptr;
    };

    explicit CErrorRecorder(RUV::CErrorHandler* pHandler) noexcept;
    ~CErrorRecorder() override;
    CErrorRecorder(CErrorRecorder const&) = delete;
    CErrorRecorder& operator=(CErrorRecorder const&) = delete;

    // Records the error and takes it over (it is deleted here).
    void ErrorCallback(RUV::CContextError* pError) override;

    // Installs the recorder as the handler's observer, remembering the one it shadows.
    virtual bool Start();
    // Puts the shadowed observer back.
    virtual void Stop();

    bool IsStarted() const noexcept { return m_bStarted; }
    RUV::CErrorHandler* GetHandler() const noexcept { return m_pHandler; }

    // eOrderIndex sorts by arrival; any other order by key (code as unsigned number,
    // category, page, message, file).
    void Sort(TOrder order);
    TOrder GetOrder() const noexcept { return m_order; }
    // Frees every record.
    void Clear() noexcept;
    // Appends the other recorder's records (their indices shifted by this recorder's
    // former count); the other ends empty.
    void MoveErrors(CErrorRecorder& other);

    int GetCount() const noexcept { return m_errors.size(); }
    // Null outside 0 to count - 1.
    CError const* GetError(int i) const noexcept { return static_cast<CError const*>(m_errors[i]); }

protected:
    // Called with every new distinct record.
    virtual void OnNewError(CError* pRecord);

private:
    RUV::CErrorHandler* m_pHandler;
    bool m_bStarted = false;
    RUV::IErrorObserver* m_pPrevious = nullptr;
    TOrder m_order = eOrderNone;
    RUV::CBasicArray<void*> m_errors;
};

// Three-way comparisons of two record pointers (CErrorRecorder::CError* const*): by
// arrival index, and by key.
int errors_comp_i(void const* pA, void const* pB);
int errors_comp_callback(void const* pA, void const* pB);

} // namespace PDF
