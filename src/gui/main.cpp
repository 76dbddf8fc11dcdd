// SPDX-License-Identifier: GPL-3.0-or-later
// zentravox-jig: the desktop program.
#include <CLI/CLI.hpp>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <exception>
#include <iostream>
#include <memory>
#include <string_view>

#include "base/files.h"
#include "base/run_log.h"
#include "frontend/manual_page.h"
#include "frontend/options.h"
#include "frontend/stop_signals.h"
#include "gui/data_folder.h"
#include "gui/gui_app.h"
#include "platform/platform.h"

namespace {

bool asksForHelp(int argc, char** argv) {
    // Each argument after the program name is matched exactly, so a form such as "--help=x" does
    // not count.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-h" || a == "--help" || a == "--help-all" || a == "--help-sim" ||
            a == "--version")
            return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Done before anything is parsed or printed.
    zjig::guardStandardDescriptors();
    zjig::platform::prepareConsole();
    CLI::App cli{"Zentravox JIG: read and write embedded-controller flash through the JIG",
                 "zentravox-jig"};
    zjig::frontend::CommonOptions options;
    zjig::frontend::useExpandingHelp(cli);
    cli.set_help_all_flag("--help-all", "Show the help of every option");
    zjig::frontend::addCommonOptions(cli, options);
    std::string screenshotDir;
    cli.add_option("--screenshot", screenshotDir, "Save pictures of every window in DIR and exit")
        ->type_name("DIR");
    // Holds the --menu flag; only when it is set does the data folder step below run.
    bool fromMenu = false;
    cli.add_flag("--menu", fromMenu,
                 "Work in the user's data folder $XDG_DATA_HOME/zentravox-jig/ "
                 "(~/.local/share/zentravox-jig/) instead of the current folder: the run log and "
                 "the motherboard databases are there, and the sample databases are put there "
                 "when it has none (the desktop menu starts the program so)");
    // The build's request for the manual page needs no display either.
    if (const auto code = zjig::frontend::manualPageRequest(
            cli, std::vector<std::string>(argv + 1, argv + argc), stderr))
        return *code;
    // Help needs no display: answer it before the window system is opened.
    if (asksForHelp(argc, argv)) {
        // Parsing here, before QApplication exists, lets CLI11 answer help and --version by
        // throwing a ParseError, which cli.exit prints before returning its code.
        try {
            cli.parse(argc, argv);
        } catch (const CLI::ParseError& e) {
            return cli.exit(e);
        }
    }

    // QApplication takes its own arguments (-platform, -style, ...) out of argv.
    zjig::gui::GuardedApplication app(argc, argv);
    // Set up right after the application object exists, before the arguments are parsed.
    zjig::gui::setUpApplication();
    try {
        // This parse sees argv without the options QApplication removed, so those options are not
        // rejected as unknown.
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }

    try {
        zjig::DeviceList devices;
        std::string error;
        // A bad port list ends the program with code 2 before any window is built.
        if (!zjig::frontend::buildDeviceList(options.ports, devices, error)) {
            std::cerr << "zentravox-jig: error: " << error << "\n";
            return 2;
        }
        zjig::gui::GuiConfig config;
        // The settings live in Qt's per-user configuration folder, whatever the current folder is.
        config.settingsFile = (QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                               QStringLiteral("/zentravox-jig.ini"))
                                  .toStdString();
        config.env = zjig::frontend::makeLinkEnv(options, devices);
        config.firmwareDir = zjig::frontend::firmwareFolder(options);
        std::string folderProblem;
        // Without --menu, or when the folder cannot be prepared, config keeps its own data and log
        // places.
        if (fromMenu) {
            const auto folder =
                zjig::gui::prepareDataFolder(zjig::frontend::userDataFolder(),
                                             zjig::frontend::installShareFolder() + "sim-data/");
            if (folder.error.empty()) {
                config.dataDir = folder.path;
                config.dataFolder = folder.path;
                config.runLogPath = folder.path + zjig::kRunLogName;
            } else {
                // The program still works, in the current folder as from a shell.
                folderProblem = folder.error;
            }
        }
        // The GUI gets the finished config by move, so config must be complete by this point.
        zjig::gui::GuiApp gui(std::move(config));

        // Screenshot mode never enters the event loop: it returns 0 when the pictures are saved, 1
        // with the reason otherwise.
        if (!screenshotDir.empty()) {
            QString why;
            if (!gui.saveScreenshots(QString::fromStdString(screenshotDir), why)) {
                std::cerr << "zentravox-jig: " << why.toStdString() << "\n";
                return 1;
            }
            return 0;
        }

        // Quitting through the event loop still runs the GUI's shutdown.
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [&gui] { gui.shutdown(); });
        // SIGINT, SIGTERM and SIGHUP (Ctrl-C, Ctrl-Break and a closing
        // console on Windows) end the program as Exit would, without asking:
        // a running operation stops with its closing bytes.
        int signalFd = -1;
        // A readable descriptor is put in signalFd when one is available; otherwise it stays -1
        // and the poll below is used.
        zjig::frontend::installStopSignals(&signalFd);
        std::unique_ptr<QSocketNotifier> stopNotifier;
        QTimer stopPoll;
        if (signalFd >= 0) {
            // The descriptor becomes readable when a stop signal arrives, and that readiness is
            // turned into a quit.
            stopNotifier = std::make_unique<QSocketNotifier>(signalFd, QSocketNotifier::Read);
            QObject::connect(stopNotifier.get(), &QSocketNotifier::activated,
                             [&gui] { gui.quit(); });
        } else {
            // No pipe to watch (Windows): the flag is looked at a few times
            // a second, well within the grace a closing console gives.
            QObject::connect(&stopPoll, &QTimer::timeout, [&gui, &stopPoll] {
                if (!zjig::frontend::stopRequested()) return;
                // The timer stops first, so gui.quit() is called only once.
                stopPoll.stop();
                gui.quit();
            });
            stopPoll.start(100);
        }
        gui.showMain();
        // The warning comes after the main window is shown, so the message box has a window to
        // stand over.
        if (!folderProblem.empty())
            gui.port().messageBox(zjig::MessageKind::Warning,
                                  folderProblem +
                                      ":\nthe run log and the motherboard databases are in the "
                                      "current folder " +
                                      QDir::currentPath().toStdString());
        return QApplication::exec();
    } catch (const std::exception& e) {
        zjig::gui::showFatalError(QString::fromUtf8(e.what()));
        return 1;
    }
}
