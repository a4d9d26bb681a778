/*
 * Exercises the platform layer against the real operating system: files in temporary folders,
 * child processes, a plugin library and a socket pair. Outcomes are mostly checked by a second
 * route, such as the file's content, a directory listing or a separate process, not by return
 * values alone. The tests share no objects and can run in any order. The one that changes the
 * process-wide SIGPIPE action puts the old one back before it ends.
 */
#include "platform/atomic_file.h"
#include "platform/dynamic_library.h"
#include "platform/file_access.h"
#include "platform/race_lock.h"
#include "platform/shell_open.h"
#include "platform/text_encoding.h"
#include "platform/tls_socket_bio.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(FileAccess, ExistingFilesOpenWhateverTheCaseOfTheirName) {
    qvtest::TempDir dir;
    qvtest::writeFile(dir / "Races" / "RUN5K.FRM", "form");
    // Both the folder and the file name differ in case from what is on disk, so each of these path
    // parts has to be matched, not just the last one.
    std::string asked = (dir / "races" / "Run5k.frm").string();
    EXPECT_EQ(platform::resolveExistingPath(asked), (dir / "Races" / "RUN5K.FRM").string());
    FILE* f = platform::openFile(asked, "rt");
    ASSERT_NE(f, nullptr);
    // Zero-filled and longer than the four bytes read, so the text is still terminated when
    // EXPECT_STREQ compares it.
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, 4, f), 4u);
    std::fclose(f);
    EXPECT_STREQ(buf, "form");
    // A new file keeps the name it was given.
    FILE* g = platform::openFile((dir / "Races" / "New.DTA").string(), "wb");
    ASSERT_NE(g, nullptr);
    std::fclose(g);
    EXPECT_TRUE(fs::exists(dir / "Races" / "New.DTA"));
    EXPECT_FALSE(platform::fileExists((dir / "Races" / "missing.txt").string()));
}

TEST(AtomicFile, DroppedOrFailedWritersLeaveTheTargetAlone) {
    qvtest::TempDir dir;
    auto target = dir / "results.FN2";
    qvtest::writeFile(target, "old");
    {
        platform::AtomicFileWriter w(target);
        ASSERT_TRUE(w.isOpen());
        w.write("half of the new");
    }  // dropped without commit
    EXPECT_EQ(qvtest::readFile(target), "old");
    EXPECT_TRUE(platform::writeFileAtomically(target, "new"));
    EXPECT_EQ(qvtest::readFile(target), "new");
    // Counting the folder's entries catches leftovers of both the dropped writer and the completed
    // one; the target alone makes 1.
    int files = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, 1) << "no temporary file is left behind";
}

TEST(RaceLock, SecondHolderIsRefusedUntilRelease) {
    qvtest::TempDir dir;
    std::string lockFile = (dir / "run5k.lock").string();
    // Two holders in one process: the lock has to refuse the second object too, which a lock owned
    // per process, such as a POSIX fcntl lock, would not do.
    platform::RaceLock first, second;
    ASSERT_TRUE(first.acquire(lockFile));
    EXPECT_FALSE(second.acquire(lockFile));
    // An independent process sees the lock too.
    EXPECT_NE(platform::runAndWait({"flock", "-n", lockFile, "true"}), 0);
    first.release();
    // With -n, flock gives up at once with a nonzero status if the lock is taken; otherwise it
    // runs true and returns 0. The child's lock ends with it, so second can acquire next.
    EXPECT_EQ(platform::runAndWait({"flock", "-n", lockFile, "true"}), 0);
    EXPECT_TRUE(second.acquire(lockFile));
}

