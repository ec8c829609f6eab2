// The child-program invoker and the e-book generator against the generator's stand-in
// (<build>/e2e-app/lib/ovellogen.exe).
#include "ExternalProcessInvoker.h"
#include "OvelloGenInvoker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ScopedEnv.h"
#include "TestTempDir.h"

using folimor_test::ScopedEnv;
using folimor_test::TempDir;

namespace {

// A file that can't be opened gives an empty string, so a missing file shows up as a failed
// comparison and not as a crash.
std::string readFile(const std::string &aPath)
{
    std::ifstream in(aPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lets a test steer the base class through its hooks: allowStart answers preStart, name picks the
// program under lib/, and the two counters show which hooks ran. postProcess reports success each
// time, so a failed outcome in these tests comes from the process and not from the hook.
class GeneratorInvoker : public ExternalProcessInvoker {
public:
    // Keeps the base class's own defaults, with which run returns as soon as the program has
    // started. With the constructor below, run comes back only after the program has ended or was
    // cancelled.
    GeneratorInvoker() = default;
    explicit GeneratorInvoker(bool aDialog) : ExternalProcessInvoker("t", "x", aDialog, false, true) {}

    std::string name = "ovellogen.exe";
    bool allowStart = true;
    int postCalls = 0;
    int cancelCalls = 0;

protected:
    std::string programDirectory() override { return applicationDirectory() + "/lib/"; }
    std::string programName() override { return name; }
    bool preStart() override { return allowStart; }
    bool postProcess() override { return ++postCalls, true; }
    void onCancel() override { ++cancelCalls; }
};

// The invoker's signals in order.
struct Recorder {
    // The lambdas hold this object's address, so a recorder must stay where it was built while the
    // invoker can still signal.
    explicit Recorder(ExternalProcessInvoker &aInvoker)
    {
        // The status becomes part of the text, so one comparison of events checks the number, the
        // order and the outcome of the signals together.
        QObject::connect(&aInvoker, &ExternalProcessInvoker::processFinished,
                         [this](bool aStatus) { events.push_back(aStatus ? "finished true" : "finished false"); });
        QObject::connect(&aInvoker, &ExternalProcessInvoker::processCancelled, [this] { events.push_back("cancelled"); });
        QObject::connect(&aInvoker, &ExternalProcessInvoker::processOutputUpdateAvailable,
                         [this](const QString &aText) { output.push_back(aText.toStdString()); });
    }
    std::vector<std::string> events;
    std::vector<std::string> output;
};

class InvokerTest : public ::testing::Test {
protected:
    TempDir dir{"invoker"};
    ScopedEnv log{"STANDIN_LOG", dir.file("log")};
    ScopedEnv mode{"STANDIN_MODE"};
    ScopedEnv exit{"STANDIN_EXIT"};
    ScopedEnv out{"STANDIN_STDOUT"};
};

}  // namespace

TEST_F(InvokerTest, RefusedStartReportsOnceAndStartsNothing)
{
    GeneratorInvoker invoker(false);
    invoker.allowStart = false;
    Recorder recorder(invoker);
    EXPECT_FALSE(invoker.run());
    EXPECT_EQ(recorder.events, std::vector<std::string>{"finished false"});
    EXPECT_EQ(invoker.currentProcess(), nullptr);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.file("log"))));
}

TEST_F(InvokerTest, OutputLosesCarriageReturnsAndOneFinalLineFeed)
{
    // In the second case both steps show: the carriage return goes, and of the two line feeds at
    // the end only the last is dropped, which leaves "a\nb\n". Text without a line end passes
    // unchanged.
    const struct {
        const char *printed;
        const char *forwarded;
    } cases[] = {{"abc\r\n", "abc"}, {"a\r\nb\n\n", "a\nb\n"}, {"x", "x"}};
    for (const auto &c : cases) {
        out.set(c.printed);
        GeneratorInvoker invoker(false);
        invoker.setArguments(std::vector<std::string>{"-locale", "en"});
        Recorder recorder(invoker);
        ASSERT_TRUE(invoker.run());
        // stdout and the stand-in's one stderr line, in either order.
        EXPECT_NE(std::find(recorder.output.begin(), recorder.output.end(), c.forwarded), recorder.output.end())
            << c.printed;
        EXPECT_NE(std::find(recorder.output.begin(), recorder.output.end(), "stand-in compiler"), recorder.output.end());
    }
}

