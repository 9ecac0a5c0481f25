#pragma once
// Drive roots of their own for a test: a temporary directory holds the
// configuration (BONZETTE_CONFIG_DIR) and one host directory per drive.
#include "platform/fs/drives.h"
#include "platform/fs/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <utility>

namespace testing_support {

// A file system of its own on a host directory, where root may mount one:
// a small tmpfs (a disk that fills up), or an ext4 image on a loop device (a
// disk that holds what was written only once it has been written back; the
// image file shows what reached it). Unmounted when it goes.
struct OwnFileSystem {
    QByteArray at;
    QString image;

    bool tmpfs(const QString& hostDir, const QByteArray& size)
    {
        QDir().mkpath(hostDir);
        if (::mount("tmpfs", QFile::encodeName(hostDir).constData(), "tmpfs", 0, ("size=" + size).constData()) != 0)
            return false;
        at = QFile::encodeName(hostDir);
        return true;
    }
    bool ext4(const QString& hostDir, const QString& imageFile, int megabytes)
    {
        QDir().mkpath(hostDir);
        QFile f(imageFile);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(megabytes) << 20)) return false;
        f.close();
        if (QProcess::execute(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), imageFile}) != 0 ||
            QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), imageFile, hostDir}) != 0)
            return false;
        at = QFile::encodeName(hostDir);
        image = imageFile;
        return true;
    }
    // Whether the image file holds the bytes.
    bool imageHolds(const QByteArray& bytes) const
    {
        QFile f(image);
        return f.open(QIODevice::ReadOnly) && f.readAll().contains(bytes);
    }
    ~OwnFileSystem()
    {
        if (!at.isEmpty()) ::umount2(at.constData(), MNT_DETACH);
    }
};

class DriveFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        QDir(tmp_.path()).mkpath(QStringLiteral("config"));
        qputenv("BONZETTE_CONFIG_DIR", QFile::encodeName(tmp_.filePath(QStringLiteral("config"))));
        mapDrives({{'C', QStringLiteral("c")}, {'D', QStringLiteral("d")}});
    }
    void TearDown() override
    {
        platform::fs::setDiskFreeHook({});
        QDir::setCurrent(QDir::tempPath());
    }

    // Writes engine.ini's [Drives] with roots below the temporary directory
    // (created) and reads the map again.
    void mapDrives(std::initializer_list<std::pair<char, QString>> drives)
    {
        QFile ini(tmp_.filePath(QStringLiteral("config/engine.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[Drives]\n");
        for (const auto& [letter, dir] : drives) {
            const QString root = dir.startsWith(QLatin1Char('/')) ? dir : tmp_.filePath(dir);
            QDir().mkpath(root);
            ini.write(QByteArray(1, letter) + "=" + QFile::encodeName(root) + "\n");
        }
        ini.close();
        platform::fs::DriveMap::instance().reload();
    }

    // An ext4 image of 8 MB mounted as drive P: beside C:.
    bool imageDrive(OwnFileSystem& disk);

    // Host path below the temporary directory.
    QString host(const QString& relative) const { return tmp_.filePath(relative); }
    // Writes a host file (creating its directory) with the given bytes.
    void writeHost(const QString& relative, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(host(relative)).path());
        QFile f(host(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readHost(const QString& relative) const
    {
        QFile f(host(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir tmp_;
};

// A child process that holds a classic write lock on a file, as SQLite does
// while it writes, until the returned pipe is closed.
struct LockHolder {
    pid_t pid = -1;
    int release = -1;
    explicit LockHolder(const QString& hostFile)
    {
        int ready[2], done[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(done), 0);
        const QByteArray file = QFile::encodeName(hostFile);
        pid = ::fork();
        if (pid == 0) {
            ::close(done[1]);
            const int fd = ::open(file.constData(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            char ok = (fd >= 0 && ::fcntl(fd, F_SETLK, &fl) == 0) ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(done[0], &c, 1);
            ::_exit(0);
        }
        char ok = 0;
        EXPECT_EQ(::read(ready[0], &ok, 1), 1);
        EXPECT_EQ(ok, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        ::close(done[0]);
        release = done[1];
    }
    ~LockHolder()
    {
        ::close(release);
        ::waitpid(pid, nullptr, 0);
    }
};

// An open file description of its own that holds an open-file-description
// lock on bytes of a file, as a program holds an open table or a writer its
// temporary file.
struct OfdLock {
    int fd = -1;
    OfdLock(const QString& hostFile, short type, off_t start = 0, off_t length = 0)
    {
        fd = ::open(QFile::encodeName(hostFile).constData(), type == F_WRLCK ? O_RDWR : O_RDONLY);
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = start;
        fl.l_len = length;
        EXPECT_TRUE(fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &fl) == 0) << hostFile.toStdString();
    }
    ~OfdLock() { ::close(fd); }
    OfdLock(const OfdLock&) = delete;
    OfdLock& operator=(const OfdLock&) = delete;
};

inline bool DriveFixture::imageDrive(OwnFileSystem& disk)
{
    if (!disk.ext4(host(QStringLiteral("platte")), host(QStringLiteral("platte.img")), 8)) return false;
    mapDrives({{'C', QStringLiteral("c")}, {'P', QStringLiteral("platte")}});
    return true;
}

// 64 KB that no other file of a test holds, to be found in a disk's image.
inline QByteArray recognisable(char seed)
{
    QByteArray b(64 * 1024, Qt::Uninitialized);
    for (int i = 0; i < b.size(); ++i) b[i] = char(seed * 31 + i * 7 + i / 251);
    return b;
}

// Fills a file system to its last byte with a file of the given host path.
inline void fillUp(const QString& hostFile)
{
    QFile f(hostFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
    const QByteArray block(4096, 'f');
    while (f.write(block) == block.size() && f.flush()) {}
    f.close();
    // The last partial block, byte by byte.
    const int fd = ::open(QFile::encodeName(hostFile).constData(), O_WRONLY | O_APPEND);
    while (::write(fd, "f", 1) == 1) {}
    ::close(fd);
}

// What a writer leaves that is killed while it replaces a target through a
// file with a name: a child process opens the replacement, writes the bytes
// and is killed. The host path of its temporary file.
inline QString leftoverOfKilledWriter(const QString& windowsTarget, const QByteArray& bytes)
{
    int pipeFd[2];
    EXPECT_EQ(::pipe(pipeFd), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFd[0]);
        platform::fs::FileReplacement out;
        QByteArray path;
        if (out.Open(windowsTarget, platform::fs::FileReplacement::Form::Named) &&
            ::write(out.Handle(), bytes.constData(), std::size_t(bytes.size())) == bytes.size())
            path = QFile::encodeName(out.TemporaryHostPath());
        (void)!::write(pipeFd[1], path.constData(), std::size_t(path.size()) + 1);
        ::pause();
        ::_exit(0);
    }
    ::close(pipeFd[1]);
    QByteArray path;
    char c;
    while (::read(pipeFd[0], &c, 1) == 1 && c != 0) path += c;
    ::close(pipeFd[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(path.isEmpty());
    return QFile::decodeName(path);
}

}  // namespace testing_support
