// The one way a user's file is written: the target is replaced whole or not at all, and nothing
// else at its name is touched.
#include "common/logger_manager.h"
#include "common/safe_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using tessaravolt::common::FileWriteResult;
using tessaravolt::common::LoggerManager;
using tessaravolt::common::SafeFileWriter;
using tessaravolt::common::systemErrorText;
using tessaravolt::common::writeFileSafely;

namespace {

// While a SystemCalls lives, the fsync() and rename() calls of this process are written down in
// order ("fsync file", "fsync folder", "rename to NAME"), and so are the files it creates, with the
// mode it asks for ("unnamed 0600", "named 0666"). A folder's fsync or any fchmod() can be made to
// fail, and the folder can be made to refuse unnamed files, as FAT, FUSE mounts and many network
// shares do.
struct SystemCalls
{
    SystemCalls();
    ~SystemCalls();
    QStringList calls;
    QStringList created;
    int folderSyncError = 0;
    int chmodError = 0;
    bool refuseUnnamed = false;
};
SystemCalls* s_systemCalls = nullptr;

SystemCalls::SystemCalls()
{
    s_systemCalls = this;
}

SystemCalls::~SystemCalls()
{
    s_systemCalls = nullptr;
}

template <typename Function> Function* nextDefinition(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    static const auto real = nextDefinition<int(int)>("fsync");
    if (s_systemCalls) {
        struct stat st
        {
        };
        const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        s_systemCalls->calls << (folder ? QStringLiteral("fsync folder") : QStringLiteral("fsync file"));
        if (folder && s_systemCalls->folderSyncError != 0) {
            errno = s_systemCalls->folderSyncError;
            return -1;
        }
    }
    return real(fd);
}

extern "C" int open(const char* path, int flags, ...)
{
    static const auto real = nextDefinition<int(const char*, int, ...)>("open");
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || unnamed) {
        va_list arguments;
        va_start(arguments, flags);
        mode = mode_t(va_arg(arguments, int));
        va_end(arguments);
    }
    if (s_systemCalls && unnamed && s_systemCalls->refuseUnnamed) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = real(path, flags, mode);
    if (s_systemCalls && fd >= 0 && ((flags & O_CREAT) != 0 || unnamed))
        s_systemCalls->created << QStringLiteral("%1 %2")
                                      .arg(unnamed ? QStringLiteral("unnamed") : QStringLiteral("named"))
                                      .arg(QString::number(mode, 8).rightJustified(4, QLatin1Char('0')));
    return fd;
}

extern "C" int fchmod(int fd, mode_t mode) noexcept
{
    static const auto real = nextDefinition<int(int, mode_t)>("fchmod");
    if (s_systemCalls && s_systemCalls->chmodError != 0) {
        errno = s_systemCalls->chmodError;
        return -1;
    }
    return real(fd, mode);
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto real = nextDefinition<int(const char*, const char*)>("rename");
    if (s_systemCalls)
        s_systemCalls->calls << QStringLiteral("rename to ") + QFileInfo(QFile::decodeName(to)).fileName();
    return real(from, to);
}

namespace {

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writePlain(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

mode_t modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
}

// Whether the file system under `folder` makes unnamed files at all (tmpfs and ext4 do).
bool unnamedFilesIn(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

QString modeText(mode_t mode)
{
    return QString::number(mode, 8).rightJustified(4, QLatin1Char('0'));
}

constexpr int kNoNamespace = 77;

bool writeSmallFile(const char* path, const QByteArray& text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    const bool written = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == text.size();
    if (fd >= 0)
        ::close(fd);
    return written;
}

// In a child of its own, single-threaded as a new user namespace needs: hides /proc under an empty
// tmpfs in a private mount namespace, then saves a new file and replaces an old one. The status
// says how far it got.
int saveWithoutProc(const QString& fresh, const QString& replaced)
{
    const QByteArray uid = QByteArray::number(::geteuid());
    const QByteArray gid = QByteArray::number(::getegid());
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !writeSmallFile("/proc/self/uid_map", "0 " + uid + " 1")
        || !writeSmallFile("/proc/self/setgroups", "deny") || !writeSmallFile("/proc/self/gid_map", "0 " + gid + " 1")
        || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || ::mount("tmpfs", "/proc", "tmpfs", 0, "size=16k") != 0) {
        std::perror("a mount namespace without /proc");
        return kNoNamespace;
    }
    if (::access("/proc/self/fd", F_OK) == 0)
        return 2;
    const FileWriteResult made = writeFileSafely(fresh, "new");
    if (!made.written) {
        std::fprintf(stderr, "new file: %s\n", qPrintable(made.failure));
        return 3;
    }
    const FileWriteResult replacement = writeFileSafely(replaced, "replacement");
    if (!replacement.written) {
        std::fprintf(stderr, "replaced file: %s\n", qPrintable(replacement.failure));
        return 4;
    }
    return 0;
}

} // namespace

