// mochuan-devserver: the local stand-in for the account, value-added and
// learning servers. Prints the address it listens on; stops on SIGINT/SIGTERM.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "devserver/DevServer.h"

namespace {

void usage() {
    std::cerr << "usage: mochuan-devserver [--port N] [--host ADDRESS] [--db FILE] [--settings FILE] [--content DIR]\n"
                 "  --port     port to listen on (default 8640; 0 picks a free one)\n"
                 "  --host     address to listen on (default 127.0.0.1)\n"
                 "  --db       SQLite file keeping users, points and purchases (default: in memory)\n"
                 "  --settings the application's settings file with the keys (default resources/settings.json)\n"
                 "  --content  sample content folder (default devserver/content)\n";
}

}  // namespace

int main(int argc, char** argv) {
    devserver::Options options;
    // 8640 is the default port, used unless --port overrides it.
    options.port = 8640;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Consumes the next argument as the option's value. A missing value prints usage and exits
        // with 2 from inside the lambda, since the lambda cannot return from main.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--port") {
            try {
                // std::stoi throws on text with no leading number or on overflow, and both throws
                // are caught below. A value such as "12abc" is read as 12.
                options.port = std::stoi(value());
            } catch (...) {
                usage();
                return 2;
            }
            // Port 0 is allowed and asks for a free port.
            if (options.port < 0 || options.port > 65535) {
                usage();
                return 2;
            }
        } else if (arg == "--host") {
            options.host = value();
        } else if (arg == "--db") {
            options.database = value();
        } else if (arg == "--settings") {
            options.settingsFile = value();
        } else if (arg == "--content") {
            options.contentDir = value();
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            // Any unknown argument is an error and exits with 2.
            usage();
            return 2;
        }
    }

    // Block the stop signals in every thread; this one waits for them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit the mask, so this must happen before the server starts its threads. Then
    // SIGINT and SIGTERM reach only the sigwait below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        // A failure in construction or start is reported and exits with 1.
        devserver::DevServer server(options);
        server.start();
        std::cout << "mochuan-devserver listening on " << server.baseUrl() << std::endl;
        int received = 0;
        // Blocks until SIGINT or SIGTERM arrives; the server stops after whichever comes first.
        sigwait(&signals, &received);
        std::cout << "mochuan-devserver stopping" << std::endl;
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
