// Debian's Radicale for the shell scripts, started by the tests' own harness:
//
//   radicale_serve [CALENDAR_NAME]
//
// Prints "CALENDAR_URL USER PASSWORD" on one line once the calendar is made, then serves
// until its standard input closes (the script ended, however it ended), and stops the
// server and removes its folder.

#include <QCoreApplication>
#include <cstdio>
#include <iostream>

#include "tests/platform/RadicaleServer.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    quillot::testing::RadicaleServer server;
    if (!server.start()) {
        std::cerr << "radicale_serve: " << server.error().toStdString() << "\n";
        return 1;
    }
    const QString name = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("calendar");
    const QString url = server.makeCalendar(name, name);
    if (url.isEmpty()) {
        std::cerr << "radicale_serve: " << server.error().toStdString() << "\n";
        return 1;
    }
    std::cout << url.toStdString() << ' ' << server.user().toStdString() << ' '
              << server.password().toStdString() << std::endl;
    while (std::getchar() != EOF) {
    }
    server.stop();
    return 0;
}
