#pragma once

// HOME pointed at a folder of the test's own while the object lives: the program proposes its saves
// there (Documents, else the home folder itself). The earlier value comes back when it goes.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace tessaravolt::test {

class HomeFolder
{
public:
    explicit HomeFolder(const QString& path)
        : m_wasSet(qEnvironmentVariableIsSet("HOME"))
        , m_saved(qgetenv("HOME"))
    {
        qputenv("HOME", QFile::encodeName(path));
    }

    ~HomeFolder()
    {
        if (m_wasSet)
            qputenv("HOME", m_saved);
        else
            qunsetenv("HOME");
    }

    Q_DISABLE_COPY_MOVE(HomeFolder)

private:
    bool m_wasSet;
    QByteArray m_saved;
};

} // namespace tessaravolt::test
