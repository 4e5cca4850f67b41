// The diagnostics page of the whole program against the simulated power bank: the statistics, both
// event logs and their updates, the requests the log selector makes, and the diagnostic report.
#include "sim/simulated_power_bank.h"

#include "common/i18n.h"
#include "support/home_folder.h"
#include "support/main_window.h"
#include "support/quick_frames.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/simulated_device.h"
#include "transport/hid_bridge.h"
#include "transport/hid_service_api.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMetaMethod>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <functional>
#include <limits>

// Links the statically built QML plugin into the test binary, so the main window's QML module can
// be found when loadMainWindow loads it.
Q_IMPORT_QML_PLUGIN(TessaravoltPlugin)

using tessaravolt::common::I18n;
using tessaravolt::sim::SimulatedPowerBank;
using tessaravolt::transport::HidBridge;
using tessaravolt::transport::HidServiceApi;

namespace {

using tessaravolt::test::supportedIdentity;
using tessaravolt::test::waitForFrame;

// QFileDialogOptions::DontConfirmOverwrite, FileDialog.DontConfirmOverwrite in QML.
constexpr int kDontConfirmOverwrite = 0x4;

// The texts of the visible items of the window, popups included.
QStringList visibleTexts(QQuickWindow* window)
{
    QStringList out;
    // Walks every descendant of the content item, and that includes the overlay where popups and
    // dialogs live, so their labels count too. Items faded to opacity 0 are left out: the user
    // cannot see them, even though isVisible is still true.
    for (QQuickItem* item : tessaravolt::test::descendants(window->contentItem()))
        if (item->isVisible() && item->opacity() > 0)
            if (const QVariant text = item->property("text"); text.isValid() && !text.toString().isEmpty())
                out << text.toString();
    return out;
}

// What the window shows over its pages: open popups, dialogs and their dimmers, one line each.
QStringList shownOverPages(QQuickWindow* window)
{
    QStringList out;
    // Only the content item's direct QQuickOverlay children are searched, because open popups,
    // dialogs and their dimmers are parented there and not under the page.
    for (QQuickItem* child : window->contentItem()->childItems()) {
        if (!child->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem* shown : child->childItems()) {
            // A hidden overlay child is skipped, so an empty result means nothing is over the
            // pages, even while closed popups still exist in the overlay.
            if (!shown->isVisible())
                continue;
            QStringList texts;
            for (QQuickItem* item : tessaravolt::test::descendants(shown))
                if (item->isVisible())
                    if (const QString text = item->property("text").toString(); !text.isEmpty())
                        texts << text;
            // One line per shown item: its class name, its object name, then the texts of its
            // visible descendants in brackets, for example a dialog followed by the labels of its
            // buttons. Unlike visibleTexts, this check ignores opacity.
            out << QString::fromLatin1(shown->metaObject()->className()) + QLatin1Char(' ') + shown->objectName()
                    + QStringLiteral(" [") + texts.join(QLatin1String(", ")) + QLatin1Char(']');
        }
    }
    return out;
}

// Runs a function whenever an object emits a signal given by its signature, as it emits it.
class SignalWatcher : public QObject
{
    Q_OBJECT

public:
    SignalWatcher(QObject* sender, const char* signal, std::function<void()> onSignal)
        : m_onSignal(std::move(onSignal))
    {
        // Looks the signal up by its signature, such as "itemChanged()", so any sender's signal
        // can be watched without a typed member pointer. A signature the sender does not have
        // gives an invalid method, and then no connection is made.
        const QMetaMethod emitted = sender->metaObject()->method(sender->metaObject()->indexOfSignal(signal));
        // With the default connection type and both objects in one thread, the slot runs inside
        // the emission. The callback therefore sees the window exactly as it is at that moment,
        // before the event loop runs again.
        connect(sender, emitted, this, metaObject()->method(metaObject()->indexOfSlot("emitted()")));
    }

private slots:
    void emitted() { m_onSignal(); }

private:
    std::function<void()> m_onSignal;
};

QDir screenshotDir()
{
    return tessaravolt::test::screenshotDir(QStringLiteral("diagnostics-screenshots"));
}

// The sequence numbers of a log as the table must show them: newest first, then highest number.
QList<int> expectedOrder(const QList<SimulatedPowerBank::EventRecord>& records)
{
    // The records are copied and then sorted by time stamp, newest first, with the higher sequence
    // number first on a tie. For example, seq 1 at 100, seq 2 at 100 and seq 3 at 50 give 2, 1, 3.
    // The stable sort keeps input order where both keys are equal.
    QList<SimulatedPowerBank::EventRecord> sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.ts != b.ts ? a.ts > b.ts : a.seq > b.seq; });
    QList<int> out;
    for (const auto& r : sorted)
        out << r.seq;
    return out;
}

// Activity-log record requests (0x11/0x02 with log type 0), as the device received them.
QList<QByteArray> activityRecordRequests(const SimulatedPowerBank& bank)
{
    QList<QByteArray> out;
    // The empty-payload check comes first, so at(0) is never read on an empty request. The first
    // payload byte is the log type, and 0 picks the activity log.
    for (const auto& r : bank.requestsFor(0x11, 0x02))
        if (!r.payload.isEmpty() && r.payload.at(0) == 0)
            out << r.payload;
    return out;
}

