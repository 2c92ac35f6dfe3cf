// Error contexts, handlers and the per-thread last error.
#include "core/ruverror_testutil.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruverrorhandling.h>

#include <gtest/gtest.h>

#include <clocale>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using errtest::A;
using errtest::Message;
using errtest::U;
using RUV::CContextError;
using RUV::CError;
using RUV::CErrorHandler;
using RUV::IErrorContext;

// A handler that keeps what it would print: the message and the unused properties.
class CRecordingHandler : public CErrorHandler {
public:
    // Holds one line per error that reached the printing step, so its size also tells whether an
    // error was filtered or suppressed.
    std::vector<std::string> m_lines;
    std::vector<std::string> m_reports;

protected:
    // Stands in for the printing step of a real handler. The errors that arrive here have passed
    // the threshold and were not taken by an observer.
    void DoReportError(CContextError* pError, bool& bKeep) override
    {
        // The message must be formatted before the loop below, because formatting is what marks
        // the properties as used.
        std::string line = std::to_string(pError->GetLevel()) + " " + Message(*pError);
        RUV::CErrorProperties const& properties = pError->GetProperties();
        // Walks the set in the order of adding, so the text also shows which context added its
        // value first.
        for (int i = properties.GetBegin(); i != properties.GetEnd(); i = properties.GetNext(i))
            if (!properties.GetProperty(i)->IsUsed())
                line += std::string(" [") + properties.GetName(i) + "=" + A(properties.GetProperty(i)->GetString()) + "]";
        m_lines.push_back(line);
        // The error need not be kept: the line holds copies of its texts.
        bKeep = false;
    }
    void OnReport(TPDFErrorCode code, va_list args) override
    {
        // Zero-filled and one unit larger than the limit given below, so the text is terminated
        // even at full length.
        unsigned short szText[256] = {};
        // The template itself is the format string here, so the arguments must match its
        // conversions. The tests reach this with codes that have a table row.
        ruv_vswprintf(szText, 255, CError::GetTemplate(code), args);
        m_reports.push_back(A(szText));
    }
};

// A context that adds one 8-bit property.
class CNamedContext : public RUV::CBasicErrorContext {
public:
    // Stores the two pointers without copying the texts, so they must stay valid as long as the
    // context; the tests pass literals.
    CNamedContext(IErrorContext* pParent, char const* szName, char const* szValue)
        : CBasicErrorContext(pParent), m_szName(szName), m_szValue(szValue)
    {
    }
    // Counts the calls even when the added value is ignored, to show that the context was asked.
    int m_nCalls = 0;

protected:
    void OnAddContextInfo(CContextError* pError) override
    {
        ++m_nCalls;
        // If a nearer context has already set this name, the call changes nothing, because the
        // first value of a name wins.
        pError->GetProperties().Add(m_szName, m_szValue);
    }

private:
    char const* m_szName;
    char const* m_szValue;
};

TEST(ErrorContext, NullContextLogsAndDeletes)
{
    errtest::CLogCapture log;
    // Without a context nobody else can take the error, so the call itself logs it and deletes it.
    IErrorContext::ReportError(nullptr, new CError(0x80410101));
    IErrorContext::ReportError(nullptr, nullptr);
    // A very small address is no real object, such as one reached through a null pointer plus an
    // offset. It must be handled like null and not be dereferenced.
    IErrorContext::ReportError(reinterpret_cast<IErrorContext*>(16), new CError(0x80410101));
    IErrorContext::Report(nullptr, 0x06430001, U(u"x").c_str());
    EXPECT_EQ(IErrorContext::GetErrorHandler(nullptr), nullptr);
    // Five calls leave four entries: a null error with a null context has nothing to log.
    ASSERT_EQ(log.Entries().size(), 4u);
    EXPECT_EQ(log.Entries()[0].message, "Error 0X80410101 not reported.");
    EXPECT_EQ(log.Entries()[0].level, RUV::Logging::info);
    // Plain reports log their code in decimal: 105054209 is 0x06430001. Errors are logged in
    // hexadecimal.
    EXPECT_EQ(log.Entries()[2].message, "Message 105054209 not reported.");
    EXPECT_EQ(log.Entries()[3].message, "No error context.");
}

