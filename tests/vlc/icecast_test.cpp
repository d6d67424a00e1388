// Playing a live mount of a real Icecast 2 server on 127.0.0.1, fed by ffmpeg.
#include "enginetest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "../support/icecaststatus.h"
#include "../support/servers.h"

using namespace Qt::Literals::StringLiterals;

namespace lyrevane::testing {
namespace {

QByteArray httpGet(int port, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, static_cast<quint16>(port));
    if (!socket.waitForConnected(2000)) {
        return {};
    }
    socket.write("GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(2000)) {
    }
    const QByteArray reply = socket.readAll();
    const qsizetype body = reply.indexOf("\r\n\r\n");
    return body < 0 ? QByteArray() : reply.mid(body + 4);
}

// Listeners of `mount` from the server's status, or -1 while the mount does not exist.
int listeners(int port, const QString& mount) {
    const std::optional<IcecastStatus> status = IcecastStatus::read(port);
    return status ? status->listeners(mount) : -1;
}

class Icecast {
public:
    bool start(QString* why) {
        dir_.setAutoRemove(true);
        const QDir dir(dir_.path());
        dir.mkpath(u"log"_s);
        port_ = freePort();
        const QString config = dir.filePath(u"icecast.xml"_s);
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            *why = u"cannot write the server configuration"_s;
            return false;
        }
        file.write(QStringLiteral(
                       "<icecast><limits><clients>20</clients><sources>2</sources></limits>"
                       "<authentication><source-password>hackme-src</source-password>"
                       "<admin-user>admin</admin-user><admin-password>hackme-adm</admin-password>"
                       "</authentication><hostname>127.0.0.1</hostname>"
                       "<listen-socket><port>%1</port><bind-address>127.0.0.1</bind-address>"
                       "</listen-socket><fileserve>1</fileserve><paths>"
                       "<basedir>/usr/share/icecast2</basedir><logdir>%2/log</logdir>"
                       "<webroot>/usr/share/icecast2/web</webroot>"
                       "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
                       "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>"
                       "<loglevel>2</loglevel></logging><security><chroot>0</chroot></security>"
                       "</icecast>\n")
                       .arg(port_)
                       .arg(dir_.path())
                       .toUtf8());
        file.close();

        // icecast2 refuses to run as root: hand it a folder that nobody can use.
        QString program = u"icecast2"_s;
        QStringList arguments{u"-c"_s, config};
        if (::geteuid() == 0) {
            const passwd* nobody = ::getpwnam("nobody");
            if (nobody == nullptr) {
                *why = u"no user nobody to run icecast2 as"_s;
                return false;
            }
            for (const QString& path : {dir_.path(), dir.filePath(u"log"_s), config}) {
                const QByteArray native = QFile::encodeName(path);
                if (::chown(native.constData(), nobody->pw_uid, nobody->pw_gid) != 0) {
                    *why = u"cannot hand the server folder to nobody"_s;
                    return false;
                }
            }
            ::chmod(QFile::encodeName(dir_.path()).constData(), 0755);
            arguments = QStringList{u"-u"_s, u"nobody"_s, u"--"_s, program} + arguments;
            program = u"runuser"_s;
        }
        // Icecast 2.4 now and then dies while it starts: it gets three chances to answer.
        server_.setProcessChannelMode(QProcess::MergedChannels);
        bool answers = false;
        for (int attempt = 0; attempt < 3 && !answers; ++attempt) {
            server_.start(program, arguments);
            const auto answering = [&] { return !httpGet(port_, "/status-json.xsl").isEmpty(); };
            waitUntil([&] { return server_.state() == QProcess::NotRunning || answering(); }, 10s);
            answers = server_.state() != QProcess::NotRunning && answering();
            if (!answers) {
                *why = u"icecast2 did not start: "_s + QString::fromLocal8Bit(server_.readAll());
                server_.kill();
                server_.waitForFinished();
            }
        }
        if (!answers) {
            return false;
        }

        if (!startSource()) {
            *why = u"the ffmpeg source did not reach the server"_s;
            return false;
        }
        return true;
    }

