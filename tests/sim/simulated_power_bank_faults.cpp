// Fault scripting: the rules that delay, drop, corrupt, replace or redirect answers, failing
// reads and writes, injected reports and floods.
#include "simulated_power_bank_impl.h"

#include "protocol/checksum_util.h"
#include "protocol/payload.h"
#include "sim/device_codec.h"

#include <algorithm>

namespace tessaravolt::sim {

// A rule with a negative `remaining` matches forever, and one at 0 is used up. A negative command
// or subCommand matches any value, so command -1 with subCommand 2 matches every request whose
// subCommand is 2.
bool SimulatedPowerBank::Impl::matches(const Rule& rule, const Request& r)
{
    return rule.remaining != 0 && (rule.command < 0 || rule.command == r.command)
        && (rule.subCommand < 0 || rule.subCommand == r.subCommand);
}

QByteArray SimulatedPowerBank::Impl::buildReport(uint8_t command, uint8_t sub, QByteArray payload, Action corruption)
{
    // Payloads longer than the protocol maximum are cut to it here, so a replaced or model payload
    // cannot grow the report past the codec's limit.
    payload = payload.left(int(protocol::kMaxPayloadLength));
    // Every call takes a sequence number, even for garbage that never carries it. The uint8_t
    // counter wraps from 255 to 0.
    const uint8_t seq = answerSequence++;
    // `bytes` points into the clamped copy and is used only by the uncorrupted path further down.
    const auto* bytes = reinterpret_cast<const uint8_t*>(payload.constData());
    if (corruption == Action::Garbage) {
        QByteArray g(int(protocol::kInputReportLength), '\0');
        // `random` is a std::mt19937 with a fixed seed, so the same series of calls gives the same
        // garbage from run to run.
        for (char& c : g)
            c = char(random() & 0xFF);
        // The random bytes are kept from starting with the pair 0xAA 0x55 by changing the second
        // byte to 0x56.
        if (uint8_t(g.at(0)) == 0xAA && uint8_t(g.at(1)) == 0x55)
            g[1] = 0x56;
        return g;
    }
    // These two corruptions build the inner frame by hand: 0xAA, command, sub, length, payload,
    // then a little-endian CRC over every byte after the first. The encoder's own checks cannot
    // spoil it this way.
    if (corruption == Action::BadInnerCrc || corruption == Action::BadInnerHeader) {
        QByteArray plain;
        plain.append(char(0xAA));
        plain.append(char(command));
        plain.append(char(sub));
        plain.append(char(payload.size()));
        plain.append(payload);
        // The CRC is computed before the header byte is changed. A BadInnerHeader frame therefore
        // has a valid CRC and only a wrong first byte.
        uint16_t crc = common::crc16(reinterpret_cast<const uint8_t*>(plain.constData()) + 1, size_t(plain.size() - 1));
        if (corruption == Action::BadInnerCrc)
            crc ^= 0xFFFF;
        else
            plain[0] = char(0xAB);
        putLe16(plain, crc);
        auto f = encodeAnswerEnvelope(seq, reinterpret_cast<const uint8_t*>(plain.constData()), size_t(plain.size()));
        return frameBytes(*f);
    }
    // Any `corruption` other than the ones handled above gives an intact frame here; callers pass
    // Action::Latency to ask for no corruption.
    auto f = encodeAnswerFrame(command, sub, seq, bytes, size_t(payload.size()));
    QByteArray report = frameBytes(*f);
    // Callers push nothing for an empty report, so an answer the codec could not build is silently
    // left out.
    if (report.isEmpty())
        return report;
    if (corruption == Action::BadOuterCrc) {
        // Byte 3 is read as a count m, and the byte at offset 4 + m has all its bits inverted;
        // with m = 10 that is byte 14.
        const int m = uint8_t(report.at(3));
        report[4 + m] = char(report.at(4 + m) ^ 0xFF);
    } else if (corruption == Action::BadOuterHeader) {
        report[0] = char(0xAB);
    }
    return report;
}

void SimulatedPowerBank::Impl::answer(const Request& r)
{
    int latency = defaultLatencyMs;
    bool drop = false, unplugBefore = false, unplugAfter = false;
    std::optional<QByteArray> replace;
    int truncate = -1;
    Action corruption = Action::Latency; // none
    uint8_t command = r.command, sub = r.subCommand;
    // Rules are applied in the order they were added. Drop and the unplug flags accumulate,
    // latency adds up, and for payload, truncation, corruption and AnswerAs the last matching rule
    // wins.
    for (Rule& rule : rules) {
        if (!matches(rule, r))
            continue;
        // Only positive counts are used up, so a rule added with -1 never runs out.
        if (rule.remaining > 0)
            --rule.remaining;
        switch (rule.action) {
        case Action::Latency:
            latency += rule.latencyMs;
            break;
        case Action::Drop:
            drop = true;
            break;
        case Action::ReplacePayload:
            replace = rule.payload;
            break;
        case Action::TruncatePayload:
            truncate = rule.length;
            break;
        case Action::BadOuterCrc:
        case Action::BadInnerCrc:
        case Action::BadOuterHeader:
        case Action::BadInnerHeader:
        case Action::Garbage:
            corruption = rule.action;
            break;
        case Action::UnplugAfter:
            unplugAfter = true;
            break;
        case Action::UnplugBefore:
            unplugBefore = true;
            break;
        case Action::AnswerAs:
            command = rule.answerCommand;
            sub = rule.answerSubCommand;
            break;
        }
        // Every matching rule's latencyMs is added, but a Latency rule's was already added above.
        // Example: default 10 ms, a Latency rule of 30 and a Drop rule with latencyMs 5 give 45
        // ms.
        latency += rule.action == Action::Latency ? 0 : rule.latencyMs;
    }
    // UnplugBefore wins over everything else: no answer is built and the serving thread does the
    // unplug on its next pass.
    if (unplugBefore) {
        unplugRequested = true;
        return;
    }
    // The delay counts from the request's own time `r.at`, not from now. A negative total is
    // clamped to 0.
    const Clock::time_point due = r.at + std::chrono::milliseconds(std::max(0, latency));
    if (!drop) {
        // A replacement payload is used even when the model has no answer. Otherwise the model
        // answers for the original command, even when AnswerAs changes the command and sub the
        // report carries.
        std::optional<QByteArray> payload = replace ? replace : modelPayload(r.command, r.subCommand, r.payload);
        if (payload) {
            // left() with a length at or past the end leaves the payload unchanged.
            if (truncate >= 0)
                *payload = payload->left(truncate);
            QByteArray report = buildReport(command, sub, *payload, corruption);
            if (!report.isEmpty())
                outgoing.push_back(Outgoing{report, due, command, sub, false});
        }
    }
    // An empty report in `outgoing` stands for an unplug step. It has the same due time and is
    // queued after the answer, so the answer goes first.
    if (unplugAfter)
        outgoing.push_back(Outgoing{QByteArray(), due, 0, 0, false});
}

void SimulatedPowerBank::Impl::queueInjected(QByteArray report)
{
    // Reports are cut or zero-padded to exactly one input report. A 10-byte report gets 54 zeros
    // when kInputReportLength is 64.
    report = report.left(int(protocol::kInputReportLength));
    report.append(QByteArray(int(protocol::kInputReportLength) - report.size(), '\0'));
    // Due now, but it is queued behind everything already in `outgoing`, so earlier answers still
    // go first.
    outgoing.push_back(Outgoing{report, Clock::now(), 0, 0, true});
}

void SimulatedPowerBank::addRule(const Rule& rule)
{
    std::lock_guard lock(d->mutex);
    // Appended after the existing rules, so it overrides them wherever the last matching rule
    // wins.
    d->rules.push_back(rule);
}

void SimulatedPowerBank::clearRules()
{
    std::lock_guard lock(d->mutex);
    d->rules.clear();
}

void SimulatedPowerBank::setDefaultLatencyMs(int ms)
{
    std::lock_guard lock(d->mutex);
    d->defaultLatencyMs = ms;
}

void SimulatedPowerBank::setSilent(bool silent)
{
    std::lock_guard lock(d->mutex);
    d->silent = silent;
}

void SimulatedPowerBank::failWrites(int count, int errorNumber)
{
    std::lock_guard lock(d->mutex);
    // Replaces any count still left, rather than adding to it.
    d->writeFaults = count;
    d->writeFaultErrno = errorNumber;
}

void SimulatedPowerBank::failReads(int count, int errorNumber)
{
    std::lock_guard lock(d->mutex);
    d->readFaults = count;
    d->readFaultErrno = errorNumber;
}

int SimulatedPowerBank::failedWrites() const
{
    std::lock_guard lock(d->mutex);
    // A running total of writes the fault setting turned away; failWrites() does not reset it.
    return d->writesFailed;
}

int SimulatedPowerBank::failedReads() const
{
    std::lock_guard lock(d->mutex);
    return d->readsFailed;
}

void SimulatedPowerBank::injectReport(const QByteArray& report)
{
    {
        std::lock_guard lock(d->mutex);
        d->queueInjected(report);
    }
    // The serving thread is woken after the lock is released, so it can take the mutex at once.
    d->wake.notify_all();
}

void SimulatedPowerBank::injectGarbage(int count)
{
    {
        std::lock_guard lock(d->mutex);
        for (int i = 0; i < count; ++i)
            d->queueInjected(d->buildReport(0, 0, QByteArray(), Action::Garbage));
    }
    d->wake.notify_all();
}

void SimulatedPowerBank::sendAnswer(uint8_t command, uint8_t subCommand, const QByteArray& payload)
{
    {
        std::lock_guard lock(d->mutex);
        // Action::Latency here means no corruption. Rules are not consulted, and the answer is due
        // immediately.
        QByteArray report = d->buildReport(command, subCommand, payload, Action::Latency);
        if (!report.isEmpty())
            d->outgoing.push_back(Impl::Outgoing{report, Clock::now(), command, subCommand, true});
    }
    d->wake.notify_all();
}

void SimulatedPowerBank::setFlood(int reportsPerSecond, const QByteArray& report)
{
    {
        std::lock_guard lock(d->mutex);
        // A rate of 0 or less stops the flood.
        d->floodPerSecond = std::clamp(reportsPerSecond, 0, 1'000'000);
        // An empty report means each flood report is fresh random garbage. Otherwise the given
        // report is cut or zero-padded to one input report.
        d->floodReport = report.isEmpty() ? QByteArray() : report.left(int(protocol::kInputReportLength));
        if (!d->floodReport.isEmpty())
            d->floodReport.append(QByteArray(int(protocol::kInputReportLength) - d->floodReport.size(), '\0'));
        // The first flood report may go out as soon as the serving thread runs.
        d->nextFloodAt = Clock::now();
    }
    d->wake.notify_all();
}

void SimulatedPowerBank::setQueuedDelivery(bool queued)
{
    {
        std::lock_guard lock(d->mutex);
        d->queuedDelivery = queued;
    }
    d->wake.notify_all();
}

int SimulatedPowerBank::reportsWaiting() const
{
    std::lock_guard lock(d->mutex);
    return d->reportsReadable();
}

bool SimulatedPowerBank::deliveredAll() const
{
    std::lock_guard lock(d->mutex);
    // Empty reports are unplug steps and do not count as unsent.
    const bool unsent = std::any_of(d->outgoing.begin(), d->outgoing.end(),
                                    [](const Impl::Outgoing& o) { return !o.report.isEmpty(); });
    // True only when nothing is queued, nothing is waiting on the line, and every recorded answer
    // has a read time. With no answers and an empty queue this is true.
    return !unsent && d->reportsReadable() == 0
        && std::all_of(d->answers.begin(), d->answers.end(), [](const Answer& a) { return a.readMsSinceStart >= 0; });
}

} // namespace tessaravolt::sim