TEST(ErrorContext, ChainWithoutHandlerEndsInTheLog)
{
    errtest::CLogCapture log;
    // The chain ends here without a handler: the context has no parent.
    CNamedContext context(nullptr, "File", "a.pdf");
    context.ReportError(new CError(0x80410604));
    // The context still adds its information before the end of the chain is found.
    EXPECT_EQ(context.m_nCalls, 1);
    EXPECT_EQ(context.GetErrorHandler(), nullptr);
    // One entry comes from the report, the other from asking for the handler.
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].message, "Error 0X80410604 not reported.");
    EXPECT_EQ(log.Entries()[1].message, "No error context.");
}

// An error travels from page through inner and outer to the handler, and the contexts on this path
// add their properties in that order.
TEST(ErrorContext, ContextsAddInformationAndTheNearestWins)
{
    CRecordingHandler handler;
    CNamedContext outer(&handler, "File", "outer.pdf");
    CNamedContext inner(&outer, "File", "inner.pdf");
    CNamedContext page(&inner, CError::g_szPageNo, "4");
    EXPECT_EQ(page.GetErrorHandler(), &handler);
    page.ReportError(new CError(0x82410A06));
    ASSERT_EQ(handler.m_lines.size(), 1u);
    // The 4 went into the message and is therefore not listed. Only the file name of inner
    // appears, because it was set before outer was asked.
    EXPECT_EQ(handler.m_lines[0], "2 The page no. 4 must not be blank. [File=inner.pdf]");
    // The outer context was called although its value was dropped.
    EXPECT_EQ(outer.m_nCalls, 1);

    // Plain reports pass the chain without information.
    page.Report(0x06430001, U(u"a.pdf").c_str());
    ASSERT_EQ(handler.m_reports.size(), 1u);
    EXPECT_EQ(handler.m_reports[0], "- Opening file a.pdf.\n");
    EXPECT_EQ(outer.m_nCalls, 1);
}

TEST(ErrorHandler, ReportingLevelsFilterAndCodesAreRecorded)
{
    // The rows show the steps: 0 passes nothing, 1 stops warnings, 2 passes warnings but not
    // information, and 3 passes information too. The initial setting passes errors and stops
    // warnings, and system code 2 counts as an error.
    struct SCase {
        int nLevel;  // -1: the initial setting
        TPDFErrorCode code;
        bool bPrinted;
    } const cases[] = {
        {-1, 0x00418604, false}, {-1, 0x80410604, true}, {-1, 2, true},
        {2, 0x00418604, true},   {2, 0x00300030, false}, {0, 0x80410604, false},
        {0, 2, false},           {3, 0x00300030, true},  {1, 0x00418604, false},
        {7, 0x00418604, false},  {7, 0x80410101, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.nLevel << " code " << std::hex << c.code);
        errtest::CLogCapture log;
        CRecordingHandler handler;
        if (c.nLevel >= 0)
            handler.SetReportingLevel(static_cast<CErrorHandler::TReportingLevel>(c.nLevel));
        // A level above 3 is not accepted silently: it is logged, and the rows with 7 show that
        // errors then pass and warnings do not.
        if (c.nLevel > 3) {
            ASSERT_EQ(log.Entries().size(), 1u);
            EXPECT_EQ(log.Entries()[0].message, "ERROR.");
        }
        IErrorContext::ReportError(&handler, new CError(c.code));
        EXPECT_EQ(handler.m_lines.size(), c.bPrinted ? 1u : 0u);
        // The code is recorded before the filter has its say, so a report that is not printed
        // still counts.
        EXPECT_EQ(handler.GetLastCode(), c.code);
        // The bits of a system error number would have no meaning among the flags, so such a code
        // adds just the error bit: 2 becomes 0x80000000.
        EXPECT_EQ(handler.GetErrorFlags(), RUV::IsErrnoCode(c.code) ? 0x80000000u : c.code);
    }
}