    // Starts feeding the mount and waits until it exists.
    bool startSource() {
        source_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        source_.setStandardOutputFile(QProcess::nullDevice());
        source_.start(u"ffmpeg"_s,
                      {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-re"_s, u"-f"_s, u"lavfi"_s,
                       u"-i"_s, u"sine=frequency=440:sample_rate=44100"_s, u"-c:a"_s,
                       u"libmp3lame"_s, u"-b:a"_s, u"64k"_s, u"-content_type"_s, u"audio/mpeg"_s,
                       u"-ice_name"_s, u"Lyrevane Test FM"_s, u"-f"_s, u"mp3"_s, sourceUrl()});
        return waitUntil([&] { return listeners(port_, u"/test.mp3"_s) >= 0; }, 10s);
    }

    // Ends the feeding ffmpeg, as when a broadcaster's encoder goes away, and waits until
    // the mount is gone.
    bool stopSource() {
        source_.kill();
        source_.waitForFinished(5000);
        return waitUntil([&] { return listeners(port_, u"/test.mp3"_s) < 0; }, 10s);
    }

    ~Icecast() {
        for (QProcess* process : {&source_, &server_}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished(3000);
                }
            }
        }
    }

    // Sets the mount's now-playing title through the admin interface; Icecast sends it to
    // MP3 listeners in Latin-1.
    bool setTitle(const QString& title) {
        QTcpSocket socket;
        socket.connectToHost(u"127.0.0.1"_s, static_cast<quint16>(port_));
        if (!socket.waitForConnected(2000)) {
            return false;
        }
        socket.write("GET /admin/metadata?mount=/test.mp3&mode=updinfo&charset=UTF-8&song=" +
                     QUrl::toPercentEncoding(title) + " HTTP/1.0\r\nAuthorization: Basic " +
                     QByteArray("admin:hackme-adm").toBase64() + "\r\n\r\n");
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(2000)) {
        }
        return socket.readAll().startsWith("HTTP/1.0 200");
    }

    int port() const { return port_; }
    QString mountUrl() const {
        return u"http://127.0.0.1:"_s + QString::number(port_) + u"/test.mp3"_s;
    }

private:
    QString sourceUrl() const {
        return u"icecast://source:hackme-src@127.0.0.1:"_s + QString::number(port_) +
               u"/test.mp3"_s;
    }

    QTemporaryDir dir_{QDir::tempPath() + u"/lyrevane-icecast-XXXXXX"_s};
    QProcess server_;
    QProcess source_;
    int port_ = 0;
};

bool icecastInstalled() {
    return !QStandardPaths::findExecutable(u"icecast2"_s).isEmpty();
}

// A test with an Icecast server of its own, skipped where icecast2 is not installed.
class IcecastTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!icecastInstalled()) {
            GTEST_SKIP() << "icecast2 is not installed";
        }
        QString why;
        ASSERT_TRUE(icecast_.start(&why)) << why.toStdString();
    }

    Icecast icecast_;
};

TEST_F(IcecastTest, PlaysLiveMountAndLeavesOnStop) {
    ASSERT_EQ(listeners(icecast_.port(), u"/test.mp3"_s), 0);

    auto engine = makeEngine();
    SignalLog log(*engine);
    QElapsedTimer timer;
    timer.start();
    engine->setUrl(icecast_.mountUrl());
    ASSERT_TRUE(reaches(*engine, MediaEngine::Playing))
        << "errors: " << engine->errorCount() << " " << engine->errorDescription(0).toStdString();
    std::cout << "[ INFO     ] playing " << timer.elapsed() << " ms after the URL was set\n";
    EXPECT_EQ(log.events.front(), "open:10");
    EXPECT_TRUE(waitUntil([&] { return listeners(icecast_.port(), u"/test.mp3"_s) == 1; }, 5s));

    settle(1500ms);
    EXPECT_EQ(engine->playState(), MediaEngine::Playing) << "the live stream keeps playing";
    EXPECT_EQ(engine->errorCount(), 0);

    // Paused, the player stays a listener and keeps what comes; playing goes on from there.
    engine->pause();
    ASSERT_TRUE(reaches(*engine, MediaEngine::Paused, 5s));
    EXPECT_TRUE(waitUntil([&] { return engine->behindLive() >= 1s; }, 5s));
    EXPECT_EQ(listeners(icecast_.port(), u"/test.mp3"_s), 1);
    engine->play();
    ASSERT_TRUE(reaches(*engine, MediaEngine::Playing));
    EXPECT_EQ(listeners(icecast_.port(), u"/test.mp3"_s), 1);

    engine->stop();
    EXPECT_TRUE(waitUntil([&] { return listeners(icecast_.port(), u"/test.mp3"_s) == 0; }, 5s));
}

