// The usage tracker and its sender thread.
#include "capi_usage.h"

#include <duzuru/system/ruvlibrary.h>
#include <duzuru/core/ruvlog.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace Analytics {

namespace {

// Whether the process-wide tracker was made, and whether it was finished before.
std::mutex g_instanceLock;
bool g_bInstanceMade = false;
bool g_bInstanceFinished = false;

std::string LibraryVersion()
{
    char const* szVersion = RUV::CLibrary::GetInstance()->GetVersionA();
    return szVersion ? szVersion : "";
}

} // namespace

// ---------------------------------------------------------------------------
// CAsyncEventSender

CAsyncEventSender::CAsyncEventSender(CTrackingConfig const& config)
    : m_version(LibraryVersion()),
      m_nBatchSize(config.nBatchSize > 0 ? config.nBatchSize : 1),
      // At least a second, so that an empty queue never makes the thread spin.
      m_wait(config.nWaitSeconds > 1 ? config.nWaitSeconds : 1),
      m_drain(config.nDrainSeconds > 0 ? config.nDrainSeconds : 0),
      m_nMaxQueued(config.nMaxQueued),
      m_pOnlineApi(config.pOnlineApi ? config.pOnlineApi : std::make_shared<COnlineApi>())
{
    try {
        m_thread = std::thread(&CAsyncEventSender::Run, this);
    } catch (std::system_error const& e) {
        RUV_LOG_ERROR("The usage sender could not be started: {}", e.what());
        m_bStop = true;
    }
}

CAsyncEventSender::~CAsyncEventSender()
{
    try {
        FinishProcessing();
    } catch (...) {
        // A failed join leaves nothing that could be done at this point.
    }
}

void CAsyncEventSender::SendAsync(TUsageEventPtr pEvent)
{
    if (!pEvent)
        return;
    bool bWake = false;
    {
        std::lock_guard lock(m_mutex);
        // After the stop nobody would ever send it.
        if (m_bStop)
            return;
        if (m_queue.size() >= m_nMaxQueued) {
            if (!m_bOverflowLogged)
                RUV_LOG_WARN("Usage queue full; further events are dropped.");
            m_bOverflowLogged = true;
            return;
        }
        m_queue.push_back(std::move(pEvent));
        bWake = ReadyToSend();
    }
    if (bWake)
        m_condition.notify_one();
}

void CAsyncEventSender::FinishProcessing()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_condition.notify_all();
    // One joiner at a time; the sender thread itself never joins.
    std::lock_guard join(m_joinMutex);
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

size_t CAsyncEventSender::GetQueueSize() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

bool CAsyncEventSender::IsStopped() const
{
    std::lock_guard lock(m_mutex);
    return m_bStop;
}

bool CAsyncEventSender::ReadyToSend() const
{
    return m_queue.size() >= m_nBatchSize;
}

bool CAsyncEventSender::ShouldTerminate() const
{
    return m_bStop && m_queue.empty();
}

TUsageEvents CAsyncEventSender::RemoveFirstNEvents(size_t n)
{
    n = std::min(n, m_queue.size());
    TUsageEvents events(std::make_move_iterator(m_queue.begin()),
                        std::make_move_iterator(m_queue.begin() + static_cast<std::ptrdiff_t>(n)));
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(n));
    return events;
}

void CAsyncEventSender::Run()
{
    std::unique_lock lock(m_mutex);
    bool bDrainFailed = false;
    std::chrono::steady_clock::time_point stopTime{};
    bool bStopSeen = false;
    for (;;) {
        if (ShouldTerminate())
            break;
        if (!m_bStop) {
            auto const deadline = std::chrono::steady_clock::now() + m_wait;
            while (!ReadyToSend()) {
                m_condition.wait_until(lock, deadline);
                if (std::chrono::steady_clock::now() >= deadline || m_bStop)
                    break;
            }
        }
        if (m_bStop && !bStopSeen) {
            bStopSeen = true;
            stopTime = std::chrono::steady_clock::now();
        }
        // After the stop the queue is sent only while the service answers and the time
        // allowed for it lasts: a dead service must not hold the shutdown.
        if (m_bStop && (bDrainFailed || std::chrono::steady_clock::now() - stopTime > m_drain)) {
            if (!m_queue.empty())
                RUV_LOG_WARN("{:d} usage events dropped at shutdown.", m_queue.size());
            m_queue.clear();
            continue;
        }
        TUsageEvents events = RemoveFirstNEvents(static_cast<size_t>(m_nBatchSize));
        lock.unlock();
        bool const bSent = events.empty() || SendUsageRequest(std::move(events));
        lock.lock();
        if (!bSent && m_bStop)
            bDrainFailed = true;
    }
}

