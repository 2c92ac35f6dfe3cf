// The error recorder: merging repeated reports, keys and their order, context
// descriptions, sorting, moving records, nesting recorders on one handler, and the
// error record of the PDF layer.
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdferrorrecorder.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using PDF::CErrorRecorder;

namespace {

// Counts what it would print; the recorder takes errors before they get here.
class CTestHandler : public RUV::CErrorHandler {
public:
    // The level lets every report through, so that warnings reach a recorder too; the filtering
    // test sets a stricter level on its own instance.
    CTestHandler() { SetReportingLevel(eReportAll); }
    int m_nPrinted = 0;

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override
    {
        // Stays 0 while a started recorder observes the handler; a report that comes after the
        // last Stop raises it.
        ++m_nPrinted;
        bKeep = false;
    }
};

class CCountingRecorder : public CErrorRecorder {
public:
    using CErrorRecorder::CErrorRecorder;
    int m_nNew = 0;

protected:
    // Runs for a report that makes a new record, not for one merged into a record already there:
    // the seven reports of the merging test leave m_nNew at 5.
    void OnNewError(CError*) override { ++m_nNew; }
};

std::string A(unsigned short const* sz)
{
    // Keeps the low byte of each unit, which is enough for the ASCII texts compared here. A null
    // pointer gives an empty string, so a missing text fails a comparison instead of crashing.
    std::string s;
    for (; sz && *sz; ++sz)
        s.push_back(static_cast<char>(*sz));
    return s;
}

// A report with a message property, a page, a file and optionally a context description
// and an object number.
void Report(RUV::IErrorContext* pContext, TPDFErrorCode code, char const* szName, int nPage, char const* szFile,
            char const* szContext = nullptr, int nObjNo = 0, int nCategory = 0)
{
    auto* pError = new PDF::CError(code, nObjNo, "name", szName);
    // Page 0, like a null file or context and category 0 below, leaves the property out
    // altogether, so the tests can tell a missing property from an empty one.
    if (nPage)
        pError->GetProperties().Add(RUV::CError::g_szPageNo, nPage);
    if (szFile)
        pError->GetProperties().Add(RUV::CError::g_szFile, szFile);
    if (szContext)
        pError->GetProperties().Add("ContextDesc", szContext);
    if (nCategory)
        pError->GetProperties().Add("PdfIssueCat", nCategory);
    RUV::IErrorContext::ReportError(pContext, pError);
}

// As an unsigned number this code is smaller than kError, which the key order test relies on, and
// a handler at eReportErrors filters it out.
constexpr TPDFErrorCode kWarning = 0x0041862Eu; // "Abbreviation %name% not allowed ..."
constexpr TPDFErrorCode kError = 0x80410201u;   // "The filter %name% is unknown."

} // namespace

TEST(PdfErrorRecorder, MergesRepeatedReports)
{
    CTestHandler handler;
    CCountingRecorder recorder(&handler);
    EXPECT_TRUE(recorder.Start());
    for (int i = 0; i < 3; ++i)
        Report(&handler, kWarning, "F", 2, "a.pdf");
    // This report and the next three each change one part of the key: the file, the page, the
    // message property and the category. With the three equal reports before them that makes 1 + 4
    // = 5 records.
    Report(&handler, kWarning, "F", 2, "b.pdf");
    Report(&handler, kWarning, "F", 3, "a.pdf");
    Report(&handler, kWarning, "DP", 2, "a.pdf");
    Report(&handler, kWarning, "F", 2, "a.pdf", nullptr, 0, 7);
    EXPECT_EQ(handler.m_nPrinted, 0);
    ASSERT_EQ(recorder.GetCount(), 5);
    EXPECT_EQ(recorder.m_nNew, 5);
    // Taking reports leaves the records in key order; sorting by index brings back the order of
    // first arrival, so that GetError(0) is the record of the three merged reports.
    recorder.Sort(CErrorRecorder::eOrderIndex);
    CErrorRecorder::CError const* pFirst = recorder.GetError(0);
    EXPECT_EQ(pFirst->m_nIndex, 0);
    EXPECT_EQ(pFirst->m_nCount, 3);
    EXPECT_EQ(pFirst->m_nPage, 2);
    EXPECT_EQ(pFirst->m_code, kWarning);
    EXPECT_EQ(A(pFirst->m_szMessage), "Abbreviation F not allowed outside of inline image object.");
    EXPECT_EQ(A(pFirst->m_szFile), "a.pdf");
    EXPECT_EQ(recorder.GetError(1)->m_nCount, 1);
    EXPECT_EQ(A(recorder.GetError(1)->m_szFile), "b.pdf");
    EXPECT_EQ(recorder.GetError(4)->m_nCategory, 7);
    // Five records have the positions 0 to 4; a position on either side of that range gives null.
    EXPECT_EQ(recorder.GetError(5), nullptr);
    EXPECT_EQ(recorder.GetError(-1), nullptr);
}