// A source that stops and comes back within the reconnection window: the audio resumes
// and the listener is told nothing.
TEST_F(IcecastTest, SourceThatComesBackResumesWithoutAMessage) {
    auto engine = makeEngine();
    SignalLog log(*engine);
    engine->setUrl(icecast_.mountUrl());
    ASSERT_TRUE(reaches(*engine, MediaEngine::Playing));
    const std::size_t before = log.events.size();

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(icecast_.stopSource());
    // Restart once the player has found the mount gone three times (about 3 s later).
    ASSERT_TRUE(waitUntil([&] { return log.count("play:7") >= 3; }, 15s));
    ASSERT_TRUE(icecast_.startSource());
    std::cout << "[ INFO     ] source back " << timer.elapsed() << " ms after it stopped\n";
    ASSERT_TRUE(reaches(*engine, MediaEngine::Playing, 20s));
    std::cout << "[ INFO     ] playing again " << timer.elapsed() << " ms after it stopped\n";
    EXPECT_TRUE(waitUntil([&] { return listeners(icecast_.port(), u"/test.mp3"_s) == 1; }, 5s));
    EXPECT_GT(log.events.size(), before);
    EXPECT_EQ(engine->errorCount(), 0);
    EXPECT_EQ(log.count("error"), 0);
    EXPECT_EQ(log.count("play:8"), 0) << "never reported as done";
}

// A source that does not come back: one message with the reason once the reconnection
// window closes (20 s here rather than the programme's hour).
TEST_F(IcecastTest, SourceGoneForGoodIsReportedOnceWithItsReason) {
    PlayTimings timings;
    timings.reconnectWindow = 20s;
    auto engine = makeEngine(timings);
    SignalLog log(*engine);
    engine->setUrl(icecast_.mountUrl());
    ASSERT_TRUE(reaches(*engine, MediaEngine::Playing));

    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(icecast_.stopSource());
    ASSERT_TRUE(waitUntil([&] { return engine->errorCount() > 0; }, 25s));
    std::cout << "[ INFO     ] reported " << timer.elapsed()
              << " ms after the source stopped: " << engine->errorDescription(0).toStdString()
              << "\n";
    const QString prefix = u"Lost the connection to "_s + icecast_.mountUrl() + u": "_s;
    const QString description = engine->errorDescription(0);
    EXPECT_TRUE(description.startsWith(prefix)) << description.toStdString();
    EXPECT_GT(description.size(), prefix.size() + 1) << "a reason follows";
    EXPECT_EQ(engine->playState(), MediaEngine::Ready);
    EXPECT_EQ(log.count("play:8"), 0);
    settle(1s);
    EXPECT_EQ(log.count("error"), 1);
}

