// The lifetime statistics: the poll that asks for them every 5 s while connected, its retry, and
// their answer, which also tells the event-log sync how far the abnormal log has grown.
#include "transport/event_log_store.h"
#include "transport/hid_bridge.h"
#include "transport/hid_service_api.h"

#include "common/logger_manager.h"
#include "protocol/commands.h"
#include "protocol/payload.h"

#include <algorithm>
#include <ostream>

namespace tessaravolt::transport {

namespace {

using protocol::readLe16;
constexpr uint8_t kAbnormal = protocol::events::kAbnormalLog;
constexpr uint8_t kCommandEvents = protocol::command::kEvents;
constexpr uint8_t kSubStatistics = protocol::events::kStatistics;
constexpr int kStatisticsPayloadLength = protocol::kEventStatisticsLength;

void log(const QString& line)
{
    common::LoggerManager::instance() << line << std::endl;
}

} // namespace

void HidServiceApi::startStatisticsPoll()
{
    pollTimer.start();
    pollStatisticEvents();
}

void HidServiceApi::stopStatisticsPoll()
{
    pollTimer.stop();
}

bool HidServiceApi::requestStatisticEvents(HidRequestPriority priority)
{
    uint64_t ticket = 0;
    if (sendRequest("requestStatisticEvents", kCommandEvents, kSubStatistics, nullptr, 0, priority, QString(), &ticket)
        != SendResult::Queued)
        return false;
    m_eventLogs->statsTicket = ticket;
    return true;
}

void HidServiceApi::requestStatisticEvents()
{
    EventLogStore& s = *m_eventLogs;
    if (s.statsPending)
        return;
    if (!HidBridge::instance()->connected())
        return;
    if (requestStatisticEvents(HidRequestPriority::Foreground)) {
        s.statsPending = true;
        s.statsSentMs = nowMs();
    }
}

void HidServiceApi::pollStatisticEvents()
{
    EventLogStore& s = *m_eventLogs;
    HidBridge* bridge = HidBridge::instance();
    if (!bridge->connected())
        return;
    const int64_t now = nowMs();
    if (s.statsPending) {
        // A clock set back since the request left counts the wait again from now, rather than
        // holding the retry back until the clock has caught up.
        s.statsSentMs = std::min(s.statsSentMs, now);
        // Still waiting in the link's queue behind other traffic is not the device's silence, and
        // a retry waits until the background queue has emptied.
        if (s.statsTicket != 0 || bridge->backgroundQueueDepth() > 0 || now - s.statsSentMs < kEventIdleTimeoutMs)
            return;
        log(QStringLiteral("requestStatisticEvents: background response timeout, retry"));
        s.statsPending = false;
        s.statsSentMs = 0;
    }
    if (s.abnormalState.busy() && !recoverEventSyncTimeout(kAbnormal, now)) {
        s.statsDeferred = true;
        return;
    }
    if (requestStatisticEvents(HidRequestPriority::Background)) {
        s.statsSentMs = now;
        s.statsPending = true;
        s.statsDeferred = false;
    }
}

void HidServiceApi::handleEventStatistics(const uint8_t* payload, int length)
{
    if (length < kStatisticsPayloadLength) {
        log(QStringLiteral("handleDeviceEvents: invalid statistic payload length=%1").arg(length));
        return;
    }
    const uint8_t abnormalNo = payload[0];
    const uint8_t activityNo = payload[1];
    const uint16_t abnormalCount = readLe16(payload + 2);
    const uint16_t activityCount = readLe16(payload + 4);
    const int16_t maxTemp = static_cast<int16_t>(readLe16(payload + 6));
    const int16_t minTemp = static_cast<int16_t>(readLe16(payload + 8));
    const uint16_t maxVoltage = readLe16(payload + 10);
    const uint16_t minVoltage = readLe16(payload + 12);
    const uint16_t maxCharge = readLe16(payload + 14);
    const uint16_t maxDischarge = readLe16(payload + 16);
    log(QStringLiteral("handleDeviceEvents: statistic abnormalNo(%1), activityNo(%2), abnormalCount(%3), "
                       "activityCount(%4), maxTemp(%5), minTemp(%6), maxVoltage(%7), minVoltage(%8), "
                       "maxCharge(%9), maxDischarge(%10)")
            .arg(unsigned(abnormalNo))
            .arg(unsigned(activityNo))
            .arg(abnormalCount)
            .arg(activityCount)
            .arg(maxTemp)
            .arg(minTemp)
            .arg(maxVoltage)
            .arg(minVoltage)
            .arg(maxCharge)
            .arg(maxDischarge));
    EventLogStore& s = *m_eventLogs;
    s.statsPending = false;
    s.statsDeferred = false;
    s.statsSentMs = 0;
    s.statsTicket = 0;
    requestEvents(kAbnormal, abnormalNo, abnormalCount, true);
    emit staticsEvent(abnormalNo, activityNo, abnormalCount, activityCount, maxTemp, minTemp, maxVoltage, minVoltage,
                      maxCharge, maxDischarge);
}

} // namespace tessaravolt::transport
