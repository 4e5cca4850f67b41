/*
 * Keeps local copies of the device's two event logs, activity and abnormal, in step with snapshots
 * the device numbers and sizes. A request goes through requestEvents, which first recovers a
 * stalled sync, then either saves the request while its log is busy or picks one of three paths:
 * replaying the loaded cache, a full load, or an incremental walk. Each chosen path queues
 * background record requests through enqueueEventRequests. Answers enter handleDeviceEvents, which
 * parses each record and hands it to acceptEventRecord for caching, staging or anchor checks, then
 * calls finishEventResponse per log to finish, continue or restart the sync and to run a saved
 * request or a deferred statistics poll. Per-log state lives in EventLogStore, and each cache is
 * written under its own shared mutex.
 */
#include "transport/event_log_display.h"
#include "transport/event_log_store.h"
#include "transport/hid_bridge.h"
#include "transport/hid_service_api.h"

#include "common/i18n.h"
#include "common/logger_manager.h"
#include "protocol/commands.h"
#include "protocol/payload.h"

#include <QLocale>

#include <algorithm>
#include <mutex>
#include <ostream>

namespace tessaravolt::transport {

using common::LoggerManager;

namespace {

using protocol::readLe16;
using protocol::readLe64;
constexpr uint8_t kActivity = protocol::events::kActivityLog;
constexpr uint8_t kAbnormal = protocol::events::kAbnormalLog;
constexpr uint8_t kCommandEvents = protocol::command::kEvents;
constexpr uint8_t kSubStatistics = protocol::events::kStatistics;
constexpr uint8_t kSubRecords = protocol::events::kRecords;
// The parser reads fields up to byte 15 of each record, so every records answer must be a whole
// number of these.
constexpr int kRecordLength = protocol::kEventRecordLength;
// Caps both how many records one request asks for and how many records one answer may carry.
constexpr int kMaxRecordsPerRequest = protocol::kMaxEventRecordsPerAnswer;
// What a request does with its log, numbered as the log line writes it.
constexpr int kUseLoaded = 0;
constexpr int kFullLoad = 1;
constexpr int kIncremental = 2;

// Gives both the name sent with each request and the prefix of its log lines; any type other than
// the abnormal log counts as activity.
const char* logName(uint8_t type)
{
    return type == kAbnormal ? "requestAbnormalEvents" : "requestActivityEvents";
}

void log(const QString& line)
{
    LoggerManager::instance() << line << std::endl;
}

// Status and info are widened to unsigned so arg prints them as numbers rather than as characters.
QString recordLine(const char* kind, const CacheEvtInfo& r)
{
    return QStringLiteral("handleDeviceEvents: %1 seq(%2), ts(%3), state(%4), info(%5), code(%6)")
        .arg(QLatin1String(kind))
        .arg(r.seq)
        .arg(r.ts)
        .arg(unsigned(r.status))
        .arg(unsigned(r.info))
        .arg(r.code);
}

} // namespace

// ---- store lifecycle -------------------------------------------------------------------------

void EventLogStoreDeleter::operator()(EventLogStore* store) const noexcept
{
    delete store;
}

void HidServiceApi::initEventLogs()
{
    // Must run before any other member here, since each of them dereferences m_eventLogs without a
    // check.
    m_eventLogs.reset(new EventLogStore);
    // UniqueConnection keeps a repeated init from connecting the poll twice, which would double
    // every statistics poll.
    connect(&pollTimer, &QTimer::timeout, this, &HidServiceApi::pollStatisticEvents, Qt::UniqueConnection);
    // Queued, so the slot runs from this object's event loop rather than inside the bridge's own
    // call.
    connect(HidBridge::instance(), &HidBridge::reportTaken, this, &HidServiceApi::noteReportTaken,
            Qt::QueuedConnection);
}

void HidServiceApi::destroyEventLogs()
{
    // The timer stops first because the poll it drives reads the store that is being released.
    pollTimer.stop();
    m_eventLogs.reset();
}

void HidServiceApi::resetEventLogs()
{
    // Returns both logs and the statistics poll to their starting state: caches are cleared under
    // their write locks, and each sync state is replaced by a default-constructed one.
    EventLogStore& s = *m_eventLogs;
    s.statsSentMs = 0;
    s.statsTicket = 0;
    s.statsPending = false;
    s.statsDeferred = false;
    {
        std::unique_lock lock(s.abnormalMutex);
        s.abnormalCache.clear();
    }
    s.abnormalState = EventSyncState{};
    s.abnormalRevision = 0;
    s.snapshotRevision = 0;
    s.snapshot.clear();
    {
        std::unique_lock lock(s.activityMutex);
        s.activityCache.clear();
    }
    s.activityState = EventSyncState{};
}

// Any type other than the abnormal log selects the activity log; the cache and mutex accessors
// below follow the same rule.
EventSyncState& HidServiceApi::eventSyncState(uint8_t type)
{
    return type == kAbnormal ? m_eventLogs->abnormalState : m_eventLogs->activityState;
}

QList<CacheEvtInfo>& HidServiceApi::eventCache(uint8_t type)
{
    return type == kAbnormal ? m_eventLogs->abnormalCache : m_eventLogs->activityCache;
}

std::shared_mutex& HidServiceApi::eventCacheMutex(uint8_t type)
{
    return type == kAbnormal ? m_eventLogs->abnormalMutex : m_eventLogs->activityMutex;
}

// ---- answers ---------------------------------------------------------------------------------

void HidServiceApi::handleDeviceEvents(const uint8_t* frame)
{
    const uint8_t subCommand = protocol::subCommandOf(frame);
    const int length = protocol::payloadLength(frame);
    const uint8_t* payload = protocol::payloadOf(frame);

    // A statistics answer is handled on its own; any subcommand other than statistics or records
    // is dropped.
    if (subCommand == kSubStatistics) {
        handleEventStatistics(payload, length);
        return;
    }
    if (subCommand != kSubRecords)
        return;

    // Rejects a payload that splits a record or holds more records than one request can ask for;
    // nothing from such a frame is cached.
    if (length % kRecordLength != 0 || length > kMaxRecordsPerRequest * kRecordLength) {
        log(QStringLiteral("handleDeviceEvents: invalid event payload length=%1").arg(length));
        return;
    }
    if (length == 0) {
        log(QStringLiteral("handleDeviceEvents: no events"));
        return;
    }

    bool carriedActivity = false;
    bool carriedAbnormal = false;
    bool abnormalCached = false;
    // Record layout, little-endian: bytes 0-1 sequence number, 2-9 timestamp, byte 10 status in
    // the low four bits and log type in bits 4-5, byte 12 info, bytes 14-15 a signed code.
    for (int i = 0; i < length / kRecordLength; ++i) {
        const uint8_t* p = payload + kRecordLength * i;
        CacheEvtInfo record;
        record.seq = readLe16(p);
        record.ts = readLe64(p + 2);
        record.status = p[10] & 0x0F;
        record.info = p[12];
        record.code = static_cast<int16_t>(readLe16(p + 14));
        // Two bits give values 0-3; a value matching neither log's type is logged and skipped.
        const int type = (p[10] >> 4) & 0x03;
        if (type == kActivity) {
            log(recordLine("activity", record));
            acceptEventRecord(kActivity, record);
            carriedActivity = true;
        } else if (type == kAbnormal) {
            log(recordLine("abnormal", record));
            // acceptEventRecord returns true only for a record newly added to the cache, so
            // duplicates and probe staging leave the revision alone.
            if (acceptEventRecord(kAbnormal, record))
                abnormalCached = true;
            carriedAbnormal = true;
        } else {
            log(QStringLiteral("handleDeviceEvents: Not matched resolved for type %1").arg(type));
        }
    }
    // Each log that carried records is finished once, after all its records in the frame are
    // counted, because finishEventResponse compares totals against expected counts.
    if (carriedActivity)
        finishEventResponse(kActivity);
    if (carriedAbnormal) {
        // One increment per frame, however many records were added, tells readers of the abnormal
        // cache that it changed.
        if (abnormalCached)
            ++m_eventLogs->abnormalRevision;
        finishEventResponse(kAbnormal);
    }
}

bool HidServiceApi::acceptEventRecord(uint8_t type, const CacheEvtInfo& record)
{
    EventSyncState& st = eventSyncState(type);
    // A record arriving when its log has no sync in progress, for example after a timeout
    // abandoned it, is dropped.
    if (!st.busy()) {
        log(QStringLiteral("handleDeviceEvents: ignore stale event seq=%1").arg(record.seq));
        return false;
    }
    // Every accepted record counts toward received, duplicates included, so a load finishes on the
    // number of records answered rather than on unique ones.
    ++st.received;
    st.lastActivityMs = nowMs();
    // In a load walking from index 0, the first record answered is the newest and becomes the head
    // anchor that the next incremental walk looks for.
    if (st.loading && !st.anchorHead.valid && st.startIndex == 0)
        st.anchorHead.set(record);
    if (st.incremental) {
        ++st.batchReceived;
        // Meeting the previous load's newest record means the walk has reached records already
        // cached.
        if (st.anchorPrev.matches(record))
            st.anchorFound = true;
    }
    // A probe stages its records for comparison in finishEventResponse and returns before touching
    // the cache.
    if (st.probing) {
        st.staging.append(record);
        return false;
    }
    {
        std::unique_lock lock(eventCacheMutex(type));
        QList<CacheEvtInfo>& cache = eventCache(type);
        // Duplicates are found by sequence number alone. An identical record is skipped quietly,
        // while one with the same seq but other fields marks the sync conflicted, which stops the
        // finished load from counting as complete.
        const auto found = std::find_if(cache.cbegin(), cache.cend(),
                                        [&record](const CacheEvtInfo& c) { return c.seq == record.seq; });
        if (found != cache.cend()) {
            if (*found == record)
                return false;
            st.conflict = true;
            log(QStringLiteral("handleDeviceEvents: conflicting duplicate seq=%1").arg(record.seq));
            return false;
        }
        cache.append(record);
    }
    log(QStringLiteral("handleDeviceEvents: cached unique seq=%1").arg(record.seq));
    if (type != 1)
        emit activityEvent(record.seq, record.ts, record.status, record.info, record.code);
    return true;
}

void HidServiceApi::finishEventResponse(uint8_t type)
{
    EventSyncState& st = eventSyncState(type);

    // Takes the read lock only for as long as the count needs.
    auto cacheSize = [this, type] {
        std::shared_lock lock(eventCacheMutex(type));
        return eventCache(type).size();
    };

    // Probe: once every requested newest record has arrived, each staged record is checked against
    // the cached one with the same seq. A missing or differing record, or a short staging list,
    // clears loaded and re-requests the same snapshot, which then takes the full-load path.
    if (st.probing) {
        if (st.received < st.fetchCount)
            return;
        if (st.incremental && st.batchReceived < st.batchSize)
            return;
        bool mismatch = false;
        {
            std::shared_lock lock(eventCacheMutex(type));
            const QList<CacheEvtInfo>& cache = eventCache(type);
            for (const CacheEvtInfo& staged : std::as_const(st.staging)) {
                const auto found = std::find_if(cache.cbegin(), cache.cend(),
                                                [&staged](const CacheEvtInfo& c) { return c.seq == staged.seq; });
                if (found == cache.cend() || !(*found == staged)) {
                    mismatch = true;
                    break;
                }
            }
        }
        const qsizetype stagedCount = st.staging.size();
        st.probing = false;
        st.staging.clear();
        if (mismatch || stagedCount != st.fetchCount) {
            log(QStringLiteral("finishEventResponse: newest records changed, rebuild cache"));
            st.loaded = false;
            requestEvents(type, st.requestNo, st.target, false);
            return;
        }
    } else if (st.incremental) {
        if (st.batchReceived < st.batchSize)
            return;
        if (!st.anchorFound) {
            const int next = st.startIndex + st.batchSize;
            if (next < st.target) {
                st.batchReceived = 0;
                st.startIndex = static_cast<uint16_t>(next);
                st.batchSize = static_cast<uint8_t>(std::min(st.target - next, kMaxRecordsPerRequest));
                // A refused batch abandons the walk and leaves the log unloaded for the next
                // request.
                if (!enqueueEventRequests(type, st.startIndex, st.batchSize)) {
                    st.incremental = false;
                    st.loaded = false;
                    st.loading = false;
                    st.anchorPrev.clear();
                }
                return;
            }
            st.startIndex = static_cast<uint16_t>(next);
            // The walk reached the target without meeting the anchor, so the new records cannot be
            // joined to the old cache, and the log reloads in full.
            log(QStringLiteral("finishEventResponse: incremental anchor not found, rebuild cache"));
            st.incremental = false;
            st.loaded = false;
            st.loading = false;
            st.anchorPrev.clear();
            requestEvents(type, st.requestNo, st.target, false);
            return;
        }
        // Anchor found: the cache now holds the old records plus the new ones, and the new head
        // becomes the anchor for the next walk.
        st.incremental = false;
        st.anchorPrev.clear();
        if (st.anchorHead.valid)
            st.anchorSaved = st.anchorHead;
        const qsizetype n = cacheSize();
        if (n >= st.target) {
            st.loadedCount = st.target;
            st.loaded = true;
            st.loading = false;
            st.complete = !st.conflict && n == st.target;
            st.loadedNo = st.requestNo;
        } else {
            // Too few unique records: fetch the oldest ones past the cache's end, for example
            // target 50 with 45 cached fetches 5 from index 45. loading stays set while
            // incremental is cleared, so those answers finish in the loading branch below.
            const uint16_t missing = static_cast<uint16_t>(st.target - n);
            log(QStringLiteral("finishEventResponse: repair oldest cache gap, start=%1,amount=%2").arg(n).arg(missing));
            st.fetchCount = missing;
            st.received = 0;
            st.startIndex = static_cast<uint16_t>(n);
            st.anchorHead.clear();
            if (!enqueueEventRequests(type, static_cast<uint16_t>(n), missing)) {
                st.loaded = false;
                st.loading = false;
            }
            return;
        }
    } else if (st.loading) {
        // Full load or gap repair is done once received reaches fetchCount. The snapshot counts as
        // loaded even when incomplete, so its records stay usable until probes reload it.
        if (st.received < st.fetchCount)
            return;
        const qsizetype n = cacheSize();
        st.loading = false;
        st.loaded = true;
        st.loadedCount = st.target;
        st.complete = !st.conflict && n == st.target;
        st.loadedNo = st.requestNo;
        if (st.anchorHead.valid)
            st.anchorSaved = st.anchorHead;
        if (!st.complete) {
            log(QStringLiteral("finishEventResponse: incomplete cache, received=%1,unique=%2,target=%3,"
                               "keep cache available until snapshot is stable")
                    .arg(st.received)
                    .arg(n)
                    .arg(st.target));
        }
    }

    // Reached once a sync has finished, or when none was in progress. A saved request runs first,
    // as a probe for the abnormal log and as a plain request for activity; otherwise a statistics
    // poll held back by a busy abnormal log runs now.
    if (st.pendingRequest) {
        st.pendingRequest = false;
        requestEvents(type, st.pendingNo, st.pendingAmount, type == kAbnormal);
        return;
    }
    if (type == kAbnormal && m_eventLogs->statsDeferred)
        pollStatisticEvents();
}

// Abandons a sync idle past kEventIdleTimeoutMs and returns true only then. The cache is kept, but
// loaded is cleared so the next request reloads, and any saved request is dropped.
bool HidServiceApi::recoverEventSyncTimeout(uint8_t type, int64_t now)
{
    EventSyncState& st = eventSyncState(type);
    // A clock set back since the last record counts the silence again from now.
    st.lastActivityMs = std::min(st.lastActivityMs, now);
    // A request still waiting in the link's queue, behind the other log's load, say, is not the
    // device's silence.
    if (!st.busy() || st.queuedTicket != 0 || now - st.lastActivityMs < kEventIdleTimeoutMs)
        return false;
    log(QStringLiteral("%1: response idle timeout, invalidate cache").arg(QLatin1String(logName(type))));
    st.loaded = false;
    st.loading = false;
    st.probing = false;
    st.incremental = false;
    st.pendingRequest = false;
    st.anchorPrev.clear();
    st.anchorHead.clear();
    st.staging.clear();
    return true;
}

// Runs as the link takes a queued report off its queue; a still-pending statistics request
// restarts its wait from that moment.
void HidServiceApi::noteReportTaken(quint64 ticket)
{
    EventLogStore& s = *m_eventLogs;
    if (s.statsTicket == ticket) {
        s.statsTicket = 0;
        if (s.statsPending)
            s.statsSentMs = nowMs();
    }
    // Only a log's last queued ticket is kept, so a load of several requests starts its idle
    // timeout once the last of them leaves the queue.
    for (EventSyncState* st : {&s.abnormalState, &s.activityState}) {
        if (st->queuedTicket == ticket) {
            st->queuedTicket = 0;
            st->lastActivityMs = nowMs();
        }
    }
}

// ---- requests --------------------------------------------------------------------------------

bool HidServiceApi::enqueueEventRequests(uint8_t type, uint16_t start, uint16_t count)
{
    const char* name = logName(type);
    // Both logs behind the pages' requests: a load queues all of its requests at once, and a
    // long one in the foreground queue would hold every page's request back until it ends.
    const HidRequestPriority priority = HidRequestPriority::Background;
    EventSyncState& st = eventSyncState(type);
    // Splits count into requests of at most kMaxRecordsPerRequest records, each carrying the log
    // type, the 16-bit start index and a count. For example, start 10 and count 45 with a limit of
    // 20 send (10,20), (30,20) and (50,5); a count of 0 sends nothing and returns true.
    for (int i = 0; i < count; i += kMaxRecordsPerRequest) {
        const uint8_t payload[4] = {
            static_cast<uint8_t>(type == kAbnormal ? kAbnormal : kActivity),
            static_cast<uint8_t>((start + i) & 0xFF),
            static_cast<uint8_t>(((start + i) >> 8) & 0xFF),
            static_cast<uint8_t>(std::min(count - i, kMaxRecordsPerRequest)),
        };
        uint64_t ticket = 0;
        // The first failure ends the loop with the earlier requests still queued.
        switch (sendRequest(name, kCommandEvents, kSubRecords, payload, sizeof payload, priority, QString(), &ticket)) {
        case SendResult::BuildFailed:
            return false;
        case SendResult::Refused:
            log(QStringLiteral("%1: enqueue failed").arg(QLatin1String(name)));
            return false;
        case SendResult::Queued:
            st.queuedTicket = ticket;
            break;
        }
    }
    return true;
}

void HidServiceApi::replayEventCache(uint8_t type)
{
    if (type == kAbnormal)
        return;
    // Copies under the read lock and emits after releasing it, so a directly connected slot can
    // write the cache without waiting on this lock.
    QList<CacheEvtInfo> copy;
    {
        std::shared_lock lock(eventCacheMutex(type));
        copy = eventCache(type);
    }
    for (const CacheEvtInfo& r : std::as_const(copy))
        emit activityEvent(r.seq, r.ts, r.status, r.info, r.code);
}

// A request for one log's snapshot `no` of `amount` records (a probe re-reads the newest records
// of a loaded snapshot instead of replaying it). Runs now, or after the sync in progress.
void HidServiceApi::requestEvents(uint8_t type, uint8_t no, int amount, bool probe)
{
    // Amounts are kept in 16-bit fields, so anything outside 0-65535 is refused before any state
    // changes.
    if (amount < 0 || amount > 65535) {
        log(QStringLiteral("%1: invalid amount=%2").arg(QLatin1String(logName(type))).arg(amount));
        return;
    }
    // Recovering first lets a sync stalled past the idle timeout stop holding this request back.
    recoverEventSyncTimeout(type, nowMs());
    if (eventSyncState(type).busy()) {
        saveEventRequest(type, no, amount, probe);
        return;
    }
    forgetEmptyLoadedCache(type);
    const int action = chooseEventSyncAction(type, no, amount);
    if (action == kUseLoaded)
        useLoadedSnapshot(type, no, amount, probe);
    else
        beginEventLoad(type, no, amount, action);
}

// Busy: show what is cached so far (unless probing) and keep only the latest request for later.
void HidServiceApi::saveEventRequest(uint8_t type, uint8_t no, int amount, bool probe)
{
    EventSyncState& st = eventSyncState(type);
    if (!probe)
        replayEventCache(type);
    // Only the latest saved request is kept; a later one overwrites it.
    st.pendingNo = no;
    st.pendingAmount = static_cast<uint16_t>(amount);
    st.pendingRequest = true;
    log(QStringLiteral("%1: already loading, save pending snapshot no=%2,amount=%3")
            .arg(QLatin1String(logName(type)))
            .arg(unsigned(no))
            .arg(amount));
}

// A snapshot loaded with records whose cache is empty cannot be trusted: load it again.
void HidServiceApi::forgetEmptyLoadedCache(uint8_t type)
{
    EventSyncState& st = eventSyncState(type);
    if (!st.loaded || st.loadedCount == 0)
        return;
    std::shared_lock lock(eventCacheMutex(type));
    if (eventCache(type).isEmpty()) {
        log(QStringLiteral("%1: non-empty snapshot has empty cache, invalidate cache")
                .arg(QLatin1String(logName(type))));
        st.loaded = false;
    }
}

// The loaded snapshot again: use it; unloaded: a full load; a loaded one that grew: an
// incremental walk. Any other snapshot loads in full.
int HidServiceApi::chooseEventSyncAction(uint8_t type, uint8_t no, int amount)
{
    EventSyncState& st = eventSyncState(type);
    int action = kFullLoad;
    // With snapshot 3 of 40 records loaded, 3/40 reuses it, 4/45 or 3/45 walks for the new
    // records, and 4/30 loads in full; an unloaded 3/40 also loads in full. Any other snapshot
    // also restarts the probe count for an incomplete one.
    if (no == st.loadedNo && amount == st.loadedCount) {
        action = st.loaded ? kUseLoaded : kFullLoad;
    } else {
        st.stableCount = 0;
        if (st.loaded && st.loadedCount < amount)
            action = kIncremental;
    }
    log(QStringLiteral("%1: loadedNo=%2,loadedCount=%3,no=%4,amount=%5,action=%6")
            .arg(QLatin1String(logName(type)))
            .arg(unsigned(st.loadedNo))
            .arg(st.loadedCount)
            .arg(unsigned(no))
            .arg(amount)
            .arg(action));
    return action;
}

// The loaded snapshot: a request replays it; a probe re-reads its newest records when it is
// complete, and reloads it when it stayed incomplete over two probes.
void HidServiceApi::useLoadedSnapshot(uint8_t type, uint8_t no, int amount, bool probe)
{
    EventSyncState& st = eventSyncState(type);
    if (!probe) {
        replayEventCache(type);
        return;
    }
    // A probe of an empty snapshot has nothing to check.
    if (amount == 0)
        return;
    // A complete snapshot is checked by re-reading up to one request's worth of its newest
    // records, from index 0, into staging.
    if (st.complete) {
        st.probing = true;
        st.requestNo = no;
        st.target = static_cast<uint16_t>(amount);
        st.fetchCount = static_cast<uint16_t>(std::min(amount, kMaxRecordsPerRequest));
        st.received = 0;
        st.lastActivityMs = nowMs();
        st.staging.clear();
        if (!enqueueEventRequests(type, 0, st.fetchCount)) {
            st.probing = false;
            st.loaded = false;
        }
        return;
    }
    // An incomplete snapshot is reloaded only once two probes have found the same snapshot still
    // incomplete.
    if (++st.stableCount < 2)
        return;
    log(QStringLiteral("%1: snapshot stable, reconcile incomplete cache").arg(QLatin1String(logName(type))));
    st.loaded = false;
    st.stableCount = 0;
    // With loaded now false, this request takes the full-load path.
    requestEvents(type, no, amount, false);
}

// A load of snapshot `no`: the whole log, or (incremental) the records it gained.
void HidServiceApi::beginEventLoad(uint8_t type, uint8_t no, int amount, int action)
{
    EventSyncState& st = eventSyncState(type);
    // An incremental load fetches only the growth; for example, 45 records over a loaded 40 gives
    // 5.
    const int fetch = action == kIncremental ? amount - st.loadedCount : amount;
    st.anchorFound = false;
    st.conflict = false;
    st.loaded = false;
    st.loading = true;
    st.requestNo = no;
    st.incremental = action == kIncremental;
    st.received = 0;
    st.startIndex = 0;
    st.batchSize = 0;
    st.batchReceived = 0;
    st.anchorPrev.clear();
    st.anchorHead.clear();
    st.target = static_cast<uint16_t>(amount);
    st.fetchCount = static_cast<uint16_t>(fetch);
    st.lastActivityMs = nowMs();
    st.staging.clear();
    if (action == kIncremental)
        startIncrementalWalk(type, no, amount);
    else
        startFullLoad(type, no, amount);
}

// Empties the cache and asks for every record at once; a snapshot of no records is loaded at once.
void HidServiceApi::startFullLoad(uint8_t type, uint8_t no, int amount)
{
    EventSyncState& st = eventSyncState(type);
    st.complete = false;
    st.anchorSaved.clear();
    bool hadRecords = false;
    {
        std::unique_lock lock(eventCacheMutex(type));
        QList<CacheEvtInfo>& cache = eventCache(type);
        hadRecords = !cache.isEmpty();
        cache.clear();
    }
    // The abnormal revision moves only when records were actually dropped, while activity
    // listeners are told to clear their copy.
    if (type == kAbnormal) {
        if (hadRecords)
            ++m_eventLogs->abnormalRevision;
    } else {
        emit eventCacheReset(kActivity);
    }
    // A snapshot of zero records is loaded and complete without any request.
    if (st.fetchCount == 0) {
        st.complete = true;
        st.loaded = true;
        st.loading = false;
        st.loadedNo = no;
        st.loadedCount = static_cast<uint16_t>(amount);
        return;
    }
    if (!enqueueEventRequests(type, 0, st.fetchCount)) {
        st.loaded = false;
        st.loading = false;
    }
}

// Walks from the newest record, one batch at a time, until it meets the newest record of the last
// load; without one to look for, the log is loaded in full.
void HidServiceApi::startIncrementalWalk(uint8_t type, uint8_t no, int amount)
{
    EventSyncState& st = eventSyncState(type);
    // The saved head of the last finished load is the record this walk must meet.
    if (st.anchorSaved.valid)
        st.anchorPrev = st.anchorSaved;
    if (st.anchorPrev.valid) {
        // The first batch starts at index 0, the newest records, and holds at most one request's
        // worth.
        st.batchSize = static_cast<uint8_t>(std::min(amount, kMaxRecordsPerRequest));
        if (!enqueueEventRequests(type, 0, st.batchSize)) {
            st.incremental = false;
            st.loaded = false;
            st.loading = false;
        }
        return;
    }
    log(QStringLiteral("%1: incremental cache has no anchor, rebuild cache").arg(QLatin1String(logName(type))));
    // With loaded cleared, the request below takes the full-load path.
    st.incremental = false;
    st.loaded = false;
    st.loading = false;
    requestEvents(type, no, amount, false);
}

void HidServiceApi::requestActivityEvents(uint8_t no, int amount)
{
    requestEvents(kActivity, no, amount, false);
}

// The probe flag makes a busy log save the request without replaying the cache, and makes a loaded
// log be re-checked instead of replayed.
void HidServiceApi::probeActivityEvents(uint8_t no, int amount)
{
    requestEvents(kActivity, no, amount, true);
}

void HidServiceApi::requestAbnormalEvents(uint8_t no, int amount)
{
    requestEvents(kAbnormal, no, amount, false);
}

void HidServiceApi::probeAbnormalEvents(uint8_t no, int amount)
{
    requestEvents(kAbnormal, no, amount, true);
}

} // namespace tessaravolt::transport
