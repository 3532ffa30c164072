// pushsim_run [port] [--notify-on-register JSON]: the push stand-in on 127.0.0.1; prints
// "port N". Each line on standard input is a JSON payload delivered to every registered
// client; with --notify-on-register each client also gets JSON right after its token. Runs
// until it is ended.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>
#include "pushsim/PushSim.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    pushsim::PushServer server;
    const quint16 port = argc > 1 ? (quint16)QByteArray(argv[1]).toUShort() : 0;
    QByteArray onRegister;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--notify-on-register") onRegister = argv[i + 1];
    if (!onRegister.isEmpty())
        QObject::connect(&server, &pushsim::PushServer::registered, &app,
                         [&server, onRegister] { server.deliver(onRegister); });
    if (!server.listen(port)) {
        std::fprintf(stderr, "pushsim: cannot listen\n");
        return 1;
    }
    std::printf("port %u\n", server.port());
    std::fflush(stdout);
    QSocketNotifier in(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&in, &QSocketNotifier::activated, &app, [&] {
        char buf[4096];
        if (!std::fgets(buf, sizeof buf, stdin)) {
            in.setEnabled(false);  // no more payloads; serving goes on until the process is ended
            return;
        }
        const QByteArray line = QByteArray(buf).trimmed();
        if (!line.isEmpty()) std::printf("delivered %d\n", server.deliver(line));
        std::fflush(stdout);
    });
    return app.exec();
}