class TestSafeFileWriter : public QObject
{
    Q_OBJECT

private slots:
    void writesAndReplacesWhole()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        const QByteArray first(20000, 'a');
        QVERIFY(writeFileSafely(path, first).written);
        QCOMPARE(contentOf(path), first);

        // A shorter file replaces a longer one whole, and keeps its permissions.
        QCOMPARE(chmod(QFile::encodeName(path).constData(), 0640), 0);
        QVERIFY(writeFileSafely(path, "short").written);
        QCOMPARE(contentOf(path), QByteArray("short"));
        struct stat replaced
        {
        };
        QCOMPARE(stat(QFile::encodeName(path).constData(), &replaced), 0);
        QCOMPARE(replaced.st_mode & 07777, mode_t(0640));
        // An empty content is a file too.
        QVERIFY(writeFileSafely(path, QByteArray()).written);
        QCOMPARE(QFileInfo(path).size(), 0);
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("report.pdf")});
    }

    // A link is followed: the file it names gets the content, the link stays a link.
    void followsALink()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("real.log"));
        const QString link = dir.filePath(QStringLiteral("link.log"));
        QVERIFY(writePlain(target, "old"));
        QVERIFY(QFile::link(target, link));
        QVERIFY(writeFileSafely(link, "new").written);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(contentOf(target), QByteArray("new"));
        QCOMPARE(entriesOf(dir.path()), QStringList({QStringLiteral("link.log"), QStringLiteral("real.log")}));
    }

    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QString() << tessaravolt::common::systemErrorText(ENOENT);
        QTest::newRow("missing folder") << QStringLiteral("missing/deeper/app.log")
                                        << tessaravolt::common::systemErrorText(ENOENT);
        QTest::newRow("under a file") << QStringLiteral("plain/app.log")
                                      << tessaravolt::common::systemErrorText(ENOTDIR);
        QTest::newRow("a folder") << QStringLiteral("folder") << tessaravolt::common::systemErrorText(EISDIR);
        QTest::newRow("a pipe") << QStringLiteral("pipe") << QStringLiteral("Not a regular file");
    }

    // Nothing is created, and what stands at the name is left as it was.
    void refusedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(writePlain(dir.filePath(QStringLiteral("plain")), "plain"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), 0644), 0);
        const QStringList before = entriesOf(dir.path());

        const FileWriteResult result = writeFileSafely(name.isEmpty() ? QString() : dir.filePath(name), "text");
        QVERIFY(!result.written);
        QCOMPARE(result.reason, reason);
        QVERIFY(!result.step.isEmpty());
        // Nothing was written, and the log line says so.
        QCOMPARE(result.failure, QStringLiteral("the file could not be created: %1 (%2)").arg(reason, result.step));
        QCOMPARE(entriesOf(dir.path()), before);
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("folder"))).isDir());
        QCOMPARE(contentOf(dir.filePath(QStringLiteral("plain"))), QByteArray("plain"));
        struct stat pipe
        {
        };
        QCOMPARE(stat(QFile::encodeName(dir.filePath(QStringLiteral("pipe"))).constData(), &pipe), 0);
        QVERIFY(S_ISFIFO(pipe.st_mode));
    }

    // A writer opened and never committed leaves nothing behind, also where its file had a name
    // from the start.
    void uncommittedLeavesNothing_data()
    {
        QTest::addColumn<bool>("named");
        QTest::newRow("unnamed") << false;
        QTest::newRow("named") << true;
    }

    void uncommittedLeavesNothing()
    {
        QFETCH(bool, named);
        QTemporaryDir dir;
        if (!named && !unnamedFilesIn(dir.path()))
            QSKIP("the test's folder makes no unnamed files");
        const QString path = dir.filePath(QStringLiteral("kept.pdf"));
        QVERIFY(writePlain(path, "kept"));
        {
            SystemCalls recorded;
            recorded.refuseUnnamed = named;
            SafeFileWriter writer(path);
            QVERIFY(writer.open());
            QCOMPARE(recorded.created.size(), 1);
            QCOMPARE(recorded.created.first().startsWith(QStringLiteral("named")), named);
        }
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("kept.pdf")});
        QCOMPARE(contentOf(path), QByteArray("kept"));
    }

    // A replacement starts no wider than the file it replaces, made either way: another user must
    // not get a handle on it before it is narrowed. A new file is made as any new file is.
    void createdNoWiderThanTheReplacedFile_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<int>("oldMode"); // -1: no old file
        QTest::addColumn<QString>("created");
        for (const bool named : {false, true}) {
            const QString way = named ? QStringLiteral("named") : QStringLiteral("unnamed");
            QTest::addRow("%s, new file", qPrintable(way)) << named << -1 << way + QStringLiteral(" 0666");
            QTest::addRow("%s, replacing 0600", qPrintable(way)) << named << 0600 << way + QStringLiteral(" 0600");
            QTest::addRow("%s, replacing 0644", qPrintable(way)) << named << 0644 << way + QStringLiteral(" 0600");
            QTest::addRow("%s, replacing 0440", qPrintable(way)) << named << 0440 << way + QStringLiteral(" 0400");
        }
    }

    void createdNoWiderThanTheReplacedFile()
    {
        QFETCH(bool, named);
        QFETCH(int, oldMode);
        QFETCH(QString, created);
        QTemporaryDir dir;
        if (!named && !unnamedFilesIn(dir.path()))
            QSKIP("the test's folder makes no unnamed files");
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        if (oldMode >= 0) {
            QVERIFY(writePlain(path, "old"));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)), 0);
        }
        const mode_t mask = ::umask(0);
        ::umask(mask);

        QStringList calls;
        {
            SystemCalls recorded;
            recorded.refuseUnnamed = named;
            QVERIFY(writeFileSafely(path, "new").written);
            calls = recorded.created;
        }
        QCOMPARE(calls, QStringList{created});
        QCOMPARE(contentOf(path), QByteArray("new"));
        QCOMPARE(modeText(modeOf(path)), modeText(oldMode >= 0 ? mode_t(oldMode) : mode_t(0666 & ~mask)));
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("report.pdf")});
    }

    // Where the file system cannot set permissions at all (FAT, FUSE, many network shares), a
    // replacement goes on with what it gives and the log is told; any other failure to set them
    // stops the save, and the old file stays as it was, alone in its folder.
    void permissionsThatCannotBeKept_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("written");
        for (const bool named : {false, true}) {
            const char* way = named ? "named" : "unnamed";
            QTest::addRow("%s, ENOSYS", way) << named << ENOSYS << true;
            QTest::addRow("%s, EPERM", way) << named << EPERM << true;
            QTest::addRow("%s, EOPNOTSUPP", way) << named << EOPNOTSUPP << true;
            QTest::addRow("%s, EIO", way) << named << EIO << false;
        }
    }

    void permissionsThatCannotBeKept()
    {
        QFETCH(bool, named);
        QFETCH(int, error);
        QFETCH(bool, written);
        QTemporaryDir dir;
        if (!named && !unnamedFilesIn(dir.path()))
            QSKIP("the test's folder makes no unnamed files");
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        QVERIFY(writePlain(path, "old"));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0640), 0);

        FileWriteResult result;
        {
            SystemCalls failing;
            failing.refuseUnnamed = named;
            failing.chmodError = error;
            result = writeFileSafely(path, "replacement");
        }
        QCOMPARE(result.written, written);
        if (written) {
            QCOMPARE(result.warning,
                     QStringLiteral("the file's permissions (0640) could not be kept: %1 (setting the permissions)")
                         .arg(systemErrorText(error)));
            QVERIFY(result.failure.isEmpty());
            QCOMPARE(contentOf(path), QByteArray("replacement"));
            QCOMPARE(modeText(modeOf(path)), QStringLiteral("0600"));
        } else {
            QCOMPARE(result.failure,
                     QStringLiteral("the file could not be created: %1 (setting the permissions)")
                         .arg(systemErrorText(error)));
            QCOMPARE(contentOf(path), QByteArray("old"));
            QCOMPARE(modeText(modeOf(path)), QStringLiteral("0640"));
        }
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("report.pdf")});
    }

    // The file-size limit refuses writes past it part-way, as a full disk does; on both sides of the
    // 16 KiB a buffered file device would have kept back until its flush.
    // Both with the unnamed file and with one named from the start, which must be removed.
    void sizeLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<bool>("named");
        for (const bool named : {false, true}) {
            const char* way = named ? "named" : "unnamed";
            QTest::addRow("12 KiB, new, %s", way) << 12 * 1024 << false << named;
            QTest::addRow("12 KiB, replacing, %s", way) << 12 * 1024 << true << named;
            QTest::addRow("40 KiB, new, %s", way) << 40 * 1024 << false << named;
            QTest::addRow("40 KiB, replacing, %s", way) << 40 * 1024 << true << named;
        }
    }

    void sizeLimit()
    {
        QFETCH(int, size);
        QFETCH(bool, replacing);
        QFETCH(bool, named);
        QTemporaryDir dir;
        if (!named && !unnamedFilesIn(dir.path()))
            QSKIP("the test's folder makes no unnamed files");
        const QString path = dir.filePath(QStringLiteral("limited.log"));
        const QByteArray old(3000, 'o');
        if (replacing)
            QVERIFY(writePlain(path, old));
        rlimit before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
        rlimit limited = before;
        limited.rlim_cur = 8192;
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        QStringList created;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        FileWriteResult result;
        {
            SystemCalls recorded;
            recorded.refuseUnnamed = named;
            result = writeFileSafely(path, QByteArray(size, 'n'));
            created = recorded.created;
        }
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(created.size(), 1);
        QCOMPARE(created.first().startsWith(QStringLiteral("named")), named);

        QVERIFY(!result.written);
        QCOMPARE(result.reason, tessaravolt::common::systemErrorText(EFBIG));
        QCOMPARE(result.step, QStringLiteral("writing"));
        QCOMPARE(result.failure, QStringLiteral("the file could not be written whole: File too large (writing)"));
        QCOMPARE(entriesOf(dir.path()), replacing ? QStringList{QStringLiteral("limited.log")} : QStringList());
        if (replacing)
            QCOMPARE(contentOf(path), old);
    }

    // Something put at the name after the writer was opened refuses the rename: the whole new file
    // is dropped, and what stands at the name is left.
    void nameTakenMeanwhile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        SafeFileWriter writer(path);
        QVERIFY(writer.open());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("report.pdf")));
        QVERIFY(!writer.commit("whole"));
        QCOMPARE(writer.failedStep(), QStringLiteral("renaming"));
        QCOMPARE(writer.failure(),
                 QStringLiteral("the file was written but could not take its name: %1 (renaming)")
                     .arg(systemErrorText(EISDIR)));
        QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("report.pdf")});
        QVERIFY(QFileInfo(path).isDir());
    }

    // A writer opened again does not keep what it found the first time: the file it was to replace
    // is gone, so the new one is made as a new file and does not take the old one's permissions.
    // The old mode has execute bits, which no umask leaves of 0666.
    void reopenedWriterStartsAfresh()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app.log"));
        QVERIFY(writePlain(path, "old"));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0700), 0);
        const mode_t mask = ::umask(0);
        ::umask(mask);

        SafeFileWriter writer(path);
        QVERIFY(writer.open());
        QVERIFY(QFile::remove(path));
        QVERIFY(writer.open());
        QVERIFY(writer.commit("new"));
        QCOMPARE(contentOf(path), QByteArray("new"));
        QCOMPARE(modeOf(path), mode_t(0666 & ~mask));
    }

    // The new file reaches the disk before it takes the name, and the name after: a power cut just
    // after a save finds the old file or the whole new one under the name, never an empty one.
    void syncsBeforeTheRename_data()
    {
        QTest::addColumn<bool>("replacing");
        QTest::newRow("new file") << false;
        QTest::newRow("replacing") << true;
    }

    void syncsBeforeTheRename()
    {
        QFETCH(bool, replacing);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        if (replacing)
            QVERIFY(writePlain(path, "old"));
        QStringList calls;
        {
            SystemCalls recorded;
            QVERIFY(writeFileSafely(path, QByteArray(20000, 'n')).written);
            calls = recorded.calls;
        }
        QCOMPARE(calls,
                 QStringList({QStringLiteral("fsync file"), QStringLiteral("rename to report.pdf"),
                              QStringLiteral("fsync folder")}));
        QCOMPARE(contentOf(path), QByteArray(20000, 'n'));
    }

    // A folder that cannot be synced after the rename: the file is whole under its name and the save
    // counts, but the log is told that the name may not be on disk yet.
    void folderSyncFailureIsLogged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("app.log"));
        const QString warning = QStringLiteral("the file is in place, but its name may not be on disk yet: %1 "
                                               "(syncing the folder)")
                                    .arg(systemErrorText(EIO));
        {
            SystemCalls failing;
            failing.folderSyncError = EIO;
            const FileWriteResult result = writeFileSafely(path, "saved");
            QVERIFY(result.written);
            QCOMPARE(result.warning, warning);
            QVERIFY(result.failure.isEmpty());
            LoggerManager::instance().addLog(QStringLiteral("exported"));
            QVERIFY(LoggerManager::instance().exportLog(path));
        }
        QVERIFY(contentOf(path).endsWith("  exported\n"));
        // What was exported has left the log; the warning of that export stays in it.
        QStringList logged;
        for (const LoggerManager::LogEntry& entry : LoggerManager::instance().entries())
            logged << entry.message;
        QCOMPARE(logged, QStringList{QStringLiteral("exportLog: ") + warning});

        // A folder that syncs warns of nothing.
        SafeFileWriter writer(path);
        QVERIFY(writer.commit("again"));
        QVERIFY(writer.warning().isEmpty());
    }

    // Where /proc is missing, the unnamed file could never be linked in: the save names its file
    // from the start instead, and works.
    void savesWithoutProc()
    {
        QTemporaryDir dir;
        const QString fresh = dir.filePath(QStringLiteral("new.log"));
        const QString replaced = dir.filePath(QStringLiteral("old.log"));
        QVERIFY(writePlain(replaced, "old"));
        QCOMPARE(::chmod(QFile::encodeName(replaced).constData(), 0640), 0);

        std::fflush(nullptr);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0)
            ::_exit(saveWithoutProc(fresh, replaced));
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        if (WEXITSTATUS(status) == kNoNamespace)
            QSKIP("no mount namespace of this test's own can be made here to hide /proc");
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(contentOf(fresh), QByteArray("new"));
        QCOMPARE(contentOf(replaced), QByteArray("replacement"));
        QCOMPARE(modeOf(replaced), mode_t(0640));
        QCOMPARE(entriesOf(dir.path()), QStringList({QStringLiteral("new.log"), QStringLiteral("old.log")}));
    }
};

QTEST_GUILESS_MAIN(TestSafeFileWriter)
#include "tst_safe_file_writer.moc"