TEST_F(InvokerTest, ExitCodeDecidesAndOnlySuccessRunsPostProcess)
{
    // The crash case has exit code 0 and must still fail: how the process ended counts as well as
    // its code.
    const struct {
        const char *exitCode;
        const char *mode;
        const char *event;
        int postCalls;
    } cases[] = {{"0", "", "finished true", 1}, {"1", "", "finished false", 0}, {"0", "crash", "finished false", 0}};
    for (const auto &c : cases) {
        exit.set(c.exitCode);
        mode.set(c.mode);
        GeneratorInvoker invoker(false);
        TempDir::write(dir.file("in.epub"), "");
        invoker.setArguments(std::vector<std::string>{dir.file("in.epub")});
        Recorder recorder(invoker);
        // run gives true for the failing cases too. It tells that the program could be started;
        // the outcome comes only with processFinished.
        ASSERT_TRUE(invoker.run());
        EXPECT_EQ(recorder.events, std::vector<std::string>{c.event}) << c.exitCode << c.mode;
        EXPECT_EQ(invoker.postCalls, c.postCalls);
    }
}

TEST_F(InvokerTest, DetachedRunReturnsAtStartWithoutSignals)
{
    mode.set("hang");
    GeneratorInvoker invoker;
    Recorder recorder(invoker);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(invoker.run());
    // The program hangs, so a run that waited for its end could not return within this limit.
    EXPECT_LT(clock.elapsed(), 5000);
    QProcess *process = invoker.currentProcess();
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(process->state(), QProcess::Running);
    // Its channels are ours, not pipes nobody reads.
    EXPECT_EQ(process->processChannelMode(), QProcess::ForwardedChannels);
    QTimer::singleShot(300, [] {});
    // Delivers signals that are already queued, so that the two empty lists below mean something.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(recorder.output.empty());
    // Taken before the cancel, because a process that has ended no longer gives its id.
    const qint64 pid = process->processId();
    invoker.cancelProcess();
    // Signal 0 delivers nothing and only asks whether the pid exists. A child that had ended but
    // was not yet waited for would still be found, so this also checks that it was reaped.
    EXPECT_NE(kill(static_cast<pid_t>(pid), 0), 0);
}

TEST_F(InvokerTest, CancelKillsWithoutFinish)
{
    mode.set("hang");
    for (bool dialog : {false, true}) {
        GeneratorInvoker invoker(dialog);
        Recorder recorder(invoker);
        qint64 pid = 0;
        // run does not return while the program hangs, so the cancel has to come from a timer that
        // fires inside run's event loop, with the dialog and without it.
        QTimer::singleShot(300, [&] {
            if (invoker.currentProcess()) pid = invoker.currentProcess()->processId();
            invoker.cancelProcess();
        });
        // A cancelled run still counts as started. The single "cancelled" event below shows that
        // no processFinished goes with it.
        EXPECT_TRUE(invoker.run());
        EXPECT_EQ(recorder.events, std::vector<std::string>{"cancelled"});
        EXPECT_EQ(invoker.cancelCalls, 1);
        EXPECT_EQ(invoker.currentProcess(), nullptr);
        // With a pid of 0, kill would ask about the test's own process group and find it, so the
        // check below would mislead.
        ASSERT_GT(pid, 0);
        QCoreApplication::processEvents();
        EXPECT_NE(kill(static_cast<pid_t>(pid), 0), 0) << "still running";
    }
}

TEST_F(InvokerTest, MissingProgramForwardsItsErrorAndFails)
{
    GeneratorInvoker invoker(false);
    invoker.name = "no-such-program";
    Recorder recorder(invoker);
    // Unlike a program that starts and then fails, one that can't be started makes run itself
    // return false. The reason arrives as one piece of ordinary output.
    EXPECT_FALSE(invoker.run());
    EXPECT_EQ(recorder.events, std::vector<std::string>{"finished false"});
    ASSERT_EQ(recorder.output.size(), 1u);
    EXPECT_FALSE(recorder.output[0].empty());
}

TEST_F(InvokerTest, SecondRunFreesTheFirstProcess)
{
    GeneratorInvoker invoker(false);
    ASSERT_TRUE(invoker.run());
    // A QPointer turns null when its object is destroyed, so the test can ask about the first
    // process without touching freed memory.
    QPointer<QProcess> first = invoker.currentProcess();
    ASSERT_TRUE(invoker.run());
    EXPECT_TRUE(first.isNull());
}

TEST_F(InvokerTest, DetailsStayEmptyUnlessAsked)
{
    GeneratorInvoker invoker(true);
    Recorder recorder(invoker);
    ASSERT_TRUE(invoker.run());
    // The signal carries the output in any case; only the box's details stay empty.
    EXPECT_FALSE(recorder.output.empty());
    EXPECT_TRUE(invoker.messageBox()->detailedText().isEmpty());
}

