// Test helper: takes the place of the desktop's mail handler and keeps the URLs it was asked to open.
#ifndef APPFRAMEWORK_TESTS_MAILCATCHER_H
#define APPFRAMEWORK_TESTS_MAILCATCHER_H

#include <vector>

#include <QObject>
#include <QUrl>

namespace appframework_test {

class MailCatcher : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl &url) { urls.push_back(url); }

public:
    std::vector<QUrl> urls;
};

}  // namespace appframework_test

#endif