TEST(ErrorHandler, FlagsCollectEveryCode)
{
    CRecordingHandler handler;
    handler.ReportError(new CError(0x00418604));
    handler.ReportError(new CError(0x80410101));
    handler.ReportError(new CError(0x00300030));
    // The flags are the bitwise OR of the three codes, 0x80718735, while the last code is simply
    // the latest one.
    EXPECT_EQ(handler.GetErrorFlags(), 0x00418604u | 0x80410101u | 0x00300030u);
    EXPECT_TRUE(handler.HasErrors());
    EXPECT_TRUE(handler.HasWarnings());
    EXPECT_EQ(handler.GetLastCode(), 0x00300030u);
    // Of the three reports only the error passes the initial threshold.
    EXPECT_EQ(handler.m_lines.size(), 1u);
}

TEST(ErrorHandler, SuppressorsStackAndPlainReportsStillPass)
{
    CRecordingHandler handler;
    CNamedContext context(&handler, "File", "a.pdf");
    {
        // Made with a context, the suppressor finds the handler at the end of the chain and sets
        // itself there as the observer.
        RUV::CErrorSuppressor outer(&context);
        {
            // Remembers the observer it replaces and puts it back at its end, so suppressors must
            // end in reverse order of their start, as nested scopes do.
            RUV::CErrorSuppressor inner(&handler);
            EXPECT_EQ(handler.GetObserver(), &inner);
            context.ReportError(new CError(0x80410101));
        }
        EXPECT_EQ(handler.GetObserver(), &outer);
        context.ReportError(new CError(0x80410101));
        // Plain reports do not go through the observer, so suppressing errors does not silence
        // them.
        context.Report(0x8A040000, 7);
    }
    EXPECT_EQ(handler.GetObserver(), nullptr);
    EXPECT_TRUE(handler.m_lines.empty());
    EXPECT_EQ(handler.m_reports, std::vector<std::string>{"Error in DCT stream: Bogus message code 7."});
    // A suppressed error is hidden from the output but still recorded.
    EXPECT_EQ(handler.GetLastCode(), 0x80410101u);
    context.ReportError(new CError(0x80410101));
    EXPECT_EQ(handler.m_lines.size(), 1u);

    errtest::CLogCapture log;
    // With no context there is no handler to watch; the constructor logs that and the object does
    // nothing.
    RUV::CErrorSuppressor nothing(nullptr);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "No error context.");
}

TEST(ErrorHandler, ObserverOwnsWhatItReceives)
{
    struct CKeeper : RUV::IErrorObserver {
        std::vector<std::unique_ptr<CContextError>> m_errors;
        // The observer becomes the owner of the error. Storing it in a unique_ptr deletes it
        // later; an observer that dropped the pointer would leak it.
        void ErrorCallback(CContextError* pError) override { m_errors.emplace_back(pError); }
    } keeper;
    CRecordingHandler handler;
    handler.SetObserver(&keeper);
    handler.ReportError(new CError(0x80410101));
    handler.ReportError(new CError(0x00418604));  // filtered before the observer
    // The handler holds a plain pointer to the observer, so it is taken off once the observer is
    // no longer wanted.
    handler.SetObserver(nullptr);
    ASSERT_EQ(keeper.m_errors.size(), 1u);
    EXPECT_EQ(keeper.m_errors[0]->GetCode(), 0x80410101u);
    EXPECT_TRUE(handler.m_lines.empty());
}

// Besides the parent chain, a handler has a list of registered contexts that it asks itself once
// an error arrives.
TEST(ErrorHandler, DynamicContextsAddNewestFirst)
{
    CRecordingHandler handler;
    CNamedContext chain(&handler, "Chain", "c");
    CNamedContext older(&handler, "Where", "older");
    CNamedContext newer(&handler, "Where", "newer");
    {
        // Registers the context for the length of the scope and removes it at the end, also when
        // the scope is left early.
        RUV::CDynamicContextGuard guardOlder(&older);
        {
            RUV::CDynamicContextGuard guardNewer(&newer);
            EXPECT_EQ(handler.GetContextCount(), 2);
            chain.ReportError(new CError(0x80410101));
        }
        chain.ReportError(new CError(0x80410101));
    }
    EXPECT_EQ(handler.GetContextCount(), 0);
    chain.ReportError(new CError(0x80410101));
    ASSERT_EQ(handler.m_lines.size(), 3u);
    // The chain comes first because its contexts are asked on the way to the handler. Of the two
    // registered contexts the newer one is asked first, so its value for "Where" stands.
    EXPECT_EQ(handler.m_lines[0], "2 The file couldn't be opened. [Chain=c] [Where=newer]");
    EXPECT_EQ(handler.m_lines[1], "2 The file couldn't be opened. [Chain=c] [Where=older]");
    EXPECT_EQ(handler.m_lines[2], "2 The file couldn't be opened. [Chain=c]");
    // The older context was asked in both reports, although its value was used only in the second.
    EXPECT_EQ(older.m_nCalls, 2);
    EXPECT_EQ(newer.m_nCalls, 1);

    // Registered twice, removed once: one registration stays.
    handler.AddContext(&older);
    handler.AddContext(&older);
    handler.ReportError(new CError(0x80410101));
    // Two registrations mean two calls for the one report: 2 + 2 = 4.
    EXPECT_EQ(older.m_nCalls, 4);
    handler.RemoveContext(&older);
    // This context is not registered any more, and removing it again changes nothing.
    handler.RemoveContext(&newer);
    handler.ReportError(new CError(0x80410101));
    // One registration is left, so one more call.
    EXPECT_EQ(older.m_nCalls, 5);
    handler.RemoveContext(&older);
}

