/*
 * Tests the main QML window and the pages it hosts by loading them, driving them through QML
 * functions, properties, simulated mouse and key input and service signals, and checking sizes,
 * texts, log entries, saved files and grabbed pixels. MainWindow wraps a loaded window and calls
 * its QML functions by name. Most tests load a window of their own. Checks of pure QML functions
 * share one lazily loaded window, which cleanupTestCase drops. The full-disk save runs a second
 * copy of one slot inside a small private file system and reads back whether it passed. Several
 * tests switch the language and switch it back to English when they end.
 */
#include "common/i18n.h"
#include "common/logger_manager.h"
#include "common/safe_file_writer.h"
#include "support/home_folder.h"
#include "support/main_window.h"
#include "support/quick_frames.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/small_file_system.h"
#include "transport/hid_auto_connect.h"
#include "transport/hid_service_api.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cerrno>
#include <memory>
#include <optional>

// Registers the statically linked QML plugin, so that the inline QML below can resolve "import
// Tessaravolt".
Q_IMPORT_QML_PLUGIN(TessaravoltPlugin)

using tessaravolt::common::I18n;
using tessaravolt::common::LoggerManager;
using tessaravolt::transport::HidAutoConnect;
using tessaravolt::transport::HidServiceApi;

namespace {

// The window with the calls these tests make into it.
struct MainWindow : tessaravolt::test::LoadedMain
{
    // Calls a QML function of the root window by name, passing each argument as a QVariant and
    // returning its QVariant result; an invalid QVariant comes back when the call fails.
    QVariant call(const char* function, QVariantList args = {}) const
    {
        QVariant result;
        // There are four argument slots, matching the four passed to invokeMethod, so a call takes
        // at most four arguments; unused slots stay empty QGenericArguments, which invokeMethod
        // ignores.
        QGenericArgument a[4];
        // Q_ARG keeps the address of its value, so the arguments must live in this local list
        // until invokeMethod has returned.
        QList<QVariant> held = args;
        for (int i = 0; i < held.size(); ++i)
            a[i] = Q_ARG(QVariant, held[i]);
        const bool ok =
            QMetaObject::invokeMethod(window, function, Q_RETURN_ARG(QVariant, result), a[0], a[1], a[2], a[3]);
        // A failed call only warns; the test then fails on the comparison of the empty result.
        if (!ok)
            qWarning("cannot call %s", function);
        return result;
    }

