// The whole program (Main.qml and its singletons, in this process) against the simulated power
// bank: how soon the pages show what the device says, and how the link keeps up with a power bank
// that sends 500 unasked reports a second, one in flight and every report queued. The tests check
// that all of it happens; this measures how soon. Each figure: the median of the rounds and their
// range; every round loads the window and connects anew.
// Run (in a network namespace of its own, like everything that talks to the simulator):
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software tests/sim/without_network.sh umockdev-wrapper build/bench/bench_sim_pages [rounds]
#include "sim/device_codec.h"
#include "sim/simulated_power_bank.h"
#include "support/link_turns.h"
#include "support/main_window.h"
#include "support/simulated_device.h"

#include "transport/hid_bridge.h"
#include "transport/hid_service_api.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJSValue>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Links the statically built QML module into this process, so the window loaded in each round
// finds its types here.
Q_IMPORT_QML_PLUGIN(TessaravoltPlugin)

using tessaravolt::sim::SimulatedPowerBank;
using tessaravolt::test::LinkTurns;
using tessaravolt::test::LoadedMain;
using tessaravolt::transport::HidServiceApi;

namespace {

// The limit for every wait in a round. A wait that reaches it makes msUntil return -1, and the
// whole run then ends without printing anything.
constexpr int kGiveUpMs = 60000;

// Milliseconds until `ready` holds, looking every 2 ms while the program runs; -1 if it never does.
double msUntil(const std::function<bool()>& ready)
{
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > kGiveUpMs)
            return -1;
        // Runs the event loop between looks, so the program and the simulated bank keep working
        // while the condition is checked.
        QTest::qWait(2);
    }
    // Nanoseconds over 1e6 keep fractions of a millisecond: 1,234,567 ns gives 1.23 ms.
    return timer.nsecsElapsed() / 1e6;
}

struct Program : LoadedMain
{
    QVariant pageValue(const char* property) const
    {
        QQuickItem* p = page();
        // With no page loaded yet this gives an invalid QVariant. Comparisons against the model
        // then fail and the wait goes on.
        return p ? p->property(property) : QVariant();
    }
    // Reads entry `index` of the page's inoutPorts JS array. It is not an object until that port
    // has been filled in.
    QJSValue port(int index) const { return pageValue("inoutPorts").value<QJSValue>().property(quint32(index)); }
    int currentEventType() const
    {
        return pageValue("currentEventRaw").value<QJSValue>().property(QStringLiteral("type")).toInt();
    }
};

// Named figures in the order first recorded, each with one value a round.
class Figures
{
public:
    void add(const std::string& name, double value)
    {
        // The map is ordered by name, so m_order keeps the order in which figures were first
        // added, and print() follows it.
        if (!m_values.count(name))
            m_order.push_back(name);
        m_values[name].push_back(value);
    }
    void print() const
    {
        for (const std::string& name : m_order) {
            // Sorts a copy, so later add() calls append to unsorted data. With an even count the
            // upper middle is taken: for four values, index 2, the third smallest.
            std::vector<double> v = m_values.at(name);
            std::sort(v.begin(), v.end());
            std::printf("%-58s median %8.1f  (%.1f-%.1f, %zu rounds)\n", name.c_str(), v[v.size() / 2], v.front(),
                        v.back(), v.size());
        }
    }

private:
    std::vector<std::string> m_order;
    std::map<std::string, std::vector<double>> m_values;
};

QByteArray unaskedCurrentEvent()
{
    // A fixed current-event record. It is encoded once and sent as every unasked report of the
    // flood.
    const uint8_t record[16] = {120, 0, 0x00, 0x7A, 0xE7, 0x68, 0, 0, 0, 0, 0x00, 0, 3, 0, 0, 0};
    auto f = tessaravolt::sim::encodeAnswerFrame(0x20, 0x04, 9, record, sizeof record);
    return QByteArray(reinterpret_cast<const char*>(f->data), int(f->size));
}