TEST(ErrorHandler, PlugGuardSwitchesTheHandler)
{
    CRecordingHandler a, b;
    // The plug is a fixed point that others can hold as their context while the handler behind it
    // changes.
    RUV::CObjectPtr<RUV::CErrorContextPlug> pPlug = new RUV::CErrorContextPlug(&a);
    {
        RUV::CErrorContextPlugGuard guard(pPlug, &b);
        // The guard holds a reference of its own, so the plug cannot go away before the guard has
        // put the old handler back.
        EXPECT_EQ(pPlug->GetRefCount(), 2);
        pPlug->ReportError(new CError(0x80410101));
    }
    EXPECT_EQ(pPlug->GetRefCount(), 1);
    // A different code from the one above, so the two handlers cannot be confused in the checks.
    pPlug->ReportError(new CError(0x80410112));
    EXPECT_EQ(b.GetLastCode(), 0x80410101u);
    EXPECT_EQ(a.GetLastCode(), 0x80410112u);
    EXPECT_EQ(pPlug->GetErrorHandler(), &a);
}

TEST(ErrorHandler, MessagesOfBareCodes)
{
    CRecordingHandler handler;
    // A bare code has no properties, so the placeholder comes out as it stands in the template.
    EXPECT_EQ(A(handler.GetMessage(0x80410604)), "The key %key% is required but missing.");
    char szExpected[256];
    EXPECT_EQ(A(handler.GetMessage(2)), strerror_r(2, szExpected, sizeof(szExpected)));
    errtest::CLogCapture log;
    // With no row there is no text: the answer is null, not an empty string.
    EXPECT_EQ(handler.GetMessage(0x80410100), nullptr);
}