    // A point of the design surface in window coordinates.
    QPoint toWindow(QPointF design) const { return item("designSurface")->mapToScene(design).toPoint(); }
};

MainWindow loadMain(std::optional<QSize> size)
{
    return MainWindow{tessaravolt::test::loadMainWindow(size)};
}

void setEnglish(bool english)
{
    // toggleLanguage flips between the two languages, so it is called only when the current one
    // differs from the wanted one.
    if (I18n::instance()->isEn() != english)
        I18n::instance()->toggleLanguage();
}

QDir screenshotDir()
{
    return tessaravolt::test::screenshotDir(QStringLiteral("shell-screenshots"));
}

// Alpha is not compared; each of red, green and blue may differ by up to the tolerance, 6 by
// default, so qRgb(30,30,30) matches (34,27,30) but not (37,30,30).
bool near(QRgb pixel, QRgb expected, int tolerance = 6)
{
    return qAbs(qRed(pixel) - qRed(expected)) <= tolerance && qAbs(qGreen(pixel) - qGreen(expected)) <= tolerance
        && qAbs(qBlue(pixel) - qBlue(expected)) <= tolerance;
}

// Pixels of a window rectangle that are clearly brighter than the background: drawn text or artwork.
int litPixels(const QImage& image, QRect area)
{
    int lit = 0;
    // Both edges are inclusive, so QRect(60, 52, 136, 38) scans 136 × 38 pixels.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) > 150)
                ++lit;
    return lit;
}

// True when the font draws every character of the text with a real glyph (no .notdef box).
bool hasAllGlyphs(const QFont& font, const QString& text)
{
    // Lays the text out on a single line, so that the glyph runs reflect the fonts, and any
    // fallback fonts, that would actually draw it.
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // Empty text yields no runs and counts as not drawable.
    if (runs.isEmpty())
        return false;
    for (const QGlyphRun& run : runs)
        for (quint32 glyph : run.glyphIndexes())
            if (glyph == 0)
                return false;
    return true;
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void clickItem(QQuickWindow* window, QQuickItem* item)
{
    // Clicks the item's centre, mapped into window coordinates.
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// An item of a popup's content by its object name.
QQuickItem* inPopup(QObject* popup, const char* name)
{
    // Popup content is not a child item of the window, so the search starts at the popup's
    // contentItem.
    return tessaravolt::test::findNamed(qvariant_cast<QQuickItem*>(popup->property("contentItem")),
                                        QString::fromLatin1(name));
}

// The failure message in both languages, pictured, and closed with OK.
void checkSaveFailedMessage(QQuickWindow* window, QObject* message, const QString& picture)
{
    // The message opens asynchronously after the failed save, so the check waits for it.
    QTRY_VERIFY(message->property("visible").toBool());
    QQuickItem* title = inPopup(message, "saveFailedTitle");
    QQuickItem* reason = inPopup(message, "saveFailedReason");
    QQuickItem* ok = inPopup(message, "saveFailedOk");
    QVERIFY(title && reason && ok);
    for (const bool english : {true, false}) {
        setEnglish(english);
        QCOMPARE(title->property("text").toString(),
                 english ? QStringLiteral("The file could not be saved.") : QStringLiteral("文件无法保存。"));
        // The reason is the system's error text and stays the same in both languages; only the
        // title is translated.
        QCOMPARE(reason->property("text").toString(), QStringLiteral("No space left on device"));
        QVERIFY(reason->isVisible());
        // The reason must start below the title's bottom edge, so the two never overlap in either
        // language.
        QVERIFY(reason->y() >= title->y() + title->height());
        QVERIFY(hasAllGlyphs(title->property("font").value<QFont>(), title->property("text").toString()));
        // Waits for a frame rendered with the new language before the window is grabbed.
        QVERIFY(tessaravolt::test::waitForFrame(window));
        QVERIFY(window->grabWindow().save(
            screenshotDir().filePath(picture + (english ? QStringLiteral("-en.png") : QStringLiteral("-zh.png")))));
    }
    // English is restored before closing, so that later checks start from English.
    setEnglish(true);
    clickItem(window, ok);
    QTRY_VERIFY(!message->property("visible").toBool());
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

    // One window for the checks of pure functions; destroyed before the application object.
    MainWindow m_shared;
    const MainWindow& shared()
    {
        // Loaded on first use and kept for every later caller; the 1008 × 756 size gives a scale
        // of 0.7.
        if (!m_shared.window)
            m_shared = loadMain(QSize(1008, 756));
        return m_shared;
    }

private slots:
    void initTestCase() { setEnglish(true); }
    // Assigning an empty MainWindow releases the shared window here, while the application object
    // still exists.
    void cleanupTestCase() { m_shared = MainWindow(); }

    void scaleAndCentring_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPoint>("origin");
        // The surface is scaled by the smaller of width/1440 and height/1080 and centred, with the
        // leftover space split in half: 1008/1440 = 756/1080 = 0.7, so nothing is left over.
        QTest::newRow("full HD at 70 %") << QSize(1008, 756) << 0.7 << QPoint(0, 0);
        // Width limits the scale to 1000/1440 ≈ 0.694, so the surface is 750 high; the 6 spare
        // pixels put it 3 down.
        QTest::newRow("narrower than 4:3") << QSize(1000, 756) << 1000.0 / 1440 << QPoint(0, 3);
        QTest::newRow("design size") << QSize(1440, 1080) << 1.0 << QPoint(0, 0);
        // Height limits the scale to 700/1080 ≈ 0.648, so the surface is about 933 wide; (1200 −
        // 933)/2 gives 133.
        QTest::newRow("wide") << QSize(1200, 700) << 700.0 / 1080 << QPoint(133, 0);
        // Width limits the scale to 800/1440, so the surface is 600 high and (800 − 600)/2 = 100.
        QTest::newRow("square") << QSize(800, 800) << 800.0 / 1440 << QPoint(0, 100);
        QTest::newRow("tiny") << QSize(1, 1) << 1.0 / 1440 << QPoint(0, 0);
    }

    void scaleAndCentring()
    {
        QFETCH(QSize, size);
        QFETCH(double, scale);
        QFETCH(QPoint, origin);
        const MainWindow main = loadMain(size);
        QVERIFY(main.window);
        QCOMPARE(main.window->size(), size);
        // Minimum and maximum equal the size, so the window cannot be resized.
        QCOMPARE(main.window->minimumSize(), size);
        QCOMPARE(main.window->maximumSize(), size);
        QQuickItem* surface = main.item("designSurface");
        QCOMPARE(main.window->property("designScale").toDouble(), scale);
        QCOMPARE(surface->scale(), scale);
        // The origin is rounded because the centring offset is fractional, for example 133.33 in
        // the wide row.
        QCOMPARE(QPoint(qRound(surface->x()), qRound(surface->y())), origin);
        // The surface keeps its design size; only its scale changes.
        QCOMPARE(surface->size(), QSizeF(1440, 1080));
    }

    void withoutRootContextSizeTheWindowHasTheDesignSize()
    {
        // Without a size from the root context, the window takes the 1440 × 1080 design size, with
        // scale 1.
        const MainWindow main = loadMain(std::nullopt);
        QVERIFY(main.window);
        QCOMPARE(main.window->size(), QSize(1440, 1080));
        QCOMPARE(main.window->title(), QStringLiteral("Tessaravolt"));
        QVERIFY(main.window->flags() & Qt::FramelessWindowHint);
    }

    void pageChoice_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("shown");
        // Without a connection, every page number, including 0, gives the start page.
        for (int page : {1, 2, 3, 4, 0})
            QTest::addRow("not connected, page %d", page) << false << page << "startup";
        QTest::newRow("power") << true << 1 << "power";
        QTest::newRow("health") << true << 2 << "health";
        QTest::newRow("settings") << true << 3 << "settings";
        QTest::newRow("diagnostics") << true << 4 << "diagnostics";
        // Connected, any number outside 1 to 4 gives the diagnostics page.
        QTest::newRow("page 0") << true << 0 << "diagnostics";
        QTest::newRow("page 5") << true << 5 << "diagnostics";
        QTest::newRow("page -1") << true << -1 << "diagnostics";
    }

    void pageChoice()
    {
        QFETCH(bool, connected);
        QFETCH(int, page);
        QFETCH(QString, shown);
        const MainWindow& main = shared();
        // Called on the shared window, because pageNameFor depends only on its arguments.
        QCOMPARE(main.call("pageNameFor", {connected, page}).toString(), shown);
    }

    void idleWindow()
    {
        const MainWindow main = loadMain(std::nullopt);
        QQuickItem* loader = main.item("pageLoader");
        QQuickItem* page = qvariant_cast<QQuickItem*>(loader->property("item"));
        QVERIFY(page);
        QVERIFY(QString::fromLatin1(page->metaObject()->className()).startsWith(QLatin1String("StartupPage")));
        // The page area starts 120 below the top and fills the remaining 1080 − 120 = 960 of the
        // design height.
        QCOMPARE(loader->position(), QPointF(0, 120));
        QCOMPARE(page->size(), QSizeF(1440, 960));
        QVERIFY(!main.item("sidebar")->isVisible());
        QQuickItem* header = main.item("headerText");
        QCOMPARE(header->property("text").toString(), QStringLiteral("Be Ready for Today."));
        // The header text ends 72 from the right edge of the 1440-wide surface.
        QCOMPARE(header->x() + header->width(), 1440.0 - 72);
        QCOMPARE(header->property("font").value<QFont>().weight(), QFont::Normal);
        QCOMPARE(main.item("windowControls")->position(), QPointF(1349, 10));
        // The choice does not change while not connected, so the start page stays as it is.
        main.window->setProperty("currentPage", 4);
        QCOMPARE(qvariant_cast<QQuickItem*>(loader->property("item")), page);
    }

    void dragBand_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("visibility");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left of the controls") << 1332.5 << int(QWindow::Windowed) << true;
        // With the controls at x 1349 (see idleWindow), a press is accepted up to just below 1333,
        // 16 to the left of them; 1332.5 is accepted and 1333 is not.
        QTest::newRow("at the limit") << 1333.0 << int(QWindow::Windowed) << false;
        // A maximized or full-screen window never starts a move, even far from the controls.
        QTest::newRow("maximized") << 10.0 << int(QWindow::Maximized) << false;
        QTest::newRow("full screen") << 10.0 << int(QWindow::FullScreen) << false;
    }