TEST(PdfErrorRecorder, TakesTheFirstContextDescription)
{
    CTestHandler handler;
    CErrorRecorder recorder(&handler);
    recorder.Start();
    // The object numbers 4, 9 and 11 differ and still one record results: neither the object
    // number nor the context description is part of the key.
    Report(&handler, kError, "X", 1, nullptr, nullptr, 4);
    Report(&handler, kError, "X", 1, nullptr, "page 1, image", 9);
    Report(&handler, kError, "X", 1, nullptr, "later", 11);
    ASSERT_EQ(recorder.GetCount(), 1);
    CErrorRecorder::CError const* p = recorder.GetError(0);
    EXPECT_EQ(p->m_nCount, 3);
    EXPECT_EQ(A(p->m_szContextDesc), "page 1, image");
    // The number comes from the report that brought the description: 4 from the first report is
    // replaced by 9, and 11 is ignored because a description is already there.
    EXPECT_EQ(p->m_nObjNo, 9);
    // A report without a file records the text "(null)".
    EXPECT_EQ(A(p->m_szFile), "(null)");
}

TEST(PdfErrorRecorder, KeyOrderAndResorting)
{
    CTestHandler handler;
    CErrorRecorder recorder(&handler);
    recorder.Start();
    // The reports arrive in exactly the reverse of their key order, so the two sort orders cannot
    // be confused.
    Report(&handler, kError, "A", 1, nullptr);
    Report(&handler, kWarning, "A", 1, nullptr);
    Report(&handler, 0x00410106u, "", 1, nullptr);
    recorder.Sort(CErrorRecorder::eOrderKey);
    ASSERT_EQ(recorder.GetCount(), 3);
    // Codes compare as unsigned numbers: the error comes last.
    EXPECT_EQ(recorder.GetError(0)->m_code, 0x00410106u);
    EXPECT_EQ(recorder.GetError(1)->m_code, kWarning);
    EXPECT_EQ(recorder.GetError(2)->m_code, kError);
    recorder.Sort(CErrorRecorder::eOrderIndex);
    EXPECT_EQ(recorder.GetOrder(), CErrorRecorder::eOrderIndex);
    EXPECT_EQ(recorder.GetError(0)->m_code, kError);
    // The next report sorts by key again and still merges.
    Report(&handler, kError, "A", 1, nullptr);
    EXPECT_EQ(recorder.GetOrder(), CErrorRecorder::eOrderKey);
    ASSERT_EQ(recorder.GetCount(), 3);
    EXPECT_EQ(recorder.GetError(2)->m_nCount, 2);
    // A merged report raises the count of the old record and leaves its index alone, so the order
    // of first arrival survives.
    EXPECT_EQ(recorder.GetError(2)->m_nIndex, 0);
}