std::string CaptureStdout(std::function<void()> const& run)
{
    testing::internal::CaptureStdout();
    run();
    // The C library may still hold text in its buffer, and it must reach the capture before that
    // is read.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(ConsoleHandler, PrintsIndentedLinesAndUnusedProperties)
{
    std::string const out = CaptureStdout([] {
        // Created inside the captured run, so that whatever the handler prints falls into the
        // capture.
        RUV::CConsoleErrorHandler handler(RUV::CConsoleErrorHandler::eStdOut);
        RUV::CIndentOutput indent(&handler);
        auto* pError = new CError(0x80410604, "key", "Type");
        pError->GetProperties().Add(CError::g_szFile, "/tmp/a.pdf");
        handler.ReportError(pError);
        handler.SetReportingLevel(CErrorHandler::eReportWarnings);
        handler.ReportError(new CError(0x00418604));
    });
    EXPECT_EQ(out,
              "  0x80410604 - E - The key Type is required but missing.\n"
              "      - File: /tmp/a.pdf\n"
              "  0x00418604 - W - The key %key% is required but missing.\n");
}

// The level goes on counting to 11 while the printed indentation stays at 10 levels of two blanks.
// The scopes still balance, and the level comes back to 0 when they end.
TEST(ConsoleHandler, IndentationStopsAtTenLevels)
{
    RUV::CConsoleErrorHandler handler;
    std::vector<std::unique_ptr<RUV::CIndentOutput>> scopes;
    for (int i = 0; i < 11; ++i)
        scopes.push_back(std::make_unique<RUV::CIndentOutput>(&handler));
    EXPECT_EQ(handler.GetIndentLevel(), 11);
    EXPECT_EQ(std::string(handler.GetIndent()), std::string(20, ' '));
    // Ends the eleven scopes while the handler still exists.
    scopes.clear();
    EXPECT_EQ(handler.GetIndentLevel(), 0);
    EXPECT_STREQ(handler.GetIndent(), "");
    // A scope without a handler is allowed and does nothing.
    RUV::CIndentOutput none(nullptr);
}

TEST(ConsoleHandler, PlainReportsTrackTheLineStart)
{
    std::string const out = CaptureStdout([] {
        RUV::CConsoleErrorHandler handler(RUV::CConsoleErrorHandler::eStdOut);
        RUV::CIndentOutput indent(&handler);
        handler.Report(0x06430001, U(u"a.pdf").c_str());
        // Leaves the line open, so the following error is printed without indentation and the
        // report after it starts a new, indented line.
        handler.Report(0x8A040000, 7);  // no line feed at its end
        handler.ReportError(new CError(0x80410101));
        handler.Report(0x80410100);  // no row: nothing
        handler.Report(0x06430017, "*", "x", U(u"y").c_str(), U(u"z").c_str());
    });
    EXPECT_EQ(out,
              "  - Opening file a.pdf.\n"
              "  Error in DCT stream: Bogus message code 7."
              "0x80410101 - E - The file couldn't be opened.\n"
              "  * xyz\n");
}

TEST(ConsoleHandler, OutputSelection)
{
    for (int nOutput : {0, 1, 2}) {
        // Both streams are captured in each run, to show that the output goes to one and that the
        // other stays empty.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        {
            RUV::CConsoleErrorHandler handler(static_cast<RUV::CConsoleErrorHandler::TOutput>(nOutput));
            handler.ReportError(new CError(0x80410101));
            // A null argument flushes every open output stream, so the same call serves both
            // targets.
            std::fflush(nullptr);
        }
        std::string const out = testing::internal::GetCapturedStdout();
        std::string const err = testing::internal::GetCapturedStderr();
        std::string const line = "0x80410101 - E - The file couldn't be opened.\n";
        EXPECT_EQ(out, nOutput == 1 ? line : "");
        // Selections 0 and 2 both end on the error stream; just 1 goes to standard output.
        EXPECT_EQ(err, nOutput == 1 ? "" : line);
    }
}

// ---------------------------------------------------------------------------
// The per-thread last error

TEST(LastError, NewThreadReadsSuccess)
{
    // Starts at a value other than success, so a 0 afterwards must have come from the thread.
    TPDFErrorCode code = 1;
    std::string message;
    std::thread([&] {
        RUV::IError* pError = RUV::IError::s_lastError;
        code = pError->GetCode();
        // Copied into a string that outlives the thread, because the last error belongs to the
        // thread that reads it.
        message = RUV::IError::GetLastErrorMessage();
    }).join();
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(message, "The operation was completed successfully.");
}

// Both threads store first and read afterwards. With one common slot, both would then see the same
// code.
TEST(LastError, EachThreadKeepsItsOwn)
{
    std::mutex mutex;
    std::condition_variable cv;
    int nStored = 0;
    TPDFErrorCode seen[2] = {};
    auto run = [&](int i, TPDFErrorCode code) {
        {
            // The inner scope matters: the setter stores its error in its destructor, so the code
            // must be in place before the thread reports itself as done.
            RUV::CLastErrorSetter setter;
            setter = code;
        }
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++nStored;
            cv.notify_all();
            // Waiting releases the mutex, so the other thread can raise the count. The condition
            // is checked again after waking, which also covers the thread that arrives last and
            // finds the count at 2.
            cv.wait(lock, [&] { return nStored == 2; });
        }
        seen[i] = RUV::IError::s_lastError->GetCode();
    };
    std::thread first(run, 0, 0x80410101u);
    std::thread second(run, 1, 0x80410112u);
    first.join();
    second.join();
    EXPECT_EQ(seen[0], 0x80410101u);
    EXPECT_EQ(seen[1], 0x80410112u);
}