    void dragBand()
    {
        QFETCH(double, x);
        QFETCH(int, visibility);
        QFETCH(bool, moves);
        const MainWindow& main = shared();
        // The controls' x is read from the window rather than fixed, so the rows track the layout.
        const double controlsX = main.item("windowControls")->x();
        QCOMPARE(main.call("mayStartMove", {x, controlsX, visibility}).toBool(), moves);
    }

    void displaySettingsAreCachedAndClearedOnLoss()
    {
        const MainWindow main = loadMain(QSize(1008, 756));
        HidServiceApi* service = HidServiceApi::instance();
        // The service's signals are emitted directly, as a connected device would trigger them, so
        // no device is needed.
        emit service->brightness(3);
        emit service->screenTimeout(30);
        emit service->appTitle(QStringLiteral("PB-01"));
        QCOMPARE(main.window->property("cachedBrightness").toInt(), 3);
        QCOMPARE(main.window->property("cachedScreenTimeout").toInt(), 30);
        QCOMPARE(main.window->property("appTitle").toString(), QStringLiteral("PB-01"));
        // Not connected: the idle text, whatever the title.
        QCOMPARE(main.window->property("realTitle").toString(), QStringLiteral("Be Ready for Today."));
        // A loss, as the auto-connect object announces it.
        auto* autoConnect =
            main.engine->singletonInstance<HidAutoConnect*>(qmlTypeId("Tessaravolt", 1, 0, "HidAutoConnect"));
        // The object is not connected, so the connectedChanged emitted below reaches the window as
        // a loss.
        QVERIFY(autoConnect && !autoConnect->connected());
        emit autoConnect->connectedChanged();
        // A loss resets both display settings to 0 but keeps the application title.
        QCOMPARE(main.window->property("cachedBrightness").toInt(), 0);
        QCOMPARE(main.window->property("cachedScreenTimeout").toInt(), 0);
        QCOMPARE(main.window->property("appTitle").toString(), QStringLiteral("PB-01"));
    }