namespace {

class GeneratorTest : public InvokerTest {
protected:
    // Gives the logged lines up to the first "--" or the end of the file, so whatever follows that
    // separator is ignored.
    std::vector<std::string> loggedArguments()
    {
        std::vector<std::string> lines;
        std::istringstream in(readFile(dir.file("log")));
        for (std::string line; std::getline(in, line) && line != "--";) lines.push_back(line);
        return lines;
    }
    std::string input = [this] {
        TempDir::write(dir.file("Book.EPUB"), "fixed=false\n");
        return dir.file("Book.EPUB");
    }();
};

}  // namespace

TEST_F(GeneratorTest, ArgumentListAndCopyToTarget)
{
    const std::string target = dir.file("copy.tarq");
    OvelloGenInvoker generator;
    QTimer::singleShot(0, [] {});
    ASSERT_TRUE(generator.generate(QString::fromStdString(input), "{id}.tarq", QString::fromStdString(target), "x"));
    // The last argument of generate, "x", arrives as -x ahead of -o. An empty one adds nothing, as
    // the list in OutcomeByExitCodeModeAndTarget shows.
    EXPECT_EQ(loggedArguments(), (std::vector<std::string>{"-locale", "en", "-x", "-o", "{id}.tarq", input}));
    EXPECT_TRUE(generator.succeeded());
    // The braces are passed on as they are, and the result lies in the input's folder, not in the
    // target's.
    EXPECT_EQ(generator.generatedPath().toStdString(), dir.file("{id}.tarq"));
    EXPECT_EQ(readFile(target), "fixed=false\n\ncompiled=1\n");
    // The box collected the program's output.
    EXPECT_NE(generator.messageBox()->detailedText().indexOf("Compiling book"), -1);
}

TEST_F(GeneratorTest, OutcomeByExitCodeModeAndTarget)
{
    // Exit code 1 is a success here, unlike in the plain invoker's test, and 2 is a failure. The
    // last two cases exit with 0 but crash or leave no file, and both must fail.
    const struct {
        const char *exitCode;
        const char *mode;
        bool succeeded;
    } cases[] = {{"0", "", true},          {"1", "", true},       {"2", "", false},
                 {"0", "crash", false},    {"0", "no-output", false}};
    for (const auto &c : cases) {
        exit.set(c.exitCode);
        mode.set(c.mode);
        const std::string target = dir.file("out.tarq");
        TempDir::write(target, "old");
        OvelloGenInvoker generator;
        // generate gives true in the failing cases as well, so a caller has to ask succeeded for
        // the outcome.
        ASSERT_TRUE(generator.generate(QString::fromStdString(input), "o.tarq", QString::fromStdString(target), ""));
        EXPECT_EQ(generator.succeeded(), c.succeeded) << c.exitCode << c.mode;
        // An existing target is replaced only by a successful run.
        EXPECT_EQ(readFile(target) != "old", c.succeeded);
        // A result left from an earlier round could pass for the output of the "no-output" case.
        QFile::remove(QString::fromStdString(dir.file("o.tarq")));
    }
    EXPECT_EQ(loggedArguments(), (std::vector<std::string>{"-locale", "en", "-o", "o.tarq", input}));
}

TEST_F(GeneratorTest, UnwritableTargetNamesWhereTheBookIs)
{
    // Under a plain file: no user can create it, root included.
    TempDir::write(dir.file("plain"), "");
    OvelloGenInvoker generator;
    Recorder recorder(generator);
    ASSERT_TRUE(generator.generate(QString::fromStdString(input), "o.tarq",
                                   QString::fromStdString(dir.file("plain") + "/o.tarq"), ""));
    EXPECT_FALSE(generator.succeeded());
    const std::string message = "Couldn't save file at the specified location. Saved to " + dir.file("o.tarq");
    EXPECT_NE(std::find(recorder.output.begin(), recorder.output.end(), message), recorder.output.end());
    // The failed copy leaves the generated book beside the input, where the message says it is.
    EXPECT_EQ(readFile(dir.file("o.tarq")), "fixed=false\n\ncompiled=1\n");
}

TEST_F(GeneratorTest, CancelCopiesNothing)
{
    mode.set("hang");
    const std::string target = dir.file("t.tarq");
    OvelloGenInvoker generator;
    // generate waits inside the box's event loop, so the click comes from a timer. The box's first
    // button cancels the run.
    QTimer::singleShot(300, [&generator] { generator.messageBox()->buttons().first()->click(); });
    ASSERT_TRUE(generator.generate(QString::fromStdString(input), "o.tarq", QString::fromStdString(target), ""));
    EXPECT_FALSE(generator.succeeded());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));
}
