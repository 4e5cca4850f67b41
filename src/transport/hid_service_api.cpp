/*
 * Carries requests from QML to the power bank and its answers back. Each request is encoded into a
 * frame, logged and queued on the HID bridge. Each answer the bridge delivers is decoded, checked
 * against the set of known commands and the payload length its sub-command needs, and handed to
 * the handler for that command. Static information and live cell values are first looked up in
 * caches, and a cached answer is replayed at once through the same handler. A ReplayGuard bit
 * stops a request from being called again from inside its own replay. A connection starts the time
 * sync, the cell-info request and the statistics poll; a loss stops the poll and empties every
 * cache and both event logs.
 */
#include "transport/hid_service_api.h"

#include "common/logger_manager.h"
#include "common/singleton_slot.h"
#include "protocol/commands.h"
#include "protocol/frame_codec.h"
#include "protocol/payload.h"
#include "transport/hid_bridge.h"
#include "transport/sntp_client.h"

#include <QDateTime>

#include <array>
#include <mutex>

namespace tessaravolt::transport {

namespace {

using common::LoggerManager;
using protocol::Frame;
using protocol::kNoSubCommand;
using protocol::payloadLength;
namespace command = protocol::command;
namespace static_info = protocol::static_info;
namespace settings = protocol::settings;
namespace cell_status = protocol::cell_status;

// The order in which requestStaticInfo replays or asks for each item; a step whose frame cannot be
// built stops the steps after it.
constexpr std::array<uint8_t, 16> kStaticInfoRequests = {
    static_info::kBrand,
    static_info::kFactory,
    static_info::kBatteryManufacturer,
    static_info::kProductSn,
    static_info::kBatteryType,
    static_info::kProductionDate,
    static_info::kModel,
    static_info::kProductName,
    static_info::kHardwareVersion,
    static_info::kSoftwareVersion,
    static_info::kSupportedProtocols,
    static_info::kOriginManufacturer1,
    static_info::kOriginManufacturer2,
    static_info::kBatteryManufacturerCn1,
    static_info::kBatteryManufacturerCn2,
    static_info::kBatteryModel,
};

// A function-local static, so the slot is built on first use. instance() takes the object from it
// and creates one with no parent when needed; the destructor hands this to release.
common::SingletonSlot<HidServiceApi>& singletonSlot()
{
    static common::SingletonSlot<HidServiceApi> slot;
    return slot;
}

LoggerManager& logger()
{
    return LoggerManager::instance();
}

// Replays are emitted inside the request call; a receiver that asks again from its handler
// would replay again without end. Such a nested call of the same request is ignored.
class ReplayGuard
{
public:
    // m_entered is true only when the bit was clear on entry, and the bit is set either way. With
    // active 0 and bit 0x4, the outer guard enters and active becomes 0x4. A nested guard finds
    // 0x4, is nested and leaves the bit alone when it dies, so only the outer guard clears it back
    // to 0.
    ReplayGuard(uint32_t& active, uint32_t bit)
        : m_active(active)
        , m_bit(bit)
        , m_entered(!(active & bit))
    {
        m_active |= m_bit;
    }
    ~ReplayGuard()
    {
        if (m_entered)
            m_active &= ~m_bit;
    }
    bool nested() const { return !m_entered; }

private:
    uint32_t& m_active;
    uint32_t m_bit;
    bool m_entered;
};

// One bit per guarded request, so one request may still replay inside another's handler; only the
// same request nested in itself is refused.
enum ReplayBit : uint32_t {
    ReplayStaticInfo = 1u << 0,
    ReplayAppTitle = 1u << 1,
    ReplayStaticCellInfo = 1u << 2,
    ReplayPortCount = 1u << 3,
    ReplayRealtime = 1u << 4,
};

// True, after a log line, when the guard is nested; the caller then returns without replaying or
// sending.
bool ignoreNested(const ReplayGuard& guard, const char* tag)
{
    if (!guard.nested())
        return false;
    logger() << tag << ": nested call during cache replay ignored" << std::endl;
    return true;
}

} // namespace

HidServiceApi::HidServiceApi(QObject* parent)
    : QObject(parent)
{
    HidBridge* bridge = HidBridge::instance();
    // Queued, so an answer is handled on this object's thread from its event loop after the
    // bridge's emit returns. Auto lets connection changes run directly when both objects share a
    // thread.
    connect(bridge, &HidBridge::dataReceived, this, &HidServiceApi::handlePacketReceived, Qt::QueuedConnection);
    connect(bridge, &HidBridge::connectedChanged, this, &HidServiceApi::onDeviceConnectionChanged, Qt::AutoConnection);

    // The statistics poll ticks every 5 s; a coarse timer may drift a little, which the poll
    // tolerates.
    pollTimer.setInterval(5000);
    pollTimer.setTimerType(Qt::CoarseTimer);
    connect(&pollTimer, &QTimer::timeout, this, &HidServiceApi::pollStatisticEvents);
    // Must run after pollTimer is set up.
    initEventLogs();

    // The time client reads the same clock as the caches, so a clock installed by setClock reaches
    // it too; the seconds it reports go to the device through setDeviceTime.
    m_timeClient = new SntpClient([this] { return nowMs(); }, this);
    connect(m_timeClient, &SntpClient::timeReceived, this, &HidServiceApi::setDeviceTime);
}

HidServiceApi::~HidServiceApi()
{
    // The slot is released first, and the bridge and time client are disconnected before the event
    // logs are destroyed, so none of their signals reaches this object while it is torn down.
    singletonSlot().release(this);
    disconnect(HidBridge::instance(), nullptr, this, nullptr);
    disconnect(m_timeClient, nullptr, this, nullptr);
    pollTimer.stop();
    destroyEventLogs();
}

HidServiceApi* HidServiceApi::instance()
{
    return singletonSlot().get([] { return new HidServiceApi(nullptr); });
}

HidServiceApi* HidServiceApi::create(QQmlEngine*, QJSEngine*)
{
    return instance();
}

qint64 HidServiceApi::nowMs() const
{
    // A clock set through setClock wins; otherwise the wall clock, which can move backwards, as
    // the realtime cache allows for.
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

void HidServiceApi::setClock(std::function<qint64()> clock)
{
    m_clock = std::move(clock);
}

void HidServiceApi::setTimeServers(const QList<TimeServer>& servers)
{
    m_timeClient->setServers(servers);
}

QList<HidServiceApi::TimeServer> HidServiceApi::timeServers() const
{
    return m_timeClient->servers();
}

quint16 HidServiceApi::timeSocketPort() const
{
    return m_timeClient->localPort();
}

// ---------------------------------------------------------------------------------------------
// Request path

HidServiceApi::SendResult HidServiceApi::sendRequest(const char* tag, uint8_t command, uint8_t subCommand,
                                                     const uint8_t* payload, size_t length, HidRequestPriority priority,
                                                     const QString& noteOnceBuilt, uint64_t* ticket)
{
    // A frame of size 0 means encoding failed, and its error text is logged under the tag. A
    // ticket of 0 from the bridge means it refused the frame. Looping callers stop only on
    // BuildFailed, so a refused step still lets the next step go out.
    const std::unique_ptr<Frame> frame = protocol::encodeFrame(command, subCommand, payload, length);
    if (frame->size == 0) {
        logger() << tag << ":" << frame->error << std::endl;
        return SendResult::BuildFailed;
    }
    if (!noteOnceBuilt.isEmpty())
        logger() << noteOnceBuilt << std::endl;
    logger().cacheEncode(tag, frame->data, frame->size);
    const uint64_t queued = HidBridge::instance()->sendData(frame->data, frame->size, priority);
    if (ticket)
        *ticket = queued;
    return queued ? SendResult::Queued : SendResult::Refused;
}

HidServiceApi::SendResult HidServiceApi::sendRequest(const QString& tag, uint8_t command, uint8_t subCommand,
                                                     const uint8_t* payload, size_t length, HidRequestPriority priority)
{
    // The UTF-8 temporary lives until the end of this full expression, so its pointer stays valid
    // for the whole call.
    return sendRequest(tag.toUtf8().constData(), command, subCommand, payload, length, priority);
}

// ---------------------------------------------------------------------------------------------
// Receiving

void HidServiceApi::handlePacketReceived(const QByteArray& data)
{
    // The raw report is logged before decoding; a decoded frame of size 0 is a failure and is
    // dropped with its error.
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    logger().cacheEncode("handlePacketReceived", bytes, data.size());
    const std::unique_ptr<Frame> frame = protocol::decodeFrame(bytes, data.size());
    if (frame->size == 0) {
        logger() << "handlePacketReceived: decode frame fail, " << frame->error << std::endl;
        return;
    }
    dispatchFrame(frame->data, int(frame->size));
}

void HidServiceApi::dispatchDecodedFrame(const QByteArray& plaintextFrame)
{
    // Byte 3 is the payload length. The frame must hold the 4 header bytes plus that many, and the
    // length may not exceed the protocol maximum. For example, 6 bytes with a length of 5 need 9
    // and are refused.
    if (plaintextFrame.size() < 4 || plaintextFrame.size() < 4 + uint8_t(plaintextFrame[3])
        || uint8_t(plaintextFrame[3]) > protocol::kMaxPayloadLength) {
        logger() << "dispatchDecodedFrame: malformed frame, size=" << plaintextFrame.size() << std::endl;
        return;
    }
    // Handlers may read a decoded frame's whole 64-byte buffer, as they do for a device answer.
    QByteArray buffer = plaintextFrame;
    // Padded with zeros to a full input report, but the size passed on is still the frame's own.
    if (buffer.size() < qsizetype(protocol::kInputReportLength))
        buffer.append(QByteArray(protocol::kInputReportLength - buffer.size(), '\0'));
    dispatchFrame(reinterpret_cast<const uint8_t*>(buffer.constData()), int(plaintextFrame.size()));
}

void HidServiceApi::dispatchFrame(const uint8_t* frame, int size)
{
    const uint8_t command = protocol::commandOf(frame);
    const uint8_t sub = protocol::subCommandOf(frame);
    logger() << "handlePacketReceived: command=" << QString::number(command, 16).toUpper() << ", subcmd=" << int(sub)
             << std::endl;
    logger().cacheEncode("handleFrameDecode", frame, size);

    // The first switch drops unknown commands before their payload length is checked; the second
    // routes each known one.
    switch (command) {
    case command::kStaticInfo:
    case command::kEvents:
    case command::kDeviceSettings:
    case command::kCellStatus:
    case command::kCellDetail:
    case command::kPortInfo:
    case command::kConfig:
        break;
    default:
        logger() << "handlePacketReceived: ommit cmd" << std::endl;
        return;
    }

    // The needed length depends on command and sub-command. An answer with a payload of 2 where 4
    // are needed is logged and dropped before any handler runs.
    const int need = protocol::minimumPayload(command, sub);
    if (payloadLength(frame) < need) {
        logger() << "handlePacketReceived: short answer dropped, command=" << QString::number(command, 16).toUpper()
                 << ", subcmd=" << int(sub) << ", len=" << payloadLength(frame) << ", need=" << need << std::endl;
        return;
    }

    switch (command) {
    case command::kStaticInfo:
        handleStaticInfo(frame, size);
        break;
    case command::kEvents:
        handleDeviceEvents(frame);
        break;
    case command::kDeviceSettings:
        handleDeviceSettings(frame);
        break;
    case command::kCellStatus:
        // true marks a live device answer; replays from the cache pass false.
        handleCellRealtimeStatus(frame, true);
        break;
    case command::kCellDetail:
        handleCellDetailInfo(frame);
        break;
    case command::kPortInfo:
        handleInputOutputInfo(frame);
        break;
    case command::kConfig:
        handleSendConfig(frame);
        break;
    }
}

void HidServiceApi::onDeviceConnectionChanged(bool connected)
{
    // On connection nothing is cleared; the caches fill again as answers arrive.
    if (connected) {
        syncDeviceTime();
        requestStaticCellInfo();
        startStatisticsPoll();
        return;
    }
    // The poll stops before the caches and logs are emptied, each under its own exclusive lock.
    stopStatisticsPoll();
    {
        std::unique_lock lock(staticInfoCacheMutex);
        staticInfoCache.clear();
    }
    {
        std::unique_lock lock(realtimeCacheMutex);
        realtimeCache.clear();
    }
    resetEventLogs();
    {
        std::unique_lock lock(cellItemCacheMutex);
        cellItemCache.clear();
    }
    logger() << "handleConnectedChanged:" << connected << ", Clear Cache" << std::endl;
}

// ---------------------------------------------------------------------------------------------
// Static information

bool HidServiceApi::sendStaticInfoStep(uint8_t subCommand, const char* requestTag, const QString& replayTag)
{
    // The cached frame is copied under a shared lock, and the handler runs after the lock is
    // released. A replay counts as success with len -1. Otherwise a request is sent, and only a
    // frame that cannot be built returns false.
    QByteArray cached;
    {
        std::shared_lock lock(staticInfoCacheMutex);
        cached = staticInfoCache.value(subCommand);
    }
    if (!cached.isEmpty()) {
        const auto* frame = reinterpret_cast<const uint8_t*>(cached.constData());
        logger().cacheEncode(replayTag.toUtf8().constData(), frame, cached.size());
        handleStaticInfo(frame, -1);
        return true;
    }
    return sendRequest(requestTag, command::kStaticInfo, subCommand, nullptr, 0, HidRequestPriority::Foreground)
        != SendResult::BuildFailed;
}

void HidServiceApi::requestStaticInfo()
{
    ReplayGuard guard(m_activeReplays, ReplayStaticInfo);
    if (ignoreNested(guard, "requestStaticInfo"))
        return;
    for (const uint8_t sub : kStaticInfoRequests) {
        // The sub-command in lower-case hex, for example "requestStaticInfo(Cache[0x1f])".
        const QString replayTag = QStringLiteral("requestStaticInfo(Cache[0x%1])").arg(sub, 0, 16);
        if (!sendStaticInfoStep(sub, "requestStaticInfo", replayTag))
            return;
    }
}

void HidServiceApi::requestAppTitle()
{
    ReplayGuard guard(m_activeReplays, ReplayAppTitle);
    if (ignoreNested(guard, "requestAppTitle"))
        return;
    QByteArray first;
    QByteArray second;
    {
        std::shared_lock lock(staticInfoCacheMutex);
        first = staticInfoCache.value(static_info::kAppTitle1);
        second = staticInfoCache.value(static_info::kAppTitle2);
    }
    // Replayed only when both halves are cached; if either is missing, both are asked for again
    // and any sending result is ignored.
    if (!first.isEmpty() && !second.isEmpty()) {
        logger().cacheEncode("requestAppTitle1(Cache)", reinterpret_cast<const uint8_t*>(first.constData()),
                             first.size());
        handleStaticInfo(reinterpret_cast<const uint8_t*>(first.constData()), -1);
        logger().cacheEncode("requestAppTitle2(Cache)", reinterpret_cast<const uint8_t*>(second.constData()),
                             second.size());
        handleStaticInfo(reinterpret_cast<const uint8_t*>(second.constData()), -1);
        return;
    }
    sendRequest("requestAppTitle1", command::kStaticInfo, static_info::kAppTitle1, nullptr, 0,
                HidRequestPriority::Foreground);
    sendRequest("requestAppTitle2", command::kStaticInfo, static_info::kAppTitle2, nullptr, 0,
                HidRequestPriority::Foreground);
}

void HidServiceApi::requestStaticCellInfo()
{
    ReplayGuard guard(m_activeReplays, ReplayStaticCellInfo);
    if (ignoreNested(guard, "requestStaticCellInfo"))
        return;
    sendStaticInfoStep(static_info::kBatteryInfo, "requestStaticCellInfo",
                       QStringLiteral("requestStaticCellInfo(Cache)"));
}

void HidServiceApi::requestPortCount()
{
    ReplayGuard guard(m_activeReplays, ReplayPortCount);
    if (ignoreNested(guard, "requestPortCount"))
        return;
    sendStaticInfoStep(static_info::kPortCount, "requestPortCount", QStringLiteral("requestPortCount(Cache)"));
}

// ---------------------------------------------------------------------------------------------
// Live data and display settings

void HidServiceApi::requestCellRealtimeStatus()
{
    ReplayGuard guard(m_activeReplays, ReplayRealtime);
    if (ignoreNested(guard, "requestCellRealtimeStatus"))
        return;
    // Each sub-command is replayed or requested on its own, and only a failed build stops the
    // rest.
    for (const uint8_t sub : {cell_status::kSoc, cell_status::kSoh, cell_status::kCycleCount}) {
        const int64_t now = nowMs();
        QByteArray replay;
        {
            // Exclusive, because a stale entry is erased here.
            std::unique_lock lock(realtimeCacheMutex);
            auto it = realtimeCache.find(sub);
            if (it != realtimeCache.end()) {
                // Stored in the clock's future: the clock was set back since, and the age is unknown.
                const int64_t age = now - it->storedAtMs;
                // An entry is reused only while its age lies in [0, ttl) and it holds a frame.
                // With a ttl of 1000 stored at 5000, now = 5600 gives an age of 600 and a replay;
                // now = 4900 gives -100, so the entry is erased and asked for again.
                if (age >= 0 && age < it->ttlMs && !it->frame.isEmpty())
                    replay = it->frame;
                else
                    realtimeCache.erase(it);
            }
        }
        if (!replay.isEmpty()) {
            const auto* frame = reinterpret_cast<const uint8_t*>(replay.constData());
            logger().cacheEncode("requestCellRealtimeStatus(Cache)", frame, replay.size());
            // Replays pass fromDevice false.
            handleCellRealtimeStatus(frame, false);
            continue;
        }
        if (sendRequest("requestCellRealtimeStatus", command::kCellStatus, sub, nullptr, 0,
                        HidRequestPriority::Foreground)
            == SendResult::BuildFailed)
            return;
    }
}

void HidServiceApi::requestCellCurrentEvent()
{
    sendRequest("requestCellCurrentEvent", command::kCellStatus, cell_status::kCurrentEvent, nullptr, 0,
                HidRequestPriority::Foreground);
}

void HidServiceApi::requestCellDetailInfo()
{
    sendRequest("requestCellDetailInfo", command::kCellDetail, kNoSubCommand, nullptr, 0,
                HidRequestPriority::Foreground);
}

void HidServiceApi::requestInputOutputInfo(uint8_t position, uint8_t amount)
{
    // The start position comes first, then the number of entries asked for.
    const uint8_t payload[2] = {position, amount};
    sendRequest("requestInputOutputInfo", command::kPortInfo, kNoSubCommand, payload, sizeof payload,
                HidRequestPriority::Foreground);
}

void HidServiceApi::requestDeviceSettings()
{
    for (const uint8_t sub : {settings::kClock, settings::kBrightness, settings::kScreenTimeout}) {
        if (sendRequest("requestDeviceSettings", command::kDeviceSettings, sub, nullptr, 0,
                        HidRequestPriority::Foreground)
            == SendResult::BuildFailed)
            return;
    }
}

void HidServiceApi::setBrighteness(uint8_t brightness)
{
    sendRequest("setBrighteness", command::kConfig, settings::kBrightness, &brightness, 1,
                HidRequestPriority::Foreground, QStringLiteral("setBrighteness=%1").arg(uint(brightness)));
}

void HidServiceApi::setScreenTimeout(uint16_t timeout)
{
    // Little-endian: 300 (0x012C) is sent as 0x2C, 0x01.
    const uint8_t payload[2] = {uint8_t(timeout & 0xFF), uint8_t(timeout >> 8)};
    sendRequest("setScreenTimeout", command::kConfig, settings::kScreenTimeout, payload, sizeof payload,
                HidRequestPriority::Foreground, QStringLiteral("setScreenTimeout=%1").arg(timeout));
}

// ---------------------------------------------------------------------------------------------
// Device clock

void HidServiceApi::syncDeviceTime()
{
    // The answer comes back through timeReceived, which is connected to setDeviceTime.
    m_timeClient->query();
}

void HidServiceApi::setDeviceTime(uint64_t secs)
{
    logger() << "setDeviceTime:" << secs << "S" << std::endl;
    uint8_t payload[8];
    // The seconds are sent as 8 little-endian bytes, least significant first.
    for (int i = 0; i < 8; ++i)
        payload[i] = uint8_t(secs >> (8 * i));
    sendRequest("setDeviceTime", command::kConfig, settings::kClock, payload, sizeof payload,
                HidRequestPriority::Foreground);
}

} // namespace tessaravolt::transport