TEST(DynamicLibrary, LoadsOnlyByAbsolutePathFromTheHomeFolder) {
    EXPECT_EQ(platform::DynamicLibrary::sharedName("xc_timer_dll.dll"), "libxc_timer_dll.so");
    EXPECT_EQ(platform::DynamicLibrary::sharedName("Tiris2CC.DLL"), "libTiris2CC.so");
    platform::DynamicLibrary lib;
    // Three refusals: no folder, a relative folder, and a file name that carries a path of its
    // own. The plain name in the same absolute folder then loads.
    EXPECT_FALSE(lib.open("", "qvtest_plugin.dll"));
    EXPECT_FALSE(lib.open("relative/", "qvtest_plugin.dll"));
    EXPECT_FALSE(lib.open(QV_STAND_INS_DIR, "../stand_ins/qvtest_plugin.dll"));
    ASSERT_TRUE(lib.open(QV_STAND_INS_DIR, "qvtest_plugin.dll")) << lib.error();
    auto answer = reinterpret_cast<int (*)()>(lib.symbol("qvtest_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
}

TEST(TextEncoding, Windows1252AndUtf8RoundTrip) {
    // 0x80, 0x93, 0x94 and 0x96 are where Windows-1252 differs from Latin-1: 0x80 is the euro sign
    // U+20AC, hence the three bytes E2 82 AC below, not a two-byte sequence.
    std::string cp1252 = "Jos\xE9 \x96 10K \x80 \x93quoted\x94";
    std::string utf8 = platform::win1252ToUtf8(cp1252);
    EXPECT_EQ(utf8, "Jos\xC3\xA9 \xE2\x80\x93 10K \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D");
    EXPECT_EQ(platform::utf8ToWin1252(utf8), cp1252);
    // The three bytes are one character, so they give one question mark, not three.
    EXPECT_EQ(platform::utf8ToWin1252("\xE4\xB8\xAD"), "?");       // no such character
    EXPECT_EQ(platform::utf8ToWin1252("caf\xE9"), "caf\xE9");      // already single-byte
    EXPECT_EQ(platform::utf8ToWin1252("x\xE2\x80"), "x\xE2\x80");  // cut sequence kept as bytes
}

TEST(ShellOpen, RunsArgumentListsWithoutAShell) {
    qvtest::TempDir dir;
    // A shell would split this name at the semicolon and try to run x; the file exists under the
    // full name only if the argument arrives untouched.
    std::string odd = (dir / "a;b $(x)").string();
    EXPECT_EQ(platform::runAndWait({"touch", odd}), 0);
    EXPECT_TRUE(fs::exists(odd));
    // A program that cannot be started gives -1, which no exit status of a finished child (0 to
    // 255) can be mistaken for.
    EXPECT_EQ(platform::runAndWait({"/no/such/program"}), -1);
}

// The socket under TLS: a send to a peer that has gone fails with EPIPE and raises no SIGPIPE
// (which would end the process); reads, the end of the data and the descriptor are a socket's.
TEST(TlsSocketBio, ASendToAGonePeerFailsWithoutSigpipe) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    BIO* bio = platform::newTlsSocketBio(pair[0]);
    ASSERT_NE(bio, nullptr);
    EXPECT_EQ(BIO_get_fd(bio, nullptr), pair[0]);
    ASSERT_EQ(::write(pair[1], "ab", 2), 2);
    char got[4] = {};
    EXPECT_EQ(BIO_read(bio, got, sizeof got), 2);
    EXPECT_EQ(std::string(got, 2), "ab");
    EXPECT_EQ(BIO_write(bio, "cd", 2), 2);
    EXPECT_EQ(::read(pair[1], got, sizeof got), 2);
    ::close(pair[1]);
    // Once the peer has closed, 0 means the end of the data, not a read to try again; the two
    // checks below tell these apart.
    EXPECT_EQ(BIO_read(bio, got, sizeof got), 0);
    EXPECT_TRUE(BIO_eof(bio));
    EXPECT_FALSE(BIO_should_retry(bio));

    // The process keeps the default action of SIGPIPE: one raised would end the test here.
    struct sigaction before {}, fallback {};
    fallback.sa_handler = SIG_DFL;
    ASSERT_EQ(::sigaction(SIGPIPE, &fallback, &before), 0);
    // Cleared first, so that the EPIPE checked below must come from this write.
    errno = 0;
    EXPECT_EQ(BIO_write(bio, "ef", 2), -1);
    EXPECT_EQ(errno, EPIPE);
    EXPECT_FALSE(BIO_should_retry(bio));
    ::sigaction(SIGPIPE, &before, nullptr);
    BIO_free(bio);
    ::close(pair[0]);
}

}  // namespace