TEST(LastError, SetterStoresItsOutcome)
{
    {
        RUV::CLastErrorSetter setter;
        setter = 2;
        setter = 0x80410101;  // only the second stays
    }
    // The assignments above were merely pending; the slot changed when the setter's scope ended.
    EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0x80410101u);
    EXPECT_STREQ(RUV::IError::GetLastErrorMessage(), "The file couldn't be opened.");
    {
        RUV::CLastErrorSetter setter;
        setter = 2;
    }
    char szExpected[256];
    EXPECT_EQ(RUV::IError::s_lastError->GetLevel(), 2);
    EXPECT_STREQ(RUV::IError::GetLastErrorMessage(), strerror_r(2, szExpected, sizeof(szExpected)));
    // Code 2 must be stored as a system error object. The inner cast first turns the per-thread
    // holder into a plain pointer, which dynamic_cast needs.
    EXPECT_NE(dynamic_cast<RUV::CErrnoError*>(static_cast<RUV::IError*>(RUV::IError::s_lastError)), nullptr);
    {
        // Success: no assignment stores a new empty error.
        RUV::CLastErrorSetter setter;
    }
    EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0u);
    {
        RUV::CLastErrorSetter setter;
        // Takes over a finished error with its properties, where an assignment would carry just a
        // code.
        setter.Set(new CError(0x80300101, "error", "own"));
    }
    EXPECT_STREQ(RUV::IError::GetLastErrorMessage(), "own");
}

TEST(LastError, PropagateKeepsTheCalleesError)
{
    {
        RUV::CLastErrorSetter callee;
        callee = 0x80410112;
    }
    // Kept to compare identity: propagating must hand on this very object and not a copy of it.
    RUV::IError* pStored = RUV::IError::s_lastError;
    {
        RUV::CLastErrorSetter setter;
        // A code set before Propagate is dropped in favour of the callee's error.
        setter = 0x80410101;
        EXPECT_EQ(setter.Propagate(), pStored);
        EXPECT_EQ(setter.m_pError, pStored);
        // The object has moved from the slot to the setter, so it has one owner at a time. The
        // setter puts it back when its scope ends.
        EXPECT_EQ(RUV::IError::s_lastError.Get(), nullptr);
    }
    EXPECT_EQ(RUV::IError::s_lastError.Get(), pStored);
    EXPECT_EQ(pStored->GetCode(), 0x80410112u);

    // Nested setters: the inner one stores first, the outer one replaces it.
    {
        RUV::CLastErrorSetter outer;
        outer = 0x80410101;
        {
            RUV::CLastErrorSetter inner;
            inner = 0x80410112;
        }
        EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0x80410112u);
    }
    EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0x80410101u);

    // Propagating an empty slot holds a new empty error.
    delete RUV::IError::s_lastError.Take();
    {
        RUV::CLastErrorSetter setter;
        EXPECT_EQ(setter.Propagate()->GetCode(), 0u);
    }
    EXPECT_EQ(RUV::IError::s_lastError->GetCode(), 0u);
}

TEST(LastError, LongMultibyteMessageComesOutWhole)
{
    char const* szOld = std::setlocale(LC_ALL, nullptr);
    // Copied, because a later setlocale call may overwrite the string that the query returned.
    std::string const old = szOld ? szOld : "C";
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        GTEST_SKIP() << "no C.UTF-8 locale";
    // Each of the 300 characters takes two bytes in UTF-8, so the message has 600 bytes, and a
    // buffer sized by characters would cut it.
    std::basic_string<unsigned short> const text(300, 0x00E9);
    {
        RUV::CLastErrorSetter setter;
        setter.Set(new CError(0x80300101, "error", text.c_str()));
    }
    char const* szMessage = RUV::IError::GetLastErrorMessage();
    std::string expected;
    for (int i = 0; i < 300; ++i)
        expected += "\xC3\xA9";
    // A check that does not end the test on failure, so the locale below is restored in either
    // case.
    EXPECT_EQ(std::string(szMessage), expected);
    // The locale belongs to the whole process, so tests that run later would otherwise see the
    // changed one.
    std::setlocale(LC_ALL, old.c_str());
}

} // namespace
