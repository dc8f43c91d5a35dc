// A stand-in for the program in tests that need the single-instance check in real processes:
// it claims the data folder given as its argument and prints "first" or "running". The first
// instance then prints "show" for every request and ends when its standard input closes.
#include "lifecycle/single_instance.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    varnholt::SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    if (instance.claim() == varnholt::SingleInstance::Claim::AlreadyRunning) {
        std::puts("running");
        return 0;
    }
    std::puts("first");
    std::fflush(stdout);
    QObject::connect(&instance, &varnholt::SingleInstance::show_requested, [] {
        std::puts("show");
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buf[64];
        if (read(STDIN_FILENO, buf, sizeof buf) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