TEST(PdfErrorRecorder, MoveErrorsShiftsIndices)
{
    CTestHandler handler;
    CErrorRecorder a(&handler);
    CErrorRecorder b(&handler);
    a.Start();
    for (char const* name : {"1", "2", "3", "4", "5"})
        Report(&handler, kError, name, 0, nullptr);
    // Stopped before the other recorder starts, so the two do not nest and each holds only its own
    // reports.
    a.Stop();
    b.Start();
    Report(&handler, kError, "6", 0, nullptr);
    Report(&handler, kError, "7", 0, nullptr);
    b.Stop();
    // The moved records had the indices 0 and 1 in their old recorder; adding the 5 records
    // already here makes them 5 and 6. Moving leaves the list in no order, so it has to be sorted
    // before positions mean anything.
    a.MoveErrors(b);
    EXPECT_EQ(b.GetCount(), 0);
    ASSERT_EQ(a.GetCount(), 7);
    EXPECT_EQ(a.GetOrder(), CErrorRecorder::eOrderNone);
    a.Sort(CErrorRecorder::eOrderIndex);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(a.GetError(i)->m_nIndex, i);
    EXPECT_EQ(A(a.GetError(5)->m_szMessage), "The filter 6 is unknown.");
    a.Clear();
    EXPECT_EQ(a.GetCount(), 0);
}

TEST(PdfErrorRecorder, RecordersNestOnOneHandler)
{
    CTestHandler handler;
    CErrorRecorder outer(&handler);
    outer.Start();
    {
        CErrorRecorder inner(&handler);
        inner.Start();
        // Starting makes the recorder the observer of the handler. The one before it receives
        // nothing until the inner recorder stops.
        EXPECT_EQ(handler.GetObserver(), &inner);
        Report(&handler, kError, "inner", 0, nullptr);
        EXPECT_EQ(inner.GetCount(), 1);
        EXPECT_EQ(outer.GetCount(), 0);
        // The destructor stops it and the outer recorder receives errors again.
    }
    EXPECT_EQ(handler.GetObserver(), &outer);
    Report(&handler, kError, "outer", 0, nullptr);
    EXPECT_EQ(outer.GetCount(), 1);
    outer.Stop();
    // A second stop changes nothing: the handler is left without an observer, as it was before the
    // first start.
    outer.Stop();
    EXPECT_EQ(handler.GetObserver(), nullptr);
    Report(&handler, kError, "printed", 0, nullptr);
    EXPECT_EQ(handler.m_nPrinted, 1);
    EXPECT_EQ(outer.GetCount(), 1);

    // What the handler's level filters out never reaches a recorder.
    CTestHandler quiet;
    // The level is applied by the handler before its observer is asked, so the warning is lost
    // even to a started recorder.
    quiet.SetReportingLevel(RUV::CErrorHandler::eReportErrors);
    CErrorRecorder filtered(&quiet);
    filtered.Start();
    Report(&quiet, kWarning, "F", 0, nullptr);
    EXPECT_EQ(filtered.GetCount(), 0);
    // A recorder without a handler records nothing and starts harmlessly.
    CErrorRecorder none(nullptr);
    EXPECT_TRUE(none.Start());
    // A null error is accepted and makes no record.
    none.ErrorCallback(nullptr);
    EXPECT_EQ(none.GetCount(), 0);
}

TEST(PdfError, ObjectNumberProperty)
{
    PDF::CError withNumber(0x00418309u, 12);
    RUV::CErrorProperty* p = withNumber.GetProperties().Get(PDF::CError::g_szObjNo);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetInteger(), 12);
    // Number 0 stands for no object, so no property is added and the lookup gives null.
    PDF::CError withoutNumber(0x00418309u, 0);
    EXPECT_EQ(withoutNumber.GetProperties().Get("Object No."), nullptr);
    // The clone belongs to the caller, hence the unique_ptr; it carries the code and the
    // properties along.
    std::unique_ptr<PDF::CError> pClone(withNumber.Clone());
    EXPECT_EQ(pClone->GetProperties().Get("Object No.")->GetInteger(), 12);
    EXPECT_EQ(pClone->GetCode(), 0x00418309u);
    unsigned short buffer[128];
    // The pair after the object number becomes a property, and formatting puts its value in the
    // place of %name% in the message text.
    PDF::CError named(0x80410201u, 3, "name", "Foo");
    named.FormatMessage(buffer, 128);
    EXPECT_EQ(A(buffer), "The filter Foo is unknown.");
    EXPECT_EQ(named.GetLevel(), 2);
}