int statisticsAnswers(const SimulatedPowerBank& bank)
{
    // Counts only the statistics answers the simulated device sent in reply to a request. Answers
    // marked injected are left out, so this number rises only when a real round trip has finished.
    const auto answers = bank.answers();
    return int(std::count_if(answers.begin(), answers.end(),
                             [](const auto& a) { return a.command == 0x11 && a.subCommand == 0x01 && !a.injected; }));
}

struct DiagnosticsWindow : tessaravolt::test::LoadedMain
{
    QQuickItem* table() const { return item("diagnosticTable"); }
    QAbstractItemModel* rows() const
    {
        // Gives null while the page has no diagnostic table yet. Every accessor below then yields
        // an empty result instead of dereferencing it.
        return table() ? qvariant_cast<QAbstractItemModel*>(table()->property("rows")) : nullptr;
    }
    QVariant role(int row, const char* name) const
    {
        QAbstractItemModel* model = rows();
        if (!model)
            return {};
        // Role names map to numbers through roleNames. An unknown name gives -1, and data() then
        // returns an invalid QVariant, which converts to 0 or an empty string.
        const int r = model->roleNames().key(name, -1);
        return model->data(model->index(row, 0), r);
    }
    QList<int> seqs() const
    {
        QList<int> out;
        // rows() is asked again on each pass, so a table that is missing or empty simply gives an
        // empty list.
        for (int i = 0; rows() && i < rows()->rowCount(); ++i)
            out << role(i, "seq").toInt();
        return out;
    }
    QStringList strip() const
    {
        QStringList out;
        // Six page properties in a fixed order: lowest and highest temperature, lowest and highest
        // voltage, then the largest charge and discharge currents. Each is the text the page
        // shows, for example "-5 °C".
        for (const char* name : {"minTemp", "maxTemp", "minVol", "maxVol", "maxCharge", "maxDischarge"})
            out << page()->property(name).toString();
        return out;
    }
    // Calls the page's QML function with a boolean. true shows the activity log and false the
    // abnormal log, as the tests below use it.
    void showLog(bool activity) const { QMetaObject::invokeMethod(page(), "showLog", Q_ARG(QVariant, activity)); }
    // Statistics asked for now, their answer handled by the program, and the record requests it
    // queued on that answer written.
    bool askStatistics(const SimulatedPowerBank& bank) const
    {
        HidServiceApi* api = HidServiceApi::instance();
        // The spy is created before the first request, so the handled-statistics signal cannot be
        // emitted before it is watched.
        QSignalSpy handled(api, &HidServiceApi::staticsEvent);
        const int before = statisticsAnswers(bank);
        if (!bank.waitUntil(
                [&] {
                    // Each poll of waitUntil sends one more request. A lost or late answer is
                    // therefore retried until the device's count of real answers passes the count
                    // taken before; after 8000 ms the method gives false.
                    api->requestStatisticEvents();
                    return statisticsAnswers(bank) > before;
                },
                8000))
            return false;
        // The program must also have handled an answer and emptied its background queue. Otherwise
        // the record requests it queued on that answer would not have been written yet when
        // callers inspect the bank's request log.
        if (!QTest::qWaitFor([&] { return handled.count() > 0 && HidBridge::instance()->backgroundQueueDepth() == 0; },
                             5000))
            return false;
        // Every request queued has reached the device, and one that must not come would have.
        return tessaravolt::test::settle(bank);
    }
};

DiagnosticsWindow connectedOnDiagnostics()
{
    // On a failed load the window is null and is returned at once, so the caller's
    // QVERIFY(main.window) reports the failure. Nothing is dereferenced before that.
    DiagnosticsWindow main{tessaravolt::test::loadMainWindow()};
    if (!main.window)
        return main;
    // The page index is set before the connection is shown, so the window lands on the page the
    // tests then find as DiagnosticsPage.
    main.window->setProperty("currentPage", 4);
    tessaravolt::test::showConnected(main);
    return main;
}

} // namespace