    void connectionAsksForTitleAndDisplaySettings()
    {
        const MainWindow main = loadMain(QSize(1008, 756));
        // Only log entries added after this point are searched, since the logger is shared by all
        // tests.
        const auto before = LoggerManager::instance().entries().size();
        main.call("applyConnection", {true});
        const auto entries = LoggerManager::instance().entries().mid(before);
        qsizetype title = -1, settings = -1;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // The first matching entry of each request is kept, so repeated requests do not move
            // the positions.
            if (title < 0 && entries[i].message.contains(QLatin1String("requestAppTitle")))
                title = i;
            if (settings < 0 && entries[i].message.contains(QLatin1String("requestDeviceSettings")))
                settings = i;
        }
        QVERIFY2(title >= 0, "no title request");
        // This also fails when no settings request was logged, because settings then stays −1.
        QVERIFY2(settings > title, "no display-settings request after the title request");
    }

    // The proposed folder is one the dialog can show: Documents when it exists, else the home folder.
    void exportGesture_data()
    {
        QTest::addColumn<bool>("withDocuments");
        QTest::newRow("Documents exists") << true;
        QTest::newRow("no Documents folder") << false;
    }

    void exportGesture()
    {
        QFETCH(bool, withDocuments);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        if (withDocuments)
            QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
        // The home folder is redirected to the temporary folder for this scope, so the proposed
        // folder can be predicted.
        const tessaravolt::test::HomeFolder atHome(home.path());

        const MainWindow main = loadMain(QSize(1008, 756));
        QObject* dialog = main.object("logSaveDialog");
        QQuickItem* pressArea = main.item("titlePressArea");
        QVERIFY(dialog && pressArea);
        // (128, 71) is a point of the title on the design surface, mapped into window coordinates
        // for the clicks.
        const QPoint title = main.toWindow(QPointF(128, 71));
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Export Log"));
        QCOMPARE(dialog->property("acceptLabel").toString(), QStringLiteral("Save"));
        QCOMPARE(dialog->property("nameFilters").toStringList(),
                 QStringList({QStringLiteral("Log files (*.log *.txt)"), QStringLiteral("All files (*)")}));
        QCOMPARE(dialog->property("defaultSuffix").toString(), QString());
        // The program asks before replacing: a platform dialog (FileDialog.DontConfirmOverwrite) must not.
        QVERIFY(dialog->property("options").toInt() & 0x4);

        // Presses away from the diagnostics page are not counted.
        for (int i = 0; i < 12; ++i)
            QTest::mouseClick(main.window, Qt::LeftButton, {}, title);
        // Presses on the start page leave the count at 0.
        QCOMPARE(pressArea->property("exportLogClickCount").toInt(), 0);
        QVERIFY(!dialog->property("visible").toBool());

        main.window->setProperty("currentPage", 4);
        for (int i = 0; i < 9; ++i)
            QTest::mouseClick(main.window, Qt::LeftButton, {}, title);
        QCOMPARE(pressArea->property("exportLogClickCount").toInt(), 9);
        main.window->setProperty("currentPage", 2);
        // Leaving and returning to page 4 does not reset the count.
        main.window->setProperty("currentPage", 4);
        QVERIFY(!dialog->property("visible").toBool());
        QTest::mouseClick(main.window, Qt::LeftButton, {}, title);
        // The press after the nine counted ones resets the count to 0 and opens the dialog.
        QCOMPARE(pressArea->property("exportLogClickCount").toInt(), 0);
        QTRY_VERIFY(dialog->property("visible").toBool());

        const QString proposed = dialog->property("currentFile").toUrl().toString();
        const QString folder =
            QUrl::fromLocalFile(withDocuments ? home.filePath(QStringLiteral("Documents")) : home.path()).toString();
        // The proposal is the expected folder followed by app_log_, a four-digit group, five
        // two-digit groups and a fixed tail, with no suffix.
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^%1/app_log_\\d{4}(_\\d\\d){5}_1_0_8$").arg(QRegularExpression::escape(folder)))
                     .match(proposed)
                     .hasMatch(),
                 qPrintable(proposed));
        QMetaObject::invokeMethod(dialog, "close");

        // Accepting hands the chosen file to the log export.
        QTemporaryDir chosenFolder;
        const QString path = chosenFolder.filePath(QStringLiteral("chosen.log"));
        const QString url = QUrl::fromLocalFile(path).toString();
        // A recognisable line is logged first, so the exported file can be identified by its
        // content.
        LoggerManager::instance() << "exported by the gesture" << std::endl;
        // saveChosenLog is called directly with a file URL, standing in for the dialog's accept.
        QVERIFY(QMetaObject::invokeMethod(dialog, "saveChosenLog", Q_ARG(QVariant, url)));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("exported by the gesture"));
        file.close();

        // An existing file is replaced only after the user says so.
        QObject* confirm = main.object("logReplaceConfirm");
        QVERIFY(confirm);
        LoggerManager::instance() << "second export" << std::endl;
        // The file now exists, so a second save only asks; the file keeps the first export until
        // the user confirms.
        QVERIFY(QMetaObject::invokeMethod(dialog, "saveChosenLog", Q_ARG(QVariant, url)));
        QTRY_VERIFY(confirm->property("visible").toBool());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("second export"));
        file.close();
        // Closing the question counts as refusing, and the file stays unchanged.
        QMetaObject::invokeMethod(confirm, "close");
        QTRY_VERIFY(!confirm->property("visible").toBool());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("second export"));
        file.close();
        QVERIFY(QMetaObject::invokeMethod(dialog, "saveChosenLog", Q_ARG(QVariant, url)));
        QTRY_VERIFY(confirm->property("visible").toBool());
        // Only confirm() writes the second export over the file.
        QVERIFY(QMetaObject::invokeMethod(confirm, "confirm"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("second export"));
    }

    // Saves to a disk with 4 KiB free, as a user makes them, each over an earlier file: the
    // replace question, Replace, then the message with the system's reason; the earlier file stays
    // as it was and no other file is left.
    void saveOnAFullDisk()
    {
        QTemporaryDir dir;
        // Runs saveOnAFullDiskChild in a separate run inside a 256k private file system and reads
        // back whether it passed.
        const auto run = tessaravolt::test::runInSmallFileSystem(dir.path(), QStringLiteral("256k"),
                                                                 QStringLiteral("saveOnAFullDiskChild"),
                                                                 QStringLiteral("TestMainWindow"));
        // Where no private mount can be made, the test is skipped and the start of the output is
        // shown.
        if (!run.ran)
            QSKIP(qPrintable(QStringLiteral("no private mount here: ") + run.output.left(200)));
        QVERIFY2(run.passed, qPrintable(run.output));
    }

    void saveOnAFullDiskChild()
    {
        const QString folder = qEnvironmentVariable(tessaravolt::test::kSmallFileSystemVariable);
        // Run on its own, without the variable set by saveOnAFullDisk, the slot does nothing.
        if (folder.isEmpty())
            QSKIP("run by saveOnAFullDisk");
        const tessaravolt::test::HomeFolder atHome(folder);
        QVERIFY(QDir(folder).mkdir(QStringLiteral("Documents")));
        const QString documents = folder + QStringLiteral("/Documents");
        // 13 bytes repeated 370 times gives 4810 bytes per earlier file.
        const QByteArray old = QByteArray("earlier file\n").repeated(370);
        for (const QString& name : {QStringLiteral("old.pdf"), QStringLiteral("old.log")}) {
            QFile file(documents + QLatin1Char('/') + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(old), old.size());
        }
        // Logs 120 numbered lines so that the log export has content to write.
        for (int i = 0; i < 120; ++i)
            LoggerManager::instance() << "a short log of about ten KiB, line " << i << std::endl;
        // Fills the file system until 4096 bytes are left, so the saves fail part-way with no
        // space left.
        QVERIFY(tessaravolt::test::fillLeaving(folder, QStringLiteral("filler"), 4096));
        // The folder's listing from before the saves, which each failed save must leave exactly as
        // it was.
        const QStringList before = entriesOf(documents);

        const MainWindow main = loadMain(std::nullopt);
        QVERIFY(main.window);
        main.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.window));

        // The log, chosen in its dialog.
        QObject* logDialog = main.object("logSaveDialog");
        QObject* logConfirm = main.object("logReplaceConfirm");
        QVERIFY(logDialog && logConfirm);
        // Choosing old.log brings up the replace question, because the file already exists.
        QVERIFY(QMetaObject::invokeMethod(logDialog, "saveChosenLog",
                                          Q_ARG(QVariant, QUrl::fromLocalFile(documents + "/old.log").toString())));
        QTRY_VERIFY(logConfirm->property("visible").toBool());
        clickItem(main.window, inPopup(logConfirm, "replaceAccept"));
        checkSaveFailedMessage(main.window, main.object("logSaveFailed"), QStringLiteral("save-failed-log"));
        // The failed replacement leaves the earlier log byte for byte as it was.
        QCOMPARE(contentOf(documents + "/old.log"), old);
        QCOMPARE(entriesOf(documents), before);

        // The report: Generate Report, the name typed as "old", Save, Replace.
        QQmlComponent component(main.engine.get());
        // DiagnosticsPage is hosted in a separate 1280 × 960 window built from inline QML, so that
        // its report dialog and messages can be driven.
        component.setData("import QtQuick\nimport Tessaravolt\n"
                          "Window { width: 1280; height: 960; visible: true\n"
                          "    DiagnosticsPage { objectName: \"page\"; anchors.fill: parent } }\n",
                          QUrl(QStringLiteral("qrc:/save_test/PageWindow.qml")));
        // The window is created without a parent, so the unique_ptr owns it and destroys it when
        // the test ends.
        std::unique_ptr<QObject> pageWindowObject(component.create());
        QVERIFY2(pageWindowObject, qPrintable(component.errorString()));
        auto* pageWindow = qobject_cast<QQuickWindow*>(pageWindowObject.get());
        QVERIFY(QTest::qWaitForWindowExposed(pageWindow));
        QQuickItem* page = pageWindow->findChild<QQuickItem*>(QStringLiteral("page"));
        QVERIFY(page);
        QObject* reportDialog = page->findChild<QObject*>(QStringLiteral("pdfSaveDialog"));
        QVERIFY(reportDialog);
        clickItem(pageWindow, page->findChild<QQuickItem*>(QStringLiteral("generateReportButton")));
        QTRY_VERIFY(reportDialog->property("visible").toBool());
        QQuickItem* field = nullptr;
        // Several fields share this name, and the last visible one found is used.
        for (QQuickItem* i : pageWindow->findChildren<QQuickItem*>(QStringLiteral("fileNameTextField")))
            if (i->isVisible())
                field = i;
        QVERIFY(field);
        clickItem(pageWindow, field);
        // Ctrl+A selects the proposed name, so the typed "old" replaces it rather than being added
        // to it.
        QTest::keyClick(pageWindow, Qt::Key_A, Qt::ControlModifier);
        for (const char c : {'o', 'l', 'd'})
            QTest::keyClick(pageWindow, c);
        QQuickItem* save = nullptr;
        // The Save button has no object name, so it is found as a visible button with the text
        // Save; the last match wins.
        for (QQuickItem* i : pageWindow->findChildren<QQuickItem*>())
            if (i->isVisible() && i->property("text").toString() == QLatin1String("Save")
                && i->inherits("QQuickAbstractButton"))
                save = i;
        QVERIFY(save);
        clickItem(pageWindow, save);
        QTRY_VERIFY(!reportDialog->property("visible").toBool());
        QObject* reportConfirm = page->findChild<QObject*>(QStringLiteral("reportReplaceConfirm"));
        QVERIFY(reportConfirm);
        QTRY_VERIFY(reportConfirm->property("visible").toBool());
        // Replace then leads to the failed save; the checks after it expect old.pdf to be both the
        // name in question and the file left intact.
        clickItem(pageWindow, inPopup(reportConfirm, "replaceAccept"));
        checkSaveFailedMessage(pageWindow, page->findChild<QObject*>(QStringLiteral("reportSaveFailed")),
                               QStringLiteral("save-failed-report"));
        QCOMPARE(contentOf(documents + "/old.pdf"), old);
        QCOMPARE(entriesOf(documents), before);
    }

    void screenshotIdleEnglishAndChinese()
    {
        setEnglish(true);
        const MainWindow main = loadMain(std::nullopt);
        QVERIFY(main.window);
        main.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(main.window));
        // Once unfolded, the rings are held at their starting angle so that their pixels can be checked.
        QQuickItem* canvas = main.item("coilCanvas");
        QVERIFY(canvas);
        // Waits up to five seconds for the rings to fade in fully before their animations are
        // stopped.
        QTRY_COMPARE_WITH_TIMEOUT(canvas->opacity(), 1.0, 5000);
        int stopped = 0;
        for (QObject* animation : canvas->parent()->children())
            if (animation->objectName().endsWith(QLatin1String("Animation")))
                stopped += QMetaObject::invokeMethod(animation, "stop");
        QCOMPARE(stopped, 3);
        // The span angle and offset are reset to 0, which fixes the rings in place so the pixel
        // checks below hold between runs.
        canvas->setProperty("spanAngle", 0);
        canvas->setProperty("offset", 0);
        for (const bool english : {true, false}) {
            setEnglish(english);
            const QImage image = main.window->grabWindow();
            QVERIFY(image.save(
                screenshotDir().filePath(english ? QStringLiteral("idle-en.png") : QStringLiteral("idle-zh.png"))));
            QCOMPARE(image.size(), QSize(1440, 1080));
            // Two points away from the page content, near the top and the bottom-left corner, must
            // show the background colour 0x1E1E1E.
            QVERIFY(near(image.pixel(700, 20), qRgb(0x1E, 0x1E, 0x1E)));
            QVERIFY(near(image.pixel(20, 1060), qRgb(0x1E, 0x1E, 0x1E)));
            // Rings centred in the page area (top 120, 960 high), 20 up.
            QVERIFY(near(image.pixel(720, 580 + 89), qRgb(0x00, 0x96, 0x47), 40));
            QVERIFY(near(image.pixel(720, 580 - 89), qRgb(0x1E, 0x1E, 0x1E)));
            QVERIFY(near(image.pixel(720, 580 - 77), qRgb(0x00, 0xC8, 0x39), 40));
            QVERIFY(near(image.pixel(720, 580), qRgb(0x1E, 0x1E, 0x1E)));
            // Each area must contain enough bright pixels to show that its text or artwork was
            // drawn, in either language.
            QVERIFY2(litPixels(image, QRect(60, 52, 136, 38)) > 300, "no title wordmark");
            QVERIFY2(litPixels(image, QRect(1100, 60, 268, 40)) > 150, "no idle header");
            QVERIFY2(litPixels(image, QRect(300, 700, 840, 40)) > 300, "no prompt");

            QQuickItem* loader = main.item("pageLoader");
            QQuickItem* page = qvariant_cast<QQuickItem*>(loader->property("item"));
            QQuickItem* prompt = page->findChild<QQuickItem*>(QStringLiteral("prompt"));
            const QString text = prompt->property("text").toString();
            QCOMPARE(text,
                     english ? QStringLiteral("Please connect device via USB-C.")
                             : QStringLiteral("请将设备通过USB-C插入进行连接"));
            // Every character of the prompt, including the Chinese ones, must have a glyph in the
            // prompt's font.
            QVERIFY2(hasAllGlyphs(prompt->property("font").value<QFont>(), text), "a character has no glyph");
            // The idle header is not translated.
            QCOMPARE(main.item("headerText")->property("text").toString(), QStringLiteral("Be Ready for Today."));
        }
        // English is restored for any test that runs after this one.
        setEnglish(true);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
