#include "support/pdf_test_helpers.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pdftest {

PeerRun runPeer(const std::vector<std::string>& argv) {
    PeerRun run;
    qvtest::TempDir dir;
    std::string outPath = (dir / "peer.out").string();
    int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_adddup2(&actions, fd, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int status = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        if (qvtest::waitForChild(pid, status, std::chrono::seconds(60)))
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        else ADD_FAILURE() << args[0] << " still ran after 60 s";
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fd);
    run.output = qvtest::readFile(outPath);
    return run;
}

int checkWithPeers(const std::string& pdfPath) {
    PeerRun check = runPeer({"qpdf", "--check", pdfPath});
    EXPECT_EQ(check.exitCode, 0) << "qpdf --check " << pdfPath << ":\n" << check.output;
    PeerRun info = runPeer({"pdfinfo", pdfPath});
    EXPECT_EQ(info.exitCode, 0) << info.output;
    EXPECT_NE(info.output.find("612 x 792 pts (letter)"), std::string::npos) << info.output;
    size_t at = info.output.find("Pages:");
    if (check.exitCode != 0 || info.exitCode != 0 || at == std::string::npos) return -1;
    return std::stoi(info.output.substr(at + 6));
}

std::vector<std::string> pageContents(const std::string& pdf) {
    std::vector<std::string> pages;
    const std::string lengthKey = "   /Length ";
    size_t at = 0;
    while ((at = pdf.find(lengthKey, at)) != std::string::npos) {
        size_t length = std::stoul(pdf.substr(at + lengthKey.size()));
        size_t data = pdf.find("stream\n", at) + 7;
        at = data;
        if (pdf.compare(data, 3, "BT\n") != 0) continue;  // an image
        EXPECT_EQ(pdf.compare(data + length - 2, 2, "ET"), 0);
        EXPECT_EQ(pdf.compare(data + length, 11, "\nendstream\n"), 0);
        pages.push_back(pdf.substr(data + 3, length - 5));
    }
    return pages;
}

std::vector<std::string> pageTexts(const std::string& pdfPath) {
    qvtest::TempDir dir;
    std::string textPath = (dir / "text.txt").string();
    PeerRun run = runPeer({"pdftotext", "-layout", pdfPath, textPath});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::string text = qvtest::readFile(textPath);
    std::vector<std::string> pages;
    size_t start = 0, ff;
    while ((ff = text.find('\f', start)) != std::string::npos) {
        pages.push_back(text.substr(start, ff - start));
        start = ff + 1;
    }
    return pages;
}

}  // namespace pdftest