// The station's name and the titles it sends show while it plays, and a new title
// replaces the old one.
TEST_F(IcecastTest, StationNameAndTitlesFollowTheStream) {
    QTemporaryDir music;
    VlcEngineOptions options;
    options.vlcArguments = {u"--aout=dummy"_s};
    options.recordingFolder = music.path();
    auto engine = std::make_unique<VlcMediaEngine>(options);
    int changes = 0;
    QObject::connect(engine.get(), &MediaEngine::metadataChanged, [&] { ++changes; });
    engine->setUrl(icecast_.mountUrl());
    ASSERT_TRUE(reaches(*engine, MediaEngine::Playing));
    EXPECT_TRUE(waitUntil([&] { return engine->stationName() == u"Lyrevane Test FM"_s; }, 10s))
        << engine->stationName().toStdString();

    ASSERT_TRUE(icecast_.setTitle(u"Opening bell"_s));
    EXPECT_TRUE(waitUntil([&] { return engine->nowPlaying() == u"Opening bell"_s; }, 15s))
        << engine->nowPlaying().toStdString();
    ASSERT_TRUE(icecast_.setTitle(u"Kestrel Lithium - CEO interview"_s));
    EXPECT_TRUE(waitUntil(
        [&] { return engine->nowPlaying() == u"Kestrel Lithium - CEO interview"_s; }, 15s));
    // A recording started half-way through an item holds it from its first byte.
    const auto heardAt = engine->keptBeforePosition();
    ASSERT_TRUE(waitUntil([&] { return engine->keptBeforePosition() >= heardAt + 2s; }, 10s));
    engine->setRecording(true);
    EXPECT_GE(engine->recordingSeconds(), 2) << "the item so far is in it at once";
    // Icecast sends this one in Latin-1, which libVLC's own reader drops.
    ASSERT_TRUE(icecast_.setTitle(u"Café Société - Zürich open"_s));
    EXPECT_TRUE(
        waitUntil([&] { return engine->nowPlaying() == u"Café Société - Zürich open"_s; }, 15s))
        << engine->nowPlaying().toStdString();
    EXPECT_GE(changes, 4);
    engine->setRecording(false);
    QDir folder(music.path());
    const QStringList cues = folder.entryList({u"*.cue"_s}, QDir::Files);
    ASSERT_EQ(cues.size(), 1);
    QFile cue(folder.filePath(cues.front()));
    ASSERT_TRUE(cue.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(cue.readAll());
    EXPECT_TRUE(sheet.contains(
        u"TRACK 01 AUDIO\n    TITLE \"Kestrel Lithium - CEO interview\"\n    INDEX 01 00:00:00"_s))
        << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(u"TITLE \"Café Société - Zürich open\""_s)) << sheet.toStdString();

    // A new connection starts with no title until the station sends one.
    engine->stop();
    engine->setUrl(icecast_.mountUrl());
    EXPECT_EQ(engine->nowPlaying(), QString());
}

// The demo programme off the air for 90 s, as when the broadcaster's encoder or the
// listener's line fails: with the default timings the player keeps trying and says since
// when and why, then plays again soon after the source is back, and nothing is reported.
TEST(IcecastOutageTest, ProgrammeOffTheAirFor90SecondsComesBackWithoutAMessage) {
    if (!icecastInstalled()) {
        GTEST_SKIP() << "icecast2 is not installed";
    }
    DemoStreams streams;
    const QString why = streams.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    auto engine = makeEngine(PlayTimings{});
    QStringList said;
    QObject::connect(engine.get(), &MediaEngine::metadataChanged,
                     [&] { said.append(engine->reconnecting()); });
    engine->setUrl(streams.mp3());
    ASSERT_TRUE(reaches(*engine, MediaEngine::Playing));

    ASSERT_TRUE(streams.setOnAir(false));
    EXPECT_FALSE(waitUntil([&] { return engine->errorCount() > 0; }, 90s));
    ASSERT_TRUE(streams.setOnAir(true));
    QElapsedTimer back;
    back.start();
    // The next attempt comes within the longest wait, 15 s; connecting takes a moment more.
    EXPECT_TRUE(reaches(*engine, MediaEngine::Playing, 18s));
    const QRegularExpression reconnecting(u"^Reconnecting since \\d\\d:\\d\\d: \\S"_s);
    std::cout << "[ INFO     ] playing again " << back.elapsed() << " ms after the source; said "
              << said.filter(reconnecting).join(u" | "_s).toStdString() << "\n";
    EXPECT_EQ(engine->errorCount(), 0);
    EXPECT_EQ(engine->reconnecting(), QString());
    EXPECT_FALSE(said.filter(reconnecting).isEmpty()) << said.join(u" | "_s).toStdString();
}

}  // namespace

}  // namespace lyrevane::testing