class TestSimDiagnosticsPage : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Runs before every test. The simulated bank needs the mocked device environment, and
        // English is chosen so that expected texts such as "Save" match.
        QVERIFY2(SimulatedPowerBank::inMockEnvironment(), "run under umockdev-wrapper");
        tessaravolt::test::useEnglish();
    }

    void showsAndFollowsBothLogs()
    {
        SimulatedPowerBank bank(SimulatedPowerBank::demoModel(), supportedIdentity());
        const DiagnosticsWindow main = connectedOnDiagnostics();
        QVERIFY(main.window);
        QVERIFY(main.connected());
        QCOMPARE(main.pageType(), QStringLiteral("DiagnosticsPage"));
        const SimulatedPowerBank::Model model = bank.model();

        // The statistics, and the activity log loaded by the first answer.
        QTRY_COMPARE_WITH_TIMEOUT(main.strip(), QStringList({"-5 °C", "45 °C", "12 V", "17 V", "7 A", "10 A"}), 5000);
        // The table is compared with the model's own activity log, sorted the way the table must
        // show it.
        QTRY_COMPARE_WITH_TIMEOUT(main.seqs(), expectedOrder(model.activityLog.records), 10000);
        const QList<QByteArray> load = activityRecordRequests(bank);
        QVERIFY2(load.size() >= 12, qPrintable(QString::number(load.size())));
        for (int i = 0; i < 12; ++i)
            QCOMPARE(load[i], QByteArray::fromHex("00") + char(i * 3) + QByteArray::fromHex("0003"));

        // Later answers with the same number and count: one probe of the newest three records each.
        QTRY_COMPARE_WITH_TIMEOUT(HidBridge::instance()->backgroundQueueDepth(), size_t(0), 5000);
        // Empties the request log, so every request counted below comes from the two statistics
        // answers that follow.
        bank.clearRecords();
        QVERIFY(main.askStatistics(bank));
        QVERIFY(main.askStatistics(bank));
        const QList<QByteArray> probes = activityRecordRequests(bank);
        // The probe count equals the number of answers, so each answer after the load brings
        // exactly one probe, and nothing more.
        QCOMPARE(probes.size(), statisticsAnswers(bank));
        for (const QByteArray& p : probes)
            QCOMPARE(p, QByteArray::fromHex("00000003"));
        // The probes found nothing new, so the table keeps the order it had after the load.
        QCOMPARE(main.seqs(), expectedOrder(model.activityLog.records));

        // The abnormal tab: the device's abnormal log, and no more activity requests.
        main.showLog(false);
        QTRY_COMPARE_WITH_TIMEOUT(main.seqs(), expectedOrder(model.abnormalLog.records), 5000);
        bank.clearRecords();
        QVERIFY(main.askStatistics(bank));
        QVERIFY(main.askStatistics(bank));
        // While the abnormal tab is shown, statistics answers no longer bring activity probes at
        // all.
        QCOMPARE(activityRecordRequests(bank).size(), 0);
        // The newest abnormal record's value is shown with three decimals and its unit.
        QCOMPARE(main.role(0, "value").toString(), QStringLiteral("11.300 V"));

        const QDir dir = screenshotDir();
        for (const bool english : {true, false}) {
            // Toggling only on a mismatch makes each pass end in the wanted language. The loop
            // finishes in Chinese, and the toggle after it returns to English.
            if (I18n::instance()->isEn() != english)
                I18n::instance()->toggleLanguage();
            QVERIFY(waitForFrame(main.window));
            QVERIFY(main.window->grabWindow().save(
                dir.filePath(english ? QStringLiteral("sim-abnormal-en.png") : QStringLiteral("sim-abnormal-zh.png"))));
        }
        I18n::instance()->toggleLanguage();

        // A record the device adds shows up without leaving the page, on either tab.
        bank.update([](SimulatedPowerBank::Model& m) {
            // Log 1 is the abnormal log, since the test then compares against abnormalLog. A raw
            // value of 12345 is expected on screen as "12.345 A", which is thousandths shown with
            // three decimals.
            m.prependEvent(1, SimulatedPowerBank::EventRecord{0, 1790000000, 1, 1, 4, 12345});
        });
        // The new record appears without leaving the page: the next statistics answer's probe
        // finds it, and it must land at row 0.
        QVERIFY(main.askStatistics(bank));
        QTRY_COMPARE_WITH_TIMEOUT(main.seqs(), expectedOrder(bank.model().abnormalLog.records), 5000);
        QCOMPARE(main.role(0, "value").toString(), QStringLiteral("12.345 A"));

        main.showLog(true);
        // The earlier copy of the model still serves here, because only the abnormal log has
        // changed since it was taken.
        QTRY_COMPARE_WITH_TIMEOUT(main.seqs(), expectedOrder(model.activityLog.records), 5000);
        bank.update([](SimulatedPowerBank::Model& m) {
            m.prependEvent(0, SimulatedPowerBank::EventRecord{0, 1790000000, 0, 0, 2, 77});
        });
        QVERIFY(main.askStatistics(bank));
        QTRY_COMPARE_WITH_TIMEOUT(main.seqs(), expectedOrder(bank.model().activityLog.records), 5000);
        // For this activity record the raw value 77 is shown as it is, with no scaling and no
        // unit.
        QCOMPARE(main.role(0, "value").toString(), QStringLiteral("77"));

        for (const bool english : {true, false}) {
            if (I18n::instance()->isEn() != english)
                I18n::instance()->toggleLanguage();
            QVERIFY(waitForFrame(main.window));
            QVERIFY(main.window->grabWindow().save(
                dir.filePath(english ? QStringLiteral("sim-activity-en.png") : QStringLiteral("sim-activity-zh.png"))));
        }
        I18n::instance()->toggleLanguage();
    }

    // Records at the ends of the wire's ranges (time stamps 0, 2^63 - 1, 2^63, 2^64 - 1 and year
    // 10000; codes -32768 and 0): the table and the report show each the same way, in the same
    // order, and the report is written (the sanitizer build checks the arithmetic on the way).
    void extremeRecordsInTableAndReport()
    {
        // The time zone is fixed to UTC so that stamp 0 shows as 1970/01/01 00:00 on any machine.
        const QByteArray savedTz = qgetenv("TZ");
        qputenv("TZ", "UTC");
        tzset();
        // The guard restores the old zone even when a QVERIFY returns early. A variable that was
        // unset is unset again rather than set to empty, which is why the null check is made.
        const auto restoreTz = qScopeGuard([&] {
            if (savedTz.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", savedTz);
            tzset();
        });
        SimulatedPowerBank::Model model = SimulatedPowerBank::demoModel();
        // 2^63 - 1 is the largest stamp that still fits a signed 64-bit value. signedMax + 1 and
        // the unsigned maximum lie beyond it, so both sides of that boundary are covered.
        const uint64_t signedMax = uint64_t(std::numeric_limits<int64_t>::max());
        for (const auto& [ts, code] :
             std::initializer_list<std::pair<uint64_t, int16_t>>{{0, -32768},
                                                                 {signedMax, 0},
                                                                 {signedMax + 1, 32767},
                                                                 {std::numeric_limits<uint64_t>::max(), -1},
                                                                 {253402300800, -32768}}) {
            // 2^63 - 1 and 2^63 are one number to the table and tie; the activity table orders equal
            // stamps by arrival, the list by the cache, so that pair goes to the abnormal log only.
            if (ts != signedMax + 1)
                model.prependEvent(0, SimulatedPowerBank::EventRecord{0, ts, 0, 0, 2, code});
            // Every pair goes to the abnormal log, while the activity log gets all of them except
            // 2^63. The two logs therefore differ by one extreme record.
            model.prependEvent(1, SimulatedPowerBank::EventRecord{0, ts, 1, 1, 7, code});
        }
        SimulatedPowerBank bank(model, supportedIdentity());
        const DiagnosticsWindow main = connectedOnDiagnostics();
        QVERIFY(main.window);
        QVERIFY(main.connected());
        HidServiceApi* api = HidServiceApi::instance();
        // Counted after the prepends, so these totals include the extreme records the table must
        // show.
        const qsizetype activityCount = model.activityLog.records.size();
        const qsizetype abnormalCount = model.abnormalLog.records.size();
        // The longer timeouts allow for the extra records that paging must fetch. The abnormal
        // count is read from the program's cache, because the table shows only the activity tab at
        // this point.
        QTRY_COMPARE_WITH_TIMEOUT(main.seqs().size(), activityCount, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(api->getCachedAbnormalLogs().size(), abnormalCount, 15000);

        const auto tableRows = [&] {
            QStringList out;
            for (int i = 0; main.rows() && i < main.rows()->rowCount(); ++i)
                out << QStringList{main.role(i, "date").toString(), main.role(i, "time").toString(),
                                   main.role(i, "value").toString()}
                           .join(QLatin1String(" | "));
            return out;
        };
        // The report's time carries the zone's name, which the table leaves out.
        const auto reportRows = [](const QVariantList& list) {
            QStringList out;
            for (const QVariant& v : list) {
                // Only the part of the time before the first space is kept, so "00:00" followed by
                // a zone name compares equal to the table's "00:00".
                const QVariantMap m = v.toMap();
                out << QStringList{m.value("date").toString(),
                                   m.value("time").toString().section(QLatin1Char(' '), 0, 0),
                                   m.value("value").toString()}
                           .join(QLatin1String(" | "));
            }
            return out;
        };
        const QVariantList activity = api->getCachedActivityLogs();
        const QStringList activityRows = reportRows(activity);
        // Same rows in the same order: the table and the report both draw on the program's cached
        // activity list.
        QCOMPARE(tableRows(), activityRows);
        // The two stamps too large to show come first, with empty date and time. -1 belongs to
        // 2^64 - 1 and 0 belongs to 2^63 - 1, in that order.
        QCOMPARE(activityRows.mid(0, 2), (QStringList{" |  | -1", " |  | 0"}));
        // 253402300800 seconds after stamp 0 is the first moment of year 10000 in UTC, and it
        // sorts right below the stamps that cannot be shown.
        QCOMPARE(activityRows.at(2), QStringLiteral("10000/01/01 | 00:00 | -32768"));
        // Stamp 0, the oldest record, sorts last.
        QCOMPARE(activityRows.last(), QStringLiteral("1970/01/01 | 00:00 | -32768"));

        main.showLog(false);
        const QVariantList abnormal = api->getCachedAbnormalLogs();
        QTRY_COMPARE_WITH_TIMEOUT(main.seqs().size(), abnormalCount, 5000);
        QStringList abnormalTable = tableRows();
        QStringList abnormalReport = reportRows(abnormal);
        // Temperatures and voltages are given more finely in the report; the extremes are plain numbers.
        QCOMPARE(abnormalTable.mid(0, 4), abnormalReport.mid(0, 4));
        // The year-10000 abnormal record, with code -32768, is shown as "N/A" instead of a number.
        QCOMPARE(abnormalReport.at(3), QStringLiteral("10000/01/01 | 00:00 | N/A"));
        QCOMPARE(abnormalTable.last(), abnormalReport.last());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("extremes.pdf"));
        // exportPdf takes the target as a file URL string and writes the report there. The next
        // line waits until the file has content.
        QMetaObject::invokeMethod(main.page(), "exportPdf", Q_ARG(QVariant, QUrl::fromLocalFile(path).toString()));
        QTRY_VERIFY(QFileInfo(path).size() > 0);
        QProcess pdftotext;
        // -layout keeps the table's columns on their lines, and "-" sends the text to standard
        // output, where it is read below.
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(20000));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        for (const QString& expected : {QStringLiteral("10000/01/01"), QStringLiteral("1970/01/01"),
                                        QStringLiteral("-32768"), QStringLiteral("32767")})
            QVERIFY2(text.contains(expected),
                     qPrintable(expected + QStringLiteral(" missing in:\n") + text.left(3000)));
        // -1 must never appear as 65535, the value of the same 16 bits read as unsigned.
        QVERIFY(!text.contains(QStringLiteral("65535")));
    }

    // The report's save dialog in the language chosen with the toggle: the program's title and
    // button, and Qt's own labels (from Qt's catalogues, and the program's words where they lack one).
    void reportDialogSpeaksTheLanguage()
    {
        SimulatedPowerBank bank(SimulatedPowerBank::demoModel(), supportedIdentity());
        const DiagnosticsWindow main = connectedOnDiagnostics();
        QVERIFY(main.window);
        QVERIFY(main.connected());
        // The dialog is a child object of the page, so it is found there and not in the window's
        // item tree.
        QObject* dialog = main.page()->findChild<QObject*>(QStringLiteral("pdfSaveDialog"));
        QVERIFY(dialog);
        QQuickItem* button = main.item("generateReportButton");
        QVERIFY(button);
        // Chinese comes first, so the English pass sees a dialog opened after a language toggle.
        // That is the case the screenshot name records.
        for (const bool english : {false, true}) {
            if (I18n::instance()->isEn() != english)
                I18n::instance()->toggleLanguage();
            // Clicks the button's centre, mapped into window coordinates, the way the user would
            // press it.
            QTest::mouseClick(main.window, Qt::LeftButton, {},
                              button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
            QTRY_VERIFY(dialog->property("visible").toBool());
            QVERIFY(waitForFrame(main.window));
            const QStringList texts = visibleTexts(main.window);
            const QStringList expected = english
                ? QStringList{"Export Diagnostic Report", "Save", "Cancel", "File name", "Filter"}
                : QStringList{"导出诊断报告", "保存", "取消", "文件名", "过滤器"};
            for (const QString& text : expected)
                QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" missing in: ") + texts.join(", ")));
            // Qt resets the button to its own word when the language changes; the program's stays.
            QVERIFY(!texts.contains(english ? QStringLiteral("Open") : QStringLiteral("打开")));
            QVERIFY(main.window->grabWindow().save(
                screenshotDir().filePath(english ? QStringLiteral("sim-report-dialog-toggled-en.png")
                                                 : QStringLiteral("sim-report-dialog-zh.png"))));
            // The dialog is closed and confirmed hidden, so the next pass opens it anew in the
            // other language.
            QMetaObject::invokeMethod(dialog, "close");
            QTRY_VERIFY(!dialog->property("visible").toBool());
        }
    }

    // Generate Report: the proposed file in a folder that exists, the file written, and an
    // existing file replaced only once the user confirms.
    void writesTheReport()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        // The home folder points at an empty temporary folder for this test, so the first proposed
        // folder is home itself, because there is no Documents folder yet.
        const tessaravolt::test::HomeFolder atHome(home.path());

        SimulatedPowerBank bank(SimulatedPowerBank::demoModel(), supportedIdentity());
        const DiagnosticsWindow main = connectedOnDiagnostics();
        QVERIFY(main.window);
        QVERIFY(main.connected());
        HidServiceApi* api = HidServiceApi::instance();
        // The report is written only after the data is complete: 36 activity rows, 12 cached
        // abnormal records and the serial number.
        QTRY_COMPARE_WITH_TIMEOUT(main.seqs().size(), 36, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(api->getCachedAbnormalLogs().size(), 12, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(main.page()->property("productSn").toString(), QStringLiteral("TV25K140-0001234"),
                                  5000);

        QObject* dialog = nullptr;
        // If the page has several objects with this name, the last one found is used.
        for (QObject* o : main.page()->findChildren<QObject*>(QStringLiteral("pdfSaveDialog")))
            dialog = o;
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Export Diagnostic Report"));
        QCOMPARE(dialog->property("acceptLabel").toString(), QStringLiteral("Save"));
        QCOMPARE(dialog->property("defaultSuffix").toString(), QStringLiteral("pdf"));
        QCOMPARE(dialog->property("nameFilters").toStringList(), QStringList{QStringLiteral("PDF files (*.pdf)")});
        // The program asks before replacing: a platform dialog must not ask as well.
        QVERIFY(dialog->property("options").toInt() & kDontConfirmOverwrite);

        QQuickItem* button = main.item("generateReportButton");
        QVERIFY(button);
        const auto pressButton = [&] {
            QTest::mouseClick(main.window, Qt::LeftButton, {},
                              button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        };
        // The proposed name must be diagnostic_report_ followed by four digits and five more
        // two-digit groups, each after an underscore. The .pdf suffix is optional.
        const QRegularExpression name(QStringLiteral("/diagnostic_report_\\d{4}(_\\d\\d){5}(\\.pdf)?$"));
        // No Documents folder: the home folder.
        pressButton();
        QTRY_VERIFY(dialog->property("visible").toBool());
        QString proposed = dialog->property("currentFile").toUrl().toLocalFile();
        // The proposed file's folder is compared by absolute path, so different spellings of the
        // same temporary folder still match.
        QCOMPARE(QFileInfo(proposed).absolutePath(), QFileInfo(home.path()).absoluteFilePath());
        QVERIFY2(name.match(proposed).hasMatch(), qPrintable(proposed));
        QVERIFY(waitForFrame(main.window));
        QVERIFY(main.window->grabWindow().save(screenshotDir().filePath(QStringLiteral("sim-report-dialog-en.png"))));
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(!dialog->property("visible").toBool());
        // With one: there.
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        pressButton();
        QTRY_VERIFY(dialog->property("visible").toBool());
        proposed = dialog->property("currentFile").toUrl().toLocalFile();
        QCOMPARE(QFileInfo(proposed).absolutePath(),
                 QFileInfo(home.filePath(QStringLiteral("Documents"))).absoluteFilePath());

        // The user types a name into the dialog and presses Return, in the proposed folder.
        const auto chooseFile = [&](const QString& fileName) {
            QQuickItem* field = nullptr;
            // The last visible field with this name is taken, so hidden copies of the file-name
            // field are ignored.
            for (QQuickItem* i : main.window->findChildren<QQuickItem*>(QStringLiteral("fileNameTextField")))
                if (i->isVisible())
                    field = i;
            QVERIFY(field);
            QTest::mouseClick(main.window, Qt::LeftButton, {},
                              field->mapToScene(QPointF(field->width() / 2, field->height() / 2)).toPoint());
            // Ctrl+A selects the proposed name, so the typed name replaces it instead of being
            // appended.
            QTest::keyClick(main.window, Qt::Key_A, Qt::ControlModifier);
            for (const QChar c : fileName)
                QTest::keyClick(main.window, c.toLatin1());
            QTest::keyClick(main.window, Qt::Key_Return);
            QQuickItem* save = nullptr;
            // After Return, the last visible button labelled "Save" is clicked, then the test
            // waits for the dialog to close.
            for (QQuickItem* i : main.window->findChildren<QQuickItem*>())
                if (i->isVisible() && i->property("text").toString() == QLatin1String("Save")
                    && i->inherits("QQuickAbstractButton"))
                    save = i;
            QVERIFY(save);
            QTest::mouseClick(main.window, Qt::LeftButton, {},
                              save->mapToScene(QPointF(save->width() / 2, save->height() / 2)).toPoint());
            QTRY_VERIFY(!dialog->property("visible").toBool());
        };
        const QString documents = home.filePath(QStringLiteral("Documents"));
        // A name chosen without the suffix is written with it.
        const QString chosen = documents + QStringLiteral("/my report");
        chooseFile(QStringLiteral("my report"));
        // A name chosen without a suffix must be written with ".pdf" added.
        const QString written = chosen + QStringLiteral(".pdf");
        QTRY_VERIFY(QFileInfo::exists(written));
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {written, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(20000));
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        // The report must carry the model, serial number, hardware and firmware versions, an
        // abnormal event and its value, and the first activity record's event text in the current
        // language.
        for (const QString& expected :
             {QStringLiteral("TV-25K140"), QStringLiteral("TV25K140-0001234"), QStringLiteral("HW 1.2"),
              QStringLiteral("FW 1.0.8"), QStringLiteral("UVP Protection Activated"), QStringLiteral("11.3 V"),
              I18n::resolveActivityEvent(bank.model().activityLog.records.first().info, I18n::instance()->language())})
            QVERIFY2(text.contains(expected),
                     qPrintable(expected + QStringLiteral(" missing in:\n") + text.left(2000)));

        // The same file again: nothing is written until the user confirms.
        {
            // The file is overwritten in its own scope, so it is closed before the program reads
            // or replaces it.
            QFile file(written);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("kept");
        }
        const auto content = [&] {
            QFile file(written);
            // Gives an empty array if the file cannot be opened, so a missing file fails the
            // comparisons instead of crashing.
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QObject* confirm = main.object("reportReplaceConfirm");
        QVERIFY(confirm);
        // Choosing the full name and choosing the name without its suffix must both lead to the
        // same replace question.
        for (const QString& again : {written, chosen}) {
            pressButton();
            QTRY_VERIFY(dialog->property("visible").toBool());
            // The spy is created before the name is chosen, so the showing of the question is its
            // first and only recorded change.
            QSignalSpy asked(confirm, SIGNAL(visibleChanged()));
            chooseFile(QFileInfo(again).fileName());
            QTRY_VERIFY(confirm->property("visible").toBool());
            QTest::qWait(200);         // time for a second question, which must not come
            QCOMPARE(asked.size(), 1); // one question, asked once
            QCOMPARE(content(), QByteArray("kept"));
            if (again == written) {
                QVERIFY(waitForFrame(main.window));
                QVERIFY(main.window->grabWindow().save(
                    screenshotDir().filePath(QStringLiteral("sim-report-replace-en.png"))));
            }
            QQuickItem* cancel = main.item("replaceCancel");
            QVERIFY(cancel);
            QTest::mouseClick(main.window, Qt::LeftButton, {},
                              cancel->mapToScene(QPointF(cancel->width() / 2, cancel->height() / 2)).toPoint());
            QTRY_VERIFY(!confirm->property("visible").toBool());
            // Cancelling leaves the old content in place.
            QCOMPARE(content(), QByteArray("kept"));
        }
        pressButton();
        QTRY_VERIFY(dialog->property("visible").toBool());
        chooseFile(QFileInfo(written).fileName());
        QTRY_VERIFY(confirm->property("visible").toBool());
        QQuickItem* replace = main.item("replaceAccept");
        QVERIFY(replace);
        QTest::mouseClick(main.window, Qt::LeftButton, {},
                          replace->mapToScene(QPointF(replace->width() / 2, replace->height() / 2)).toPoint());
        // Only after Replace is the file rewritten as a PDF, which starts with the "%PDF" marker.
        QTRY_VERIFY(content().startsWith("%PDF"));
        const QByteArray replaced = content();

        const auto cancelReplace = [&] {
            // The cancel button is looked up again on each call, because the question is opened
            // anew each time.
            QTest::mouseClick(main.window, Qt::LeftButton, {},
                              main.item("replaceCancel")
                                  ->mapToScene(QPointF(main.item("replaceCancel")->width() / 2,
                                                       main.item("replaceCancel")->height() / 2))
                                  .toPoint());
            QTRY_VERIFY(!confirm->property("visible").toBool());
        };
        // ".PDF" is the suffix too: an existing REPORT.PDF chosen as REPORT.PDF brings the question.
        const QString upper = documents + QStringLiteral("/REPORT.PDF");
        {
            QFile file(upper);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }
        pressButton();
        QTRY_VERIFY(dialog->property("visible").toBool());
        chooseFile(QStringLiteral("REPORT.PDF"));
        QTRY_VERIFY(confirm->property("visible").toBool());
        cancelReplace();
        QFile upperFile(upper);
        QVERIFY(upperFile.open(QIODevice::ReadOnly));
        QCOMPARE(upperFile.readAll(), QByteArray("kept"));

        // The name checked is the one that will be written: a dialog that hands over the name
        // without the suffix still brings the question for "my report.pdf".
        QVERIFY(
            QMetaObject::invokeMethod(main.page(), "saveChosenReport", Q_ARG(QVariant, QUrl::fromLocalFile(chosen))));
        QTRY_VERIFY(confirm->property("visible").toBool());
        cancelReplace();
        // The cancelled question left the earlier PDF untouched.
        QCOMPARE(content(), replaced);

        // A report that cannot be saved says so, with the system's reason: its folder went away.
        QObject* failed = main.object("reportSaveFailed");
        QVERIFY(failed);
        QVERIFY(!failed->property("visible").toBool());
        QVERIFY(QMetaObject::invokeMethod(
            main.page(), "saveChosenReport",
            Q_ARG(QVariant, QUrl::fromLocalFile(documents + QStringLiteral("/gone/report")))));
        QTRY_VERIFY(failed->property("visible").toBool());
        // The message's reason must be the system's text for a missing file or folder, the same
        // one qt_error_string gives for ENOENT.
        QCOMPARE(failed->property("reason").toString(), qt_error_string(ENOENT));
        QQuickItem* ok = main.item("saveFailedOk");
        QVERIFY(ok);
        QTest::mouseClick(main.window, Qt::LeftButton, {},
                          ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
        QTRY_VERIFY(!failed->property("visible").toBool());
        // A failed save must not create the missing folder.
        QVERIFY(!QFileInfo::exists(documents + QStringLiteral("/gone")));
    }

    // The page's save dialog (with its filter list open), its replace question and its save-failed
    // message go with the page: nothing of them is left over the start page when the power bank is
    // lost, nor over another page the user chooses, not even for the moment the next page takes
    // the old one's place; after a reconnection Generate Report works again.
    void dialogsCloseWithThePage()
    {
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const tessaravolt::test::HomeFolder atHome(home.path());
        // This file holds 4 bytes. Every case below must leave it at that size, whatever popup was
        // open when the page went away.
        const QUrl existing = QUrl::fromLocalFile(home.filePath(QStringLiteral("kept.pdf")));
        {
            QFile file(existing.toLocalFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept");
        }

        SimulatedPowerBank bank(SimulatedPowerBank::demoModel(), supportedIdentity());
        const DiagnosticsWindow main = connectedOnDiagnostics();
        QVERIFY(main.window);
        QVERIFY(main.connected());
        QCOMPARE(main.pageType(), QStringLiteral("DiagnosticsPage"));
        QStringList shownAtChange;
        bool changed = false;
        // Records what was shown over the pages at the first page change of each case, so even a
        // single frame's leftover would be caught. changed is reset before each change.
        SignalWatcher atChange(main.item("pageLoader"), "itemChanged()", [&] {
            if (!changed)
                shownAtChange = shownOverPages(main.window);
            changed = true;
        });

        // A failing QVERIFY returns only from this lambda, which is why the callers check
        // currentTestFailed afterwards.
        const auto openDialog = [&] {
            QQuickItem* button = main.item("generateReportButton");
            QVERIFY(button);
            QVERIFY(waitForFrame(main.window));
            QTest::mouseClick(main.window, Qt::LeftButton, {},
                              button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
            QObject* dialog = main.page()->findChild<QObject*>(QStringLiteral("pdfSaveDialog"));
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->property("visible").toBool());
        };
        const QString openFilterList = QStringLiteral("dialog with its filter list");
        const struct
        {
            QString what;
            bool unplug;
        } cases[] = {{QStringLiteral("dialog"), true},   {openFilterList, true},
                     {QStringLiteral("question"), true}, {QStringLiteral("message"), true},
                     {QStringLiteral("dialog"), false},  {QStringLiteral("question"), false}};
        // Six cases: the dialog, the dialog with its filter list, the replace question and the
        // save-failed message while unplugging, then the dialog and the question while leaving the
        // page.
        for (const auto& c : cases) {
            const QString name = c.what + (c.unplug ? QStringLiteral(", unplugged") : QStringLiteral(", page left"));
            if (c.what.startsWith(QLatin1String("dialog"))) {
                openDialog();
                if (QTest::currentTestFailed())
                    return;
                if (c.what == openFilterList) {
                    // The last visible combo box is taken as the dialog's filter list. Opening it
                    // must add a line to what is shown over the pages.
                    QQuickItem* filters = nullptr;
                    for (QQuickItem* i : main.window->findChildren<QQuickItem*>())
                        if (i->isVisible() && i->inherits("QQuickComboBox"))
                            filters = i;
                    QVERIFY2(filters, qPrintable(name));
                    QVERIFY(waitForFrame(main.window));
                    const qsizetype before = shownOverPages(main.window).size();
                    QTest::mouseClick(
                        main.window, Qt::LeftButton, {},
                        filters->mapToScene(QPointF(filters->width() / 2, filters->height() / 2)).toPoint());
                    QTRY_VERIFY2(shownOverPages(main.window).size() > before, qPrintable(name));
                }
            } else {
                // An existing file brings the replace question. A path in a missing folder brings
                // the save-failed message.
                const QUrl chosen = c.what == QLatin1String("question")
                    ? existing
                    : QUrl::fromLocalFile(home.filePath(QStringLiteral("gone/report")));
                QVERIFY(QMetaObject::invokeMethod(main.page(), "saveChosenReport", Q_ARG(QVariant, chosen)));
                QObject* popup =
                    main.object(c.what == QLatin1String("question") ? "reportReplaceConfirm" : "reportSaveFailed");
                QVERIFY(popup);
                QTRY_VERIFY2(popup->property("visible").toBool(), qPrintable(name));
            }
            // Something must be shown before the change; otherwise the emptiness checked
            // afterwards would prove nothing.
            QVERIFY2(!shownOverPages(main.window).isEmpty(), qPrintable(name));

            changed = false;
            if (c.unplug) {
                bank.unplug();
                // Losing the power bank sends the window to the start page, so the test waits for
                // that page type.
                QTRY_COMPARE_WITH_TIMEOUT(main.pageType(), QStringLiteral("StartupPage"), 10000);
            } else {
                main.window->setProperty("currentPage", 1);
                // Setting the page index changes the page at once, so QCOMPARE is used here
                // instead of a waiting check.
                QCOMPARE(main.pageType(), QStringLiteral("PowerPage"));
            }
            QVERIFY2(changed, qPrintable(name));
            // Nothing may be over the pages even while the loader swaps its item, the moment the
            // watcher captured.
            QVERIFY2(shownAtChange.isEmpty(), qPrintable(name + QStringLiteral(": ") + shownAtChange.join("; ")));
            QVERIFY(waitForFrame(main.window));
            QVERIFY2(shownOverPages(main.window).isEmpty(),
                     qPrintable(name + QStringLiteral(": ") + shownOverPages(main.window).join("; ")));
            // No case may have written to the existing file.
            QCOMPARE(QFile(existing.toLocalFile()).size(), qint64(4));

            if (c.unplug) {
                for (const bool english : {true, false}) {
                    if (I18n::instance()->isEn() != english)
                        I18n::instance()->toggleLanguage();
                    QVERIFY(waitForFrame(main.window));
                    QVERIFY2(shownOverPages(main.window).isEmpty(), qPrintable(name));
                    // Spaces become dashes, so the filter-list case is saved as
                    // "sim-unplugged-dialog-with-its-filter-list-en.png" and "…-zh.png".
                    QString picture = QStringLiteral("sim-unplugged-") + c.what + (english ? "-en.png" : "-zh.png");
                    picture.replace(QLatin1Char(' '), QLatin1Char('-'));
                    QVERIFY(main.window->grabWindow().save(screenshotDir().filePath(picture)));
                }
                tessaravolt::test::useEnglish();
                // Plugging back in and waiting for the connection is needed before the next case
                // can use the diagnostics page again.
                QVERIFY(bank.plug());
                QTRY_VERIFY_WITH_TIMEOUT(main.connected(), tessaravolt::test::kConnectTimeoutMs);
            } else {
                main.window->setProperty("currentPage", 4);
            }
            // Each case ends on the diagnostics page, so the next case starts from the same place.
            QCOMPARE(main.pageType(), QStringLiteral("DiagnosticsPage"));
        }
        // The new page's dialog opens and shows.
        openDialog();
        if (QTest::currentTestFailed())
            return;
        // After all the reconnections, Generate Report still opens a dialog that shows over the
        // page.
        QVERIFY(!shownOverPages(main.window).isEmpty());
    }
};

// Creates the application and runs every private slot of the test class, calling init before each
// one.
QTEST_MAIN(TestSimDiagnosticsPage)
#include "tst_sim_diagnostics_page.moc"