bool round(Figures& figures)
{
    // The expected values come from this const copy. bank.update() changes only the bank's own
    // model, so the checks compare against what the bank was built with.
    const SimulatedPowerBank::Model model = SimulatedPowerBank::demoModel();
    SimulatedPowerBank bank(model, tessaravolt::test::supportedIdentity());
    Program program{tessaravolt::test::loadMainWindow()};
    if (!program.window)
        return false;
    program.window->show();
    // Fails the round if the window is never exposed or the link does not connect within
    // kGiveUpMs.
    if (!QTest::qWaitForWindowExposed(program.window) || msUntil([&] { return program.connected(); }) < 0)
        return false;

    auto powerValuesShown = [&] {
        // The power page counts as shown only when it is the current page, its soc matches the
        // model and every port of the model has an entry.
        if (program.pageType() != QLatin1String("PowerPage") || program.pageValue("soc").toInt() != model.soc)
            return false;
        return std::all_of(model.ports.begin(), model.ports.end(),
                           [&](const SimulatedPowerBank::Port& p) { return program.port(p.index).isObject(); });
    };
    const double power = msUntil(powerValuesShown);
    auto healthValuesShown = [&] {
        return program.pageType() == QLatin1String("HealthPage") && program.pageValue("soh").toInt() == model.soh
            && program.pageValue("cycles").toInt() == model.cycles;
    };
    // Switching the tab starts the health wait, so this figure covers the page's load and its
    // first answers.
    program.window->setProperty("currentPage", 2);
    const double health = msUntil(healthValuesShown);
    bank.update([](SimulatedPowerBank::Model& m) {
        m.currentEvent.type = 1;
        m.currentEvent.info = 3;
    });
    // Timed from the bank's change to the health page showing event type 1.
    const double fault = msUntil([&] { return program.currentEventType() == 1; });
    bank.update([](SimulatedPowerBank::Model& m) { m.currentEvent.type = 0; });
    const double cleared = msUntil([&] { return program.currentEventType() == 0; });
    // Going to the power page and back to health measures a return visit separately from the first
    // opening.
    program.window->setProperty("currentPage", 1);
    if (msUntil(powerValuesShown) < 0)
        return false;
    program.window->setProperty("currentPage", 2);
    const double healthAgain = msUntil(healthValuesShown);
    program.window->setProperty("currentPage", 1);
    // A single -1 fails the round. Since main() then stops at once, no partial round is ever
    // printed.
    if (std::min({power, health, fault, cleared, healthAgain}) < 0 || msUntil(powerValuesShown) < 0)
        return false;
    figures.add("power page values after the connection, ms", power);
    figures.add("health page values after opening the tab, ms", health);
    figures.add("health page fault after the device raised it, ms", fault);
    figures.add("health page fault gone after the device cleared it, ms", cleared);
    figures.add("health page values on coming back to the tab, ms", healthAgain);

    const QByteArray unasked = unaskedCurrentEvent();
    QSignalSpy currentEvents(HidServiceApi::instance(), &HidServiceApi::currentEvent);
    // Two passes over the same flood: the first delivers one report at a time, the second delivers
    // every report queued.
    for (const bool queued : {false, true}) {
        const std::string delivery = queued ? "every report queued" : "one in flight";
        const uint16_t before = model.ports[1].currentMa;
        // Halving makes a change the page can show: 3000 mA becomes 1500 mA, shown as "1.5".
        const uint16_t changed = before / 2;
        const QString shown = QString::number(changed / 1000.0, 'f', 1);
        bank.setQueuedDelivery(queued);
        currentEvents.clear();
        double seconds = 0;
        double shownMs = 0;
        int read = 0;
        int mostWaiting = 0;
        {
            // LinkTurns records link turns only within this block, which ends after the flood is
            // switched off.
            LinkTurns turns([&bank] { return bank.reportsWaiting(); });
            bank.setFlood(500, unasked);
            // Twenty current events show that the flood already reaches the program before the
            // port change is timed.
            if (msUntil([&] { return currentEvents.count() >= 20; }) < 0)
                return false;
            // Turns before this point belong to the flood's start-up and are left out of the
            // counts.
            const int turnsBefore = turns.count();
            QElapsedTimer flooding;
            flooding.start();
            bank.update([changed](SimulatedPowerBank::Model& m) { m.ports[1].currentMa = changed; });
            shownMs = msUntil([&] { return program.port(1).property(QStringLiteral("current")).toString() == shown; });
            seconds = flooding.nsecsElapsed() / 1e9;
            const auto all = turns.all();
            // Adds up the reports read from the port change until it was shown. Dividing by the
            // seconds gives a rate: 900 reports in 1.8 s is 500 a second.
            for (qsizetype i = turnsBefore; i < all.size(); ++i) {
                read += all[i].reportsRead;
                mostWaiting = std::max(mostWaiting, all[i].waitingAfter);
            }
            bank.setFlood(0);
        }
        // Waits for the bank to finish delivering its backlog, so the next pass does not start
        // with reports from this one.
        if (shownMs < 0 || !bank.waitUntil([&] { return bank.deliveredAll(); }, kGiveUpMs))
            return false;
        // Restoring the current lets the next pass's halving be a real change again, and the wait
        // below confirms the page has caught up.
        bank.update([before](SimulatedPowerBank::Model& m) { m.ports[1].currentMa = before; });
        const QString again = QString::number(before / 1000.0, 'f', 1);
        if (msUntil([&] { return program.port(1).property(QStringLiteral("current")).toString() == again; }) < 0)
            return false;
        figures.add("flood, " + delivery + ": port change shown after, ms", shownMs);
        figures.add("flood, " + delivery + ": reports read a second", read / seconds);
        figures.add("flood, " + delivery + ": most waiting when a turn ended", mostWaiting);
    }
    // Leaves the bank in one-at-a-time delivery.
    bank.setQueuedDelivery(false);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (!SimulatedPowerBank::inMockEnvironment()) {
        std::fprintf(stderr, "run under umockdev-wrapper\n");
        return 2;
    }
    // Never fewer than one round: a non-number argument gives 0 from atoi, which becomes 1.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    tessaravolt::test::useEnglish();
    Figures figures;
    for (int i = 0; i < rounds; ++i) {
        // The first failed round ends the run with status 1 and prints no figures.
        if (!round(figures)) {
            std::fprintf(stderr, "round %d: the program did not show what the device said\n", i + 1);
            return 1;
        }
    }
    figures.print();
    return 0;
}
