// velmora_feed: the stand-in RealTraffic on this PC.
//   velmora_feed [options] TRAFFIC_FILE          replays the file (see feed_file.h), answers the TCP link
//   velmora_feed --generate DESCRIPTION OUTPUT   writes a traffic file from a description (see generator.h)
//   velmora_feed --help                          the options (feed_options.h)
// Exit codes: 0 done, 1 a file could not be read or written, 2 the command line was refused.
#include <atomic>
#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "feed/feed.h"
#include "feed/feed_options.h"
#include "feed/generator.h"

namespace {

// Shared between the signal handler, which sets it, and lf_replay, which hands its address to
// runFeed. It is never set back to false, so one signal holds for the rest of the run.
std::atomic<bool> g_cancel{false};

// Does no more than store a flag, because a handler can interrupt the program in the middle of an
// allocation or a write, where printing or taking a lock could deadlock.
void lf_onSignal(int /*signal*/) {
    g_cancel.store(true);
}

int lf_generate(const std::string& descriptionPath, const std::string& outputPath) {
    std::ifstream in(descriptionPath, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << descriptionPath << '\n';
        return 1;
    }
    std::ostringstream description;
    description << in.rdbuf();
    const auto generated = orv::feed::generateTraffic(description.str());
    // Prints all errors before giving up, so one run shows each bad description line. The output
    // is opened after this check, so a refused description leaves an existing traffic file
    // untouched.
    for (const auto& error : generated.errors) {
        std::cerr << descriptionPath << ": " << error << '\n';
    }
    if (!generated.errors.empty()) {
        return 1;
    }
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out << orv::feed::formatFeedText(generated.datagrams, "traffic file written by velmora_feed --generate");
    // Closing flushes what is still buffered, and a failure there sets the stream's fail state.
    // The one test after it therefore covers opening, writing and closing; tested before the
    // close, a full disk could go unnoticed.
    out.close();
    if (!out) {
        std::cerr << "cannot write " << outputPath << '\n';
        return 1;
    }
    std::cout << generated.datagrams.size() << " datagrams written to " << outputPath << '\n';
    return 0;
}

int lf_replay(const orv::feed::FeedCommand& command) {
    const auto file = orv::feed::readFeedFile(command.trafficPath);
    for (const auto& error : file.errors) {
        std::cerr << command.trafficPath << ": " << error << '\n';
    }
    if (!file.errors.empty()) {
        return 1;
    }
    std::ofstream logFile;
    if (!command.logPath.empty()) {
        logFile.open(command.logPath, std::ios::trunc);
        if (!logFile) {
            std::cerr << "cannot write " << command.logPath << '\n';
            return 1;
        }
    }
    // The handlers go in after the file has been read and the log opened, so until then a Ctrl-C
    // ends the program in the default way.
    std::signal(SIGINT, lf_onSignal);
    std::signal(SIGTERM, lf_onSignal);
    orv::feed::runFeed(file.datagrams, command.options, command.logPath.empty() ? std::cout : logFile,
                       &g_cancel);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const orv::feed::FeedCommand command = orv::feed::parseFeedCommand(args);
    if (!command.error.empty()) {
        std::cerr << "velmora_feed: " << command.error << "\n(velmora_feed --help lists the options)\n";
        return orv::feed::kExitBadArguments;
    }
    switch (command.action) {
        case orv::feed::FeedCommand::Action::help:
            std::cout << orv::feed::feedUsage();
            return 0;
        case orv::feed::FeedCommand::Action::generate:
            return lf_generate(command.descriptionPath, command.outputPath);
        case orv::feed::FeedCommand::Action::replay:
            break;
    }
    return lf_replay(command);
}
