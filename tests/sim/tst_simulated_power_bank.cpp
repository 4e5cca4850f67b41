// The simulated power bank as the program meets it: through hidapi-hidraw and the real codec.
#include "sim/simulated_power_bank.h"

#include "protocol/frame_codec.h"

#include <QtTest>

#include <hidapi/hidapi.h>

#include <cerrno>
#include <memory>

using tessaravolt::sim::SimulatedPowerBank;
using Action = SimulatedPowerBank::Action;
namespace protocol = tessaravolt::protocol;

namespace {

// The vendor and product numbers given to the simulated device by identity(); tests enumerate by
// the vendor number and check that both come back.
constexpr uint16_t kVid = 0x1A2B;
constexpr uint16_t kPid = 0x3C4D;

// hid_error gives a wide string or null, and null becomes an empty QString. Passed nullptr, as
// after a failed hid_open_path, it reports the error of the last call not tied to a device.
QString lastError(hid_device* dev)
{
    const wchar_t* e = hid_error(dev);
    return e ? QString::fromWCharArray(e) : QString();
}

// One host handle on the simulated device, doing what the program's link and probe do.
struct Host
{
    // Stays null when enumeration finds nothing or the open fails, so each test checks it with
    // QVERIFY before using the handle.
    hid_device* dev = nullptr;

    // Product 0 lets hid_enumerate match any product of the vendor. Only the first entry is
    // opened, and the list is freed whether or not the open worked. Every read here goes through
    // hid_read_timeout with its own timeout, so the non-blocking setting only matches the
    // program's own setup.
    explicit Host(uint16_t vid = kVid)
    {
        hid_device_info* list = hid_enumerate(vid, 0);
        if (list && list->path)
            dev = hid_open_path(list->path);
        hid_free_enumeration(list);
        if (dev)
            hid_set_nonblocking(dev, 1);
    }
    // Closing the handle is what brings bank.openHandles() back down, which the closed-handle test
    // waits for.
    ~Host()
    {
        if (dev)
            hid_close(dev);
    }

    // The payload goes through the real codec. A frame of size zero means encoding failed, and -1
    // is returned without writing. Otherwise the hid_write result comes back, which is 17 for an
    // empty payload, as the probe test shows.
    int send(uint8_t command, uint8_t sub, const QByteArray& payload = {})
    {
        auto f = protocol::encodeFrame(command, sub, reinterpret_cast<const uint8_t*>(payload.constData()),
                                       size_t(payload.size()));
        return f->size ? hid_write(dev, f->data, f->size) : -1;
    }

    // How long a read waits for a report or a hang-up that must come: only a device that never
    // sends misses it, however busy the machine.
    static constexpr int kMustComeMs = 10000;
    // How long a read waits for an answer that must not come.
    static constexpr int kMustNotComeMs = 300;

    // Raw input report, empty on time-out; *status gets the hid_read_timeout result.
    QByteArray read(int timeoutMs = kMustComeMs, int* status = nullptr)
    {
        // 64 bytes holds one whole input report; the tests read answers as 64-byte reports.
        uint8_t buf[64] = {};
        // Returns the byte count, 0 on time-out and -1 when the device is gone, as the unplug
        // tests check.
        const int n = hid_read_timeout(dev, buf, sizeof buf, timeoutMs);
        if (status)
            *status = n;
        // A time-out and an error both give an empty array, so callers that must tell them apart
        // pass status.
        return n > 0 ? QByteArray(reinterpret_cast<const char*>(buf), n) : QByteArray();
    }

    // A frame whose size is zero is a decode failure, and its error text then holds the reason.
    static std::unique_ptr<protocol::Frame> decode(const QByteArray& report)
    {
        return protocol::decodeFrame(reinterpret_cast<const uint8_t*>(report.constData()), size_t(report.size()));
    }

    // In a decoded frame, byte 3 is the payload length and the payload starts at byte 4. For the
    // probe answer, a length byte of 15 gives 15 bytes from offset 4.
    static QByteArray payloadOf(const protocol::Frame& f)
    {
        return QByteArray(reinterpret_cast<const char*>(f.data + 4), f.data[3]);
    }

