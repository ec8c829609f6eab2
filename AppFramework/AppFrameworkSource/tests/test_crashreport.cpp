// The crash-report offer: when it asks, what the mail says, and that a refusal sends nothing.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QUrlQuery>

#include <boost/make_shared.hpp>

#include "CrashReportHandler.h"
#include "MailCatcher.h"
#include "PathUtil.h"
#include "QtApplication.h"
#include "QtPlatform.h"
#include "QtTestApp.h"
#include "TestTempDir.h"

using namespace appframework_test;
using folimor_test::TempDir;

namespace {

// Drives the crash-report offer with a scripted answer in place of a dialog and a URL handler in
// place of a mail program. Each test fills a temporary folder, calls offer, and then looks at two
// records: the questions the platform was asked and the mailto URLs the catcher received. The
// return value tells whether a dump was found, not whether the user agreed.
struct AnsweringPlatform : tomeqt::QtPlatform {
    explicit AnsweringPlatform(bool aAnswer) : tomeqt::QtPlatform("tomeres"), answer(aAnswer) {}
    bool confirm(const std::string &aQuestion) override
    {
        questions.push_back(aQuestion);
        return answer;
    }
    bool answer;
    std::vector<std::string> questions;
};

class CrashOffer : public ::testing::Test {
protected:
    void SetUp() override
    {
        prepareQtEnvironment();
        app.reset(new tomeqt::QtApplication(testArgs().argc, testArgs().argv));
        // Qt now hands every mailto URL to the catcher's open slot, so no mail program starts on
        // the test machine.
        QDesktopServices::setUrlHandler("mailto", &catcher, "open");
    }
    void TearDown() override
    {
        // Qt keeps a pointer to the catcher, so the handler is removed while the catcher still
        // exists.
        QDesktopServices::unsetUrlHandler("mailto");
        app.reset();
    }
    bool offer(const std::string &folder, const boost::shared_ptr<AnsweringPlatform> &platform)
    {
        return tomeutils::CrashReportHandler(folder).offerCrashReport("Folimor", "1.1.0.0", "support@zunaro.example",
                                                                      platform);
    }
    std::unique_ptr<tomeqt::QtApplication> app;
    MailCatcher catcher;
    TempDir dir{"crashdump"};
};

}  // namespace

// The platform would say yes, so the missing mail can only come from the question not being asked.
// An empty folder, a missing one and a path that is a plain file all count as no dump.
TEST_F(CrashOffer, NoDumpMeansNoQuestionAndFalse)
{
    auto platform = boost::make_shared<AnsweringPlatform>(true);
    EXPECT_FALSE(offer(dir.path(), platform));
    EXPECT_FALSE(offer(dir.file("missing"), platform));
    ASSERT_TRUE(TempDir::write(dir.file("notAFolder"), "x"));
    EXPECT_FALSE(offer(dir.file("notAFolder"), platform));
    EXPECT_TRUE(platform->questions.empty());
    EXPECT_TRUE(catcher.urls.empty());
}

TEST_F(CrashOffer, ConsentOpensAMailNamingTheFirstDumpAndItsFolder)
{
    // A name that would add fields to a bare mailto link.
    ASSERT_TRUE(TempDir::write(dir.file("a&cc=x@evil.example.dmp"), "dump"));
    ASSERT_TRUE(TempDir::write(dir.file("b.dmp"), "dump"));
    std::vector<std::string> listing;
    // With two dumps either could be listed first, so the expected name comes from the same
    // listing function and not from an assumed order.
    ASSERT_EQ(0, pathutil::listFilesRecursive(listing, dir.path(), {}));
    std::string first;
    ASSERT_EQ(0, pathutil::getFileName(first, listing.front()));

    auto platform = boost::make_shared<AnsweringPlatform>(true);
    EXPECT_TRUE(offer(dir.path(), platform));
    ASSERT_EQ(std::vector<std::string>{tomeutils::CrashReportHandler::kQuestion}, platform->questions);
    ASSERT_EQ(1u, catcher.urls.size());
    const QUrl url = catcher.urls[0];
    EXPECT_EQ("support@zunaro.example", url.path());
    const QUrlQuery query(url);
    // Put into the link unescaped, the ampersand in the file name would end the body field and
    // start a cc field.
    EXPECT_FALSE(query.hasQueryItem("cc"));
    // Fully decoded, so the comparison is with the text the user would see and not with its
    // percent escapes.
    EXPECT_EQ("Folimor-1.1.0.0 - Crash Report", query.queryItemValue("subject", QUrl::FullyDecoded));
    const QString expected = QString("Application : Folimor \n\nPlease attach the file \"%1\" from the \"%2\" directory "
                                     "to the mail and send")
                                 .arg(QString::fromStdString(first), QString::fromStdString(dir.path()));
    EXPECT_EQ(expected, query.queryItemValue("body", QUrl::FullyDecoded));
    // The dump stays where it was.
    EXPECT_TRUE(pathutil::exists(listing.front()));
}

// The only dump lies in a subfolder, so the search must go below the top folder. Answering no
// still gives true, with one question asked and no URL opened.
TEST_F(CrashOffer, RefusalSendsNoMailButCountsTheCrash)
{
    ASSERT_EQ(0, pathutil::createDirectories(dir.file("sub")));
    ASSERT_TRUE(TempDir::write(dir.file("sub/only.dmp"), "dump"));
    auto platform = boost::make_shared<AnsweringPlatform>(false);
    EXPECT_TRUE(offer(dir.path(), platform));
    EXPECT_EQ(1u, platform->questions.size());
    EXPECT_TRUE(catcher.urls.empty());
}
