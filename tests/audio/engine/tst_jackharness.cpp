// The harness gives audio tests a private dummy JACK server: prove a client
// can open on it and sees its two physical playback ports.
#include <QtTest>
#include <jack/jack.h>

class TestJackHarness : public QObject {
    Q_OBJECT
private slots:
    void serverIsPrivateAndHasTwoPlaybackPorts()
    {
        const QByteArray server = qgetenv("JACK_DEFAULT_SERVER");
        QVERIFY2(server.startsWith("abxtest-"), "tests must not use a server that happens to run");

        jack_status_t status{};
        jack_client_t* client = jack_client_open("harness probe", JackNoStartServer, &status);
        QVERIFY2(client != nullptr, "no client on the private server");

        const char** ports = jack_get_ports(client, nullptr, nullptr, JackPortIsPhysical | JackPortIsInput);
        QStringList names;
        for (int i = 0; ports && ports[i]; ++i)
            names << QString::fromUtf8(ports[i]);
        jack_free(ports);
        jack_client_close(client);

        QCOMPARE(names, (QStringList{"system:playback_1", "system:playback_2"}));
    }
};

QTEST_GUILESS_MAIN(TestJackHarness)
#include "tst_jackharness.moc"