    // Sends and returns the decoded payload of the answer (error text in *error).
    QByteArray exchange(uint8_t command, uint8_t sub, const QByteArray& payload = {}, QString* error = nullptr,
                        int timeoutMs = kMustComeMs)
    {
        // Each stage that fails returns an empty array with its own error text. The faults test
        // compares that text, so "timeout" and the codec's messages must stay as they are.
        if (send(command, sub, payload) < 0) {
            if (error)
                *error = QStringLiteral("write failed");
            return {};
        }
        // Takes whatever report comes next, so an unsolicited report waiting ahead of the answer
        // would be taken for it.
        const QByteArray report = read(timeoutMs);
        if (report.isEmpty()) {
            if (error)
                *error = QStringLiteral("timeout");
            return {};
        }
        auto f = decode(report);
        // Passes on the codec's own error text, such as a CRC or header mismatch.
        if (!f->size) {
            if (error)
                *error = f->error;
            return {};
        }
        // Rejects an answer carrying another command or sub-command. The text is decimal: an
        // answer headed 0x10/0x06 reads "answer to 16/6".
        if (f->data[1] != command || f->data[2] != sub) {
            if (error)
                *error = QStringLiteral("answer to %1/%2").arg(f->data[1]).arg(f->data[2]);
            return {};
        }
        // Cleared on success so one QString can be reused across several exchanges and still show
        // only the last result.
        if (error)
            error->clear();
        return payloadOf(*f);
    }
};

// Each int is cut to a char, so values up to 0xFF such as 0xFE or 0xF6 fit one byte.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// Only vendor and product are set; every other identity field keeps its default.
SimulatedPowerBank::Identity identity()
{
    SimulatedPowerBank::Identity id;
    id.vendorId = kVid;
    id.productId = kPid;
    return id;
}

} // namespace