bool CAsyncEventSender::SendUsageRequest(TUsageEvents events)
{
    try {
        if (!m_pOnlineApi->GetService().IsComplete()) {
            RUV_LOG_INFO("No event service is set; {:d} usage events dropped.", events.size());
            return true;
        }
        if (m_version.empty())
            m_version = LibraryVersion();
        CUsageRequest request(std::move(events), m_version);
        if (m_pOnlineApi->SendRequest(request))
            return true;
    } catch (RUV::CError* pError) {
        if (pError != RUV::CError::GetMemoryAllocateError())
            delete pError;
    } catch (std::exception const&) {
    }
    RUV_LOG_ERROR("Usage request failed.");
    // The reason, from this thread's own last error; it names no credentials.
    if (RUV::Logging::ShouldLog(RUV_LOGGER_NAME, RUV::Logging::info))
        RUV_LOG_INFO("Reason: {}", FormatErrorToString(*static_cast<RUV::IError*>(RUV::IError::s_lastError)));
    return false;
}

// ---------------------------------------------------------------------------
// CUsageTracker

CUsageTracker& CUsageTracker::Instance()
{
    // The logger registry is set up before the tracker so that its exit handlers run after
    // the tracker's destructor, which may still log. OpenSSL is set up when the tracker is
    // first switched on (SwitchInstance): nothing is queued, so nothing sent, before that.
    static bool const s_bPrepared = [] {
        (void)RUV::Logging::ShouldLog("c_api", RUV::Logging::info);
        return true;
    }();
    (void)s_bPrepared;
    static CUsageTracker s_tracker(
        [] {
            CTrackingConfig config;
            config.pOnlineApi = std::make_shared<COnlineApi>();
            return config;
        }(),
        false);
    static bool const s_bMade = [] {
        bool bFinished;
        {
            std::lock_guard lock(g_instanceLock);
            g_bInstanceMade = true;
            bFinished = g_bInstanceFinished;
        }
        if (bFinished)
            s_tracker.FinishProcessing();
        return true;
    }();
    (void)s_bMade;
    return s_tracker;
}

void CUsageTracker::FinishInstance()
{
    {
        std::lock_guard lock(g_instanceLock);
        if (!g_bInstanceMade) {
            g_bInstanceFinished = true;
            return;
        }
    }
    Instance().FinishProcessing();
}

void CUsageTracker::SwitchInstance(bool bOn)
{
    if (bOn) {
        static bool const s_bSendingPrepared = [] {
            OPENSSL_init_crypto(0, nullptr);
            std::atexit([] { FinishInstance(); });
            return true;
        }();
        (void)s_bSendingPrepared;
    }
    Instance().SetUsageTracking(bOn);
}

CUsageTracker::CUsageTracker(CTrackingConfig const& config, bool bOn)
    : m_config(config), m_bOn(bOn)
{
    if (!m_config.pOnlineApi)
        m_config.pOnlineApi = std::make_shared<COnlineApi>();
    m_pSender = std::make_unique<CAsyncEventSender>(m_config);
}

CUsageTracker::~CUsageTracker()
{
    try {
        FinishProcessing();
    } catch (...) {
        // Nothing can be done about a failed join at this point.
    }
}

void CUsageTracker::Submit(TUsageEventPtr pEvent)
{
    if (IsUsageTrackingAllowed())
        m_pSender->SendAsync(std::move(pEvent));
}

void CUsageTracker::FinishProcessing()
{
    m_pSender->FinishProcessing();
}

} // namespace Analytics