class TstSimulatedPowerBank : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The simulator only works inside umockdev's mock environment. hid_init runs once here for
        // every test, and hid_exit runs once at the end.
        QVERIFY2(SimulatedPowerBank::inMockEnvironment(), "run under umockdev-wrapper");
        hid_init();
    }
    void cleanupTestCase() { hid_exit(); }

    void probeExchangeThroughHidapi()
    {
        SimulatedPowerBank bank(identity());
        // The probe answer at the end of this test returns these six values in order as
        // little-endian fields of 1, 4, 4, 2, 2 and 2 bytes (15 in all). For example, 20000 comes
        // back as 0x20 0x4E 0 0 and 12600 as 0x38 0x31.
        bank.update([](auto& m) { m.battery = {3, 20000, 11100, 100, 800, 12600}; });

        hid_device_info* list = hid_enumerate(kVid, 0);
        QVERIFY(list);
        QCOMPARE(list->vendor_id, kVid);
        QCOMPARE(list->product_id, kPid);
        // The first plugging appears as hidraw0; the replug in the unplug test shows hidraw1.
        QCOMPARE(QString::fromLatin1(list->path), QStringLiteral("/dev/hidraw0"));
        QCOMPARE(QString::fromWCharArray(list->manufacturer_string), QStringLiteral("Tessaravolt"));
        QCOMPARE(list->usage_page, 0xFF00);
        // Exactly one matching device is expected.
        QVERIFY(!list->next);
        hid_device* dev = hid_open_path(list->path);
        hid_free_enumeration(list);
        QVERIFY2(dev, qPrintable(lastError(nullptr)));
        QCOMPARE(hid_set_nonblocking(dev, 1), 0);
        // Polls because the bank's handle count may not have caught up when hid_open_path returns.
        QTRY_COMPARE(bank.openHandles(), 1);

        auto probe = protocol::encodeFrame(0x10, 0x06, nullptr, 0);
        // An empty payload encodes to 17 bytes, and the whole write must be taken.
        QCOMPARE(probe->size, size_t(17));
        QCOMPARE(hid_write(dev, probe->data, probe->size), 17);
        uint8_t buf[64] = {};
        // Answers arrive as full 64-byte reports within 300 ms.
        QCOMPARE(hid_read_timeout(dev, buf, sizeof buf, 300), 64);
        auto answer = protocol::decodeFrame(buf, 64);
        QVERIFY2(answer->size, qPrintable(answer->error));
        QCOMPARE(answer->data[1], uint8_t(0x10));
        QCOMPARE(answer->data[2], uint8_t(0x06));
        QCOMPARE(answer->data[3], uint8_t(15));
        QCOMPARE(Host::payloadOf(*answer),
                 bytes({3, 0x20, 0x4E, 0, 0, 0x5C, 0x2B, 0, 0, 100, 0, 0x20, 0x03, 0x38, 0x31}));

        const auto requests = bank.requests();
        QCOMPARE(requests.size(), 1);
        QVERIFY(requests[0].decoded);
        QCOMPARE(requests[0].writeLength, 17);
        // For an encoded frame, byte 3 is the sequence number, and the bank records the same
        // value. In a decoded frame the same byte is the payload length.
        QCOMPARE(requests[0].sequence, probe->data[3]);
        QCOMPARE(requests[0].command, uint8_t(0x10));
        QCOMPARE(requests[0].subCommand, uint8_t(0x06));
        QVERIFY(requests[0].payload.isEmpty());
        hid_close(dev);
        // Closing the handle brings the count back to zero.
        QTRY_COMPARE(bank.openHandles(), 0);
    }

    void answersEveryCommand_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("sub");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("expected");

        // Each row is a command, a sub-command, a request payload and the exact answer payload for
        // the model built in answersEveryCommand.
        QTest::newRow("brand") << 0x10 << 0x01 << QByteArray() << QByteArray("Brand");
        QTest::newRow("text not set") << 0x10 << 0x03 << QByteArray() << QByteArray();
        QTest::newRow("title 1") << 0x10 << 0x11 << QByteArray() << QByteArray("Power ");
        // setTwoPartText splits "Power Bank 9" over sub-commands 0x11 and 0x21, six bytes each.
        QTest::newRow("title 2") << 0x10 << 0x21 << QByteArray() << QByteArray("Bank 9");
        QTest::newRow("port count") << 0x10 << 0x07 << QByteArray() << bytes({4});
        QTest::newRow("protocols") << 0x10 << 0x0E << QByteArray() << bytes({0x78, 0x56, 0x34, 0x12});
        QTest::newRow("cell sn") << 0x10 << 0x0A << bytes({1}) << (bytes({1}) + "SN-B");
        // An unknown cell index is echoed back with no text after it.
        QTest::newRow("cell sn unknown") << 0x10 << 0x0A << bytes({7}) << bytes({7});
        // Bytes 0 and 1 are the abnormal and activity snapshot numbers (9, 4), then the two log
        // counts (2, 5) as 16-bit values, then the six extremes. For example, 452 reads as 0xC4
        // 0x01 and -53 as 0xCB 0xFF.
        QTest::newRow("statistics") << 0x11 << 0x01 << QByteArray()
                                    << bytes({9, 4, 2, 0, 5, 0, 0xC4, 0x01, 0xCB, 0xFF, 0x6E, 0x41, 0xEA, 0x2E, 0x64,
                                              0x19, 0x48, 0x26});
        // The request is log, start index, a zero byte and count. Records come newest first, 16
        // bytes each, so index 0..2 gives events 5, 4 and 3.
        QTest::newRow("activity 0..2") << 0x11 << 0x02 << bytes({0, 0, 0, 3})
                                       << bytes({5, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 5, 0, 0xF6, 0xFF,
                                                 4, 0, 40, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 4, 0, 0xF8, 0xFF,
                                                 3, 0, 30, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 3, 0, 0xFA, 0xFF});
        // Start index 4 of a five-event log leaves only event 1, although three were asked for.
        QTest::newRow("activity past end")
            << 0x11 << 0x02 << bytes({0, 4, 0, 3}) << bytes({1, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0x02, 0, 1, 0, 0xFE, 0xFF});
        // The abnormal log holds 0x11 then 0x10, so index 1 gives 0x10 and the count of 2 yields
        // one record. Its fields 3 and 1 share byte 10 as 0x13.
        QTest::newRow("abnormal") << 0x11 << 0x02 << bytes({1, 1, 0, 2})
                                  << bytes({0x10, 0, 0xE8, 0x03, 0, 0, 0, 0, 0, 0, 0x13, 0, 9, 0, 0x2C, 0x01});
        // The seconds value 1704067200 as a little-endian 64-bit number.
        QTest::newRow("clock") << 0x12 << 0x01 << QByteArray() << bytes({0x80, 0x00, 0x92, 0x65, 0, 0, 0, 0});
        QTest::newRow("brightness") << 0x12 << 0x02 << QByteArray() << bytes({55});
        QTest::newRow("timeout") << 0x12 << 0x03 << QByteArray() << bytes({0x2C, 0x01});
        // 101 is returned as it stands, with no clamping to 100.
        QTest::newRow("soc") << 0x20 << 0x01 << QByteArray() << bytes({101});
        QTest::newRow("soh") << 0x20 << 0x02 << QByteArray() << bytes({93});
        QTest::newRow("cycles") << 0x20 << 0x03 << QByteArray() << bytes({0x34, 0x12});
        QTest::newRow("current event") << 0x20 << 0x04 << QByteArray()
                                       << bytes({7, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x13, 0, 7, 0, 0x9C, 0xFF});
        QTest::newRow("activation") << 0x20 << 0x05 << bytes({0}) << (bytes({0}) + "2025-01-02");
        // Eight bytes per cell: index, voltage, current, a signed value and a zero byte. For
        // example, 3898 reads as 0x3A 0x0F and -10 as 0xF6 0xFF.
        QTest::newRow("cell detail") << 0x30 << 0x00 << QByteArray()
                                     << bytes({0, 0x3A, 0x0F, 0xE8, 0x03, 0xF6, 0xFF, 0, 1, 0x3B, 0x0F, 0xE8, 0x03,
                                               0x0A, 0x00, 0});
        // Twelve bytes per port. Port 2's fields 2 and 1 share one byte as 0x21, and 9000 reads as
        // 0x28 0x23.
        QTest::newRow("ports 1..2") << 0x31 << 0x00 << bytes({1, 2})
                                    << bytes({1, 0x11, 0x20, 0x4E, 0xB8, 0x0B, 0x3E, 0x01, 9, 0x3C, 0, 0,
                                              2, 0x21, 0x28, 0x23, 0x98, 0x08, 0x38, 0x01, 8, 0x14, 0, 0});
        QTest::newRow("set clock") << 0xA1 << 0x01 << bytes({0x80, 0x00, 0x92, 0x65, 0, 0, 0, 0}) << bytes({0});
        // The set answers carry the model's status: 0 for the clock, and the configured results 2
        // and 1 for brightness and timeout.
        QTest::newRow("set brightness unsupported") << 0xA1 << 0x02 << bytes({10}) << bytes({2});
        QTest::newRow("set timeout failed") << 0xA1 << 0x03 << bytes({0x2C, 0x01}) << bytes({1});
    }

    void answersEveryCommand()
    {
        QFETCH(int, command);
        QFETCH(int, sub);
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, expected);

        SimulatedPowerBank bank(identity());
        bank.update([](SimulatedPowerBank::Model& m) {
            m.setText(0x01, QStringLiteral("Brand"));
            m.setTwoPartText(0x11, QStringLiteral("Power Bank 9"));
            m.portCount = 4;
            m.supportedProtocols = 0x12345678;
            m.cellSerials[1] = QStringLiteral("SN-B");
            m.cellActivations[0] = QStringLiteral("2025-01-02");
            m.activityLog.no = 4;
            m.abnormalLog.no = 9;
            // Prepending puts the newest event first, so event 5 sits at index 0.
            for (int i = 1; i <= 5; ++i)
                m.prependEvent(0, {uint16_t(i), uint64_t(10 * i), 2, 0, uint8_t(i), int16_t(-2 * i)});
            m.prependEvent(1, {0x10, 1000, 3, 1, 9, 300});
            m.prependEvent(1, {0x11, 2000, 3, 1, 9, 300});
            m.maxTemp = 452;
            m.minTemp = -53;
            m.maxVoltage = 16750;
            m.minVoltage = 12010;
            m.maxCharge = 6500;
            m.maxDischarge = 9800;
            m.clockSeconds = 1704067200;
            // Anchors clockSeconds to now, so the clock read moments later still returns that same
            // second.
            m.clockSetAt = std::chrono::steady_clock::now();
            m.brightness = 55;
            m.screenTimeout = 300;
            m.soc = 101;
            m.soh = 93;
            m.cycles = 0x1234;
            m.currentEvent = {7, 1, 3, 1, 7, -100};
            m.cellDetails = {{0, 3898, 1000, -10}, {1, 3899, 1000, 10}};
            m.ports = {{0, 2, 2, 5000, 2000, 300, 3, 10},
                       {1, 1, 1, 20000, 3000, 318, 9, 60},
                       {2, 2, 1, 9000, 2200, 312, 8, 20},
                       {3, 0, 3, 0, 0, 296, 0, 0}};
            m.setBrightnessResult = 2;
            m.setScreenTimeoutResult = 1;
        });
        Host host;
        QVERIFY(host.dev);
        QString error;
        const QByteArray payload = host.exchange(uint8_t(command), uint8_t(sub), request, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Hex strings make a mismatch print readable bytes.
        QCOMPARE(payload.toHex(' '), expected.toHex(' '));
    }

    void setCommandsChangeTheDevice()
    {
        SimulatedPowerBank bank(identity());
        // Makes the timeout set report failure (1) while the other sets succeed.
        bank.update([](auto& m) { m.setScreenTimeoutResult = 1; });
        Host host;
        QVERIFY(host.dev);
        QCOMPARE(host.exchange(0xA1, 0x01, bytes({0x80, 0x00, 0x92, 0x65, 0, 0, 0, 0})), bytes({0}));
        QCOMPARE(bank.lastClockSet(), std::optional<uint64_t>(1704067200));
        QByteArray now = host.exchange(0x12, 0x01);
        QCOMPARE(now.size(), 8);
        quint64 secs = 0;
        // Rebuilds the little-endian 64-bit seconds from the highest byte down.
        for (int i = 7; i >= 0; --i)
            secs = (secs << 8) | uint8_t(now[i]);
        // Allows for the device clock running on for up to two seconds after it was set.
        QVERIFY(secs >= 1704067200 && secs <= 1704067202);
        QCOMPARE(host.exchange(0xA1, 0x02, bytes({33})), bytes({0}));
        QCOMPARE(host.exchange(0x12, 0x02), bytes({33}));
        QCOMPARE(host.exchange(0xA1, 0x03, bytes({0x2C, 0x01})), bytes({1}));
        // The failed set leaves the timeout at 60, not the 300 sent.
        QCOMPARE(host.exchange(0x12, 0x03), bytes({60, 0}));
    }

    void faults_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("outcome");
        // A dropped answer never arrives, so exchange reports a time-out. Garbage fails the outer
        // header check first.
        QTest::newRow("drop") << int(Action::Drop) << QStringLiteral("timeout");
        QTest::newRow("outer crc") << int(Action::BadOuterCrc) << QStringLiteral("CRC mismatch");
        QTest::newRow("inner crc") << int(Action::BadInnerCrc) << QStringLiteral("CRC protocol mismatch");
        QTest::newRow("outer header") << int(Action::BadOuterHeader) << QStringLiteral("Invalid frame header");
        QTest::newRow("inner header") << int(Action::BadInnerHeader) << QStringLiteral("Invalid protocol header");
        QTest::newRow("garbage") << int(Action::Garbage) << QStringLiteral("Invalid frame header");
    }

    // Each fault hits the one answer it was set for; the next answer is sound again.
    void faults()
    {
        QFETCH(int, action);
        QFETCH(QString, outcome);
        SimulatedPowerBank bank(identity());
        // The rule acts once on 0x20/0x01 only.
        bank.addRule(SimulatedPowerBank::Rule::on(0x20, 0x01, Action(action), 1));
        Host host;
        QVERIFY(host.dev);
        QString error;
        // A different sub-command is untouched by the rule and gets the model's default of 97.
        QCOMPARE(host.exchange(0x20, 0x02, {}, &error), bytes({97}));
        // A drop is waited out only briefly because nothing will come. Every other action produces
        // a report within the long wait.
        const int wait = Action(action) == Action::Drop ? Host::kMustNotComeMs : Host::kMustComeMs;
        QVERIFY(host.exchange(0x20, 0x01, {}, &error, wait).isEmpty());
        QCOMPARE(error, outcome);
        // The rule is spent, so the same request now gets the default of 80 with no error.
        QCOMPARE(host.exchange(0x20, 0x01, {}, &error), bytes({80}));
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void wrongProbeAnswersAndShortPayloads()
    {
        SimulatedPowerBank bank(identity());
        // One probe answer is cut to 14 bytes; the next is back to its full 15.
        bank.addRule(SimulatedPowerBank::Rule::on(0x10, 0x06, Action::TruncatePayload, 1).withLength(14));
        bank.addRule(SimulatedPowerBank::Rule::on(0x11, 0x01, Action::ReplacePayload).withPayload(bytes({1, 2})));
        // The answer carries the header of 0x10/0x06, so exchange rejects it by its header check.
        bank.addRule(SimulatedPowerBank::Rule::on(0x12, 0x02, Action::AnswerAs).answeringAs(0x10, 0x06));
        Host host;
        QVERIFY(host.dev);
        QCOMPARE(host.exchange(0x10, 0x06).size(), 14);
        QCOMPARE(host.exchange(0x10, 0x06).size(), 15);
        QCOMPARE(host.exchange(0x11, 0x01), bytes({1, 2}));
        QString error;
        host.exchange(0x12, 0x02, {}, &error);
        QCOMPARE(error, QStringLiteral("answer to 16/6"));
    }

    void latencySilenceAndInjectedReports()
    {
        SimulatedPowerBank bank(identity());
        Host host;
        QVERIFY(host.dev);
        // The rule is added after the handle is open and delays one answer to 0x20/0x03 by 150 ms.
        bank.addRule(SimulatedPowerBank::Rule::on(0x20, 0x03, Action::Latency, 1).withLatency(150));
        QElapsedTimer t;
        t.start();
        QVERIFY(host.send(0x20, 0x03) > 0);
        QCOMPARE(Host::payloadOf(*Host::decode(host.read())), bytes({42, 0}));
        QVERIFY(t.elapsed() >= 150);
        // The recorded times of the request and its answer lie at least 150 ms apart as well.
        QVERIFY(bank.answers().last().msSinceStart - bank.requests().last().msSinceStart >= 150);

        // While silent, requests are still recorded but none is answered.
        bank.setSilent(true);
        QString error;
        host.exchange(0x20, 0x01, {}, &error, Host::kMustNotComeMs);
        QCOMPARE(error, QStringLiteral("timeout"));
        QCOMPARE(bank.requestsFor(0x20, 0x01).size(), 1); // recorded all the same
        bank.setSilent(false);

        // Unsolicited reports queue one behind the other, each read whole. The one in flight
        // waits from the moment a read finds it until the read has taken it.
        bank.injectGarbage(2);
        bank.sendAnswer(0x20, 0x04, QByteArray(16, '\1'));
        for (int i = 0; i < 2; ++i) {
            QVERIFY(bank.waitUntil([&] { return bank.reportsWaiting() == 1; }, Host::kMustComeMs));
            const QByteArray g = host.read(0);
            QCOMPARE(g.size(), 64);
            QVERIFY(!Host::decode(g)->size);
        }
        QVERIFY(bank.waitUntil([&] { return bank.reportsWaiting() == 1; }, Host::kMustComeMs));
        auto f = Host::decode(host.read(0));
        QVERIFY2(f->size, qPrintable(f->error));
        // The decoded length byte matches the 16-byte payload given to sendAnswer.
        QCOMPARE(f->data[3], uint8_t(16));
        QCOMPARE(bank.reportsWaiting(), 0);
    }

    // Queued delivery: 300 reports wait on the line side by side (more than hidraw would keep),
    // each read() takes one whole, in order, with the answers interleaved where they fell due;
    // the line is then handed back to one report in flight.
    void queuedDeliveryKeepsEveryReportWhole()
    {
        SimulatedPowerBank bank(identity());
        Host host;
        QVERIFY(host.dev);
        // Lets all reports wait on the line at once instead of one at a time.
        bank.setQueuedDelivery(true);
        for (int i = 0; i < 300; ++i)
            bank.sendAnswer(0x20, 0x04, QByteArray(16, char(i)));
        // A real request after the 300 queued answers: its answer, the default 42, 0, becomes the
        // 301st.
        QVERIFY(host.send(0x20, 0x03) > 0);
        QVERIFY(bank.waitUntil([&] { return bank.answers().size() == 301; }, 3000));
        QCOMPARE(bank.reportsWaiting(), 301);
        for (int i = 0; i < 300; ++i) {
            auto f = Host::decode(host.read(0));
            QVERIFY2(f->size, qPrintable(QStringLiteral("report %1: %2").arg(i).arg(f->error)));
            QCOMPARE(Host::payloadOf(*f), QByteArray(16, char(i)));
        }
        // The request's answer fell due after the 300, so it is read last.
        QCOMPARE(Host::payloadOf(*Host::decode(host.read(0))), bytes({42, 0}));
        QVERIFY(host.read(50).isEmpty());
        QCOMPARE(bank.reportsWaiting(), 0);
        // Each answer's read time is never earlier than the time it was made.
        for (const auto& answer : bank.answers())
            QVERIFY(answer.readMsSinceStart >= answer.msSinceStart);

        // Back to one report in flight, an ordinary exchange still works.
        bank.setQueuedDelivery(false);
        QString error;
        QCOMPARE(host.exchange(0x20, 0x03, {}, &error), bytes({42, 0}));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(bank.answers().last().readMsSinceStart >= bank.answers().last().msSinceStart);
    }

    void answersForAClosedHandleAreDiscarded()
    {
        SimulatedPowerBank bank(identity());
        // Gives the handle time to close before its answer is due.
        bank.setDefaultLatencyMs(80);
        {
            Host host;
            QVERIFY(host.dev);
            QVERIFY(host.send(0x20, 0x01) > 0);
        }
        QTRY_COMPARE(bank.openHandles(), 0);
        QTest::qWait(150); // past the 80 ms latency: the closed handle's answer is due by now
        Host again;
        QVERIFY(again.dev);
        // The new handle must not receive the answer meant for the closed one.
        QVERIFY(again.read(200).isEmpty());
    }

    void unplugIsSeenByHidapi()
    {
        SimulatedPowerBank bank(identity());
        Host host;
        QVERIFY(host.dev);
        QCOMPARE(host.exchange(0x20, 0x01), bytes({80}));
        bank.unplug();
        QVERIFY(!bank.isPlugged());
        int status = 0;
        // After unplug, a read fails with -1 rather than timing out, and hid_error names the
        // disconnection.
        QVERIFY(host.read(Host::kMustComeMs, &status).isEmpty());
        QCOMPARE(status, -1);
        QVERIFY2(lastError(host.dev).contains(QStringLiteral("disconnected")), qPrintable(lastError(host.dev)));
        // Cleared so that the ENODEV checked next can only come from this failed write.
        errno = 0;
        QVERIFY(host.send(0x20, 0x01) < 0);
        QCOMPARE(errno, ENODEV);
        hid_device_info* list = hid_enumerate(kVid, 0);
        // The unplugged device no longer enumerates at all.
        QVERIFY(!list);

        // Plugging again gives a new node, hidraw1, and requests after it record plugNumber 1.
        QVERIFY(bank.plug());
        QCOMPARE(bank.devicePath(), QStringLiteral("/dev/hidraw1"));
        Host replugged;
        QVERIFY(replugged.dev);
        QCOMPARE(replugged.exchange(0x10, 0x07), bytes({4}));
        QCOMPARE(bank.requests().last().plugNumber, 1);
    }

    void unplugDuringTheProbe_data()
    {
        QTest::addColumn<int>("action");
        QTest::newRow("before the answer") << int(Action::UnplugBefore);
        QTest::newRow("after the answer") << int(Action::UnplugAfter);
    }

    void unplugDuringTheProbe()
    {
        QFETCH(int, action);
        SimulatedPowerBank bank(identity());
        bank.addRule(SimulatedPowerBank::Rule::on(0x10, 0x06, Action(action), 1));
        Host host;
        QVERIFY(host.dev);
        QCOMPARE(host.send(0x10, 0x06), 17);
        int status = 0;
        QByteArray first = host.read(Host::kMustComeMs, &status);
        // UnplugAfter first delivers one whole valid answer, and only the next read fails.
        // UnplugBefore fails the first read.
        if (Action(action) == Action::UnplugAfter) {
            QCOMPARE(first.size(), 64);
            QVERIFY(Host::decode(first)->size);
            first = host.read(Host::kMustComeMs, &status);
        }
        QVERIFY(first.isEmpty());
        QCOMPARE(status, -1);
        QVERIFY(lastError(host.dev).contains(QStringLiteral("disconnected")));
        // Polls because isPlugged may lag the unplug seen through hidapi.
        QTRY_VERIFY(!bank.isPlugged());
    }

    void eventLogsChangeBetweenPolls()
    {
        SimulatedPowerBank bank(identity());
        bank.update([](auto& m) {
            // Events added with id 0 come back numbered 1 to 4 in the order they were added.
            m.activityLog = {};
            m.activityLog.capacity = 4;
            for (int i = 0; i < 4; ++i)
                m.prependEvent(0, {0, uint64_t(100 + i), 0, 0, 1, 0});
        });
        Host host;
        QVERIFY(host.dev);
        // Reads the activity snapshot number from byte 1 and the activity count from bytes 4-5. It
        // then asks for one record at index 0 (newest) and at count-1 (oldest), using -1 for both
        // when the log is empty.
        auto countAndNewest = [&host](int& count, int& newestSeq, int& oldestSeq, int& no) {
            const QByteArray stats = host.exchange(0x11, 0x01);
            no = uint8_t(stats[1]);
            count = uint8_t(stats[4]) | (uint8_t(stats[5]) << 8);
            newestSeq = count ? uint8_t(host.exchange(0x11, 0x02, bytes({0, 0, 0, 1}))[0]) : -1;
            oldestSeq = count ? uint8_t(host.exchange(0x11, 0x02, bytes({0, count - 1, 0, 1}))[0]) : -1;
        };
        int count, newest, oldest, no;
        countAndNewest(count, newest, oldest, no);
        QCOMPARE(QList<int>({count, newest, oldest, no}), QList<int>({4, 4, 1, 1}));
        // Capacity 4, so the fifth event pushes out the oldest: the count stays 4, the newest is 5
        // and the oldest is 2.
        bank.update([](auto& m) { m.prependEvent(0, {0, 200, 0, 0, 2, 0}); }); // ring drops seq 1
        countAndNewest(count, newest, oldest, no);
        QCOMPARE(QList<int>({count, newest, oldest, no}), QList<int>({4, 5, 2, 1}));
        // Clearing empties the log and moves the snapshot number from 1 to 2.
        bank.update([](auto& m) { m.clearEventLog(0); });
        countAndNewest(count, newest, oldest, no);
        QCOMPARE(QList<int>({count, newest, oldest, no}), QList<int>({0, -1, -1, 2}));
        QVERIFY(host.exchange(0x11, 0x02, bytes({0, 0, 0, 3})).isEmpty());
    }

    // The hook changes the device at an exact point of the exchange: every statistics request
    // finds one more abnormal record than the one before, the third an emptied log under a new
    // snapshot number; the answer to each request already shows its change.
    void requestHookChangesTheDeviceBetweenRequests()
    {
        // Only touched inside the hook, which the simulator runs.
        int statistics = 0; // only the simulator's side touches it
        SimulatedPowerBank bank(identity());
        // The hook receives each recorded request together with the model, and its change is
        // already in the answer to that same request.
        bank.setRequestHook([&statistics](const SimulatedPowerBank::Request& r, SimulatedPowerBank::Model& m) {
            if (r.command != 0x11 || r.subCommand != 0x01)
                return;
            if (++statistics == 3)
                m.clearEventLog(1);
            else
                m.prependEvent(1, {0, uint64_t(100 + statistics), 1, 1, 2, 17000});
        });
        Host host;
        QVERIFY(host.dev);
        // Abnormal snapshot 1, activity snapshot 1, and one abnormal record after the first hook
        // call.
        QCOMPARE(host.exchange(0x11, 0x01).left(4), bytes({1, 1, 1, 0}));
        // One record of 16 bytes, although three were asked for.
        QCOMPARE(host.exchange(0x11, 0x02, bytes({1, 0, 0, 3})).size(), 16);
        QCOMPARE(host.exchange(0x11, 0x01).left(4), bytes({1, 1, 2, 0}));
        // The newest record has sequence 2 and a time whose low byte is 102, from the second hook
        // call.
        QCOMPARE(host.exchange(0x11, 0x02, bytes({1, 0, 0, 3})).left(3), bytes({2, 0, 102}));
        // The third call cleared the log: snapshot 2, count 0.
        QCOMPARE(host.exchange(0x11, 0x01).left(4), bytes({2, 1, 0, 0}));
        // An empty function removes the hook, so the log stays as it was.
        bank.setRequestHook({});
        QCOMPARE(host.exchange(0x11, 0x01).left(4), bytes({2, 1, 0, 0}));
    }

    // Many exchanges back to back, payloads full of CR, LF and zero bytes, and the sequence
    // numbers of the requests recorded in order.
    void thousandRoundTripsWithoutFramingError()
    {
        SimulatedPowerBank bank(identity());
        // 48 bytes of CR, LF and zero bytes: the pattern is nine bytes long, repeated six times
        // and cut to 48.
        bank.update([](auto& m) { m.texts[0x0C] = QByteArray("\r\n\r\n\0\x03\x11\x13\r", 9).repeated(6).left(48); });
        Host host;
        QVERIFY(host.dev);
        const uint8_t subs[] = {0x01, 0x02, 0x03, 0x04};
        // Offset into the record list so only this loop's requests are checked.
        const auto before = bank.requestCount();
        for (int i = 0; i < 1000; ++i) {
            QString error;
            const uint8_t cmd = (i % 3 == 0) ? 0x10 : 0x20;
            // Every third round trip asks for the 48-byte text; the rest cycle through 0x20
            // sub-commands. For example, i=1 asks 0x20/0x02 and i=3 asks 0x10/0x0C.
            const uint8_t sub = (i % 3 == 0) ? 0x0C : subs[i % 4];
            const QByteArray payload = host.exchange(cmd, sub, {}, &error);
            QVERIFY2(error.isEmpty(), qPrintable(QStringLiteral("round trip %1: %2").arg(i).arg(error)));
            if (cmd == 0x10)
                QCOMPARE(payload.size(), 48);
        }
        const auto requests = bank.requests().mid(before);
        QCOMPARE(requests.size(), 1000);
        for (int i = 1; i < requests.size(); ++i) {
            QVERIFY(requests[i].decoded);
            // Comparing as uint8_t lets the sequence wrap from 255 to 0.
            QCOMPARE(uint8_t(requests[i].sequence), uint8_t(requests[i - 1].sequence + 1));
            QVERIFY(requests[i].at >= requests[i - 1].at);
        }
        QCOMPARE(bank.answers().size(), 1000);
    }

    void waitForSpinsTheEventLoop()
    {
        SimulatedPowerBank bank(identity());
        Host host;
        QVERIFY(host.dev);
        bool timerRan = false;
        // The timer fires only if something runs the event loop; here that is waitUntil's
        // processEvents.
        QTimer::singleShot(20, [&] {
            timerRan = true;
            host.send(0x30, 0x00);
        });
        QVERIFY(bank.waitForRequest(0x30, 0x00, 1, 2000));
        QVERIFY(timerRan);
        // Only one request has been recorded, so this times out after 50 ms and returns false.
        QVERIFY(!bank.waitFor([](const auto& r) { return r.size() > 5; }, 50));
    }
};

// QTEST_GUILESS_MAIN creates the QCoreApplication that waitUntil needs before it will process
// events.
QTEST_GUILESS_MAIN(TstSimulatedPowerBank)
#include "tst_simulated_power_bank.moc"
