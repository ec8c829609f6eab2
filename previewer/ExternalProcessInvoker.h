// A child program of the previewer: started from an argument list (never through a shell),
// its output forwarded as text, its end reported as success or failure, cancellable. Either
// waits for the program inside a modal message box or a private event loop, or returns as
// soon as it has started (detached use, for servers that keep running).
#ifndef PREVIEWER_EXTERNALPROCESSINVOKER_H
#define PREVIEWER_EXTERNALPROCESSINVOKER_H

#include <string>
#include <vector>

#include <QObject>
#include <QProcess>
#include <QStringList>

class QAbstractButton;
class QEventLoop;
class QMessageBox;

class ExternalProcessInvoker : public QObject {
    Q_OBJECT

public:
    // Detached use: no dialog, no loop.
    ExternalProcessInvoker();
    // Waiting use: a modal box (showDialog) or a private event loop.
    ExternalProcessInvoker(const QString &aTitle, const QString &aText, bool aShowDialog, bool aShowDetails,
                           bool aHideCancel);
    // Leaves a detached program running; a waiting run has ended before.
    ~ExternalProcessInvoker() override;

    void setArguments(const std::vector<std::string> &aArguments);
    void setArguments(const QStringList &aArguments);
    const QStringList &argumentList() const { return arguments; }

    // False when preStart refuses or the program cannot start (one processFinished(false)).
    // Waiting use returns true once the run ended, whatever its outcome; detached use at the
    // start. A new run frees the previous process.
    bool run();

    static std::string applicationDirectory();
    void appendDetails(const QString &aText);

    int lastExitCode() const { return exitCode; }
    QProcess *currentProcess() const { return process; }
    QMessageBox *messageBox() const { return dialog; }

signals:
    void processOutputUpdateAvailable(QString text);
    void processFinished(bool status);
    void processCancelled();

public slots:
    void onProcessComplete(int aExitCode, QProcess::ExitStatus aExitStatus);
    void onProcessError(QProcess::ProcessError aError);
    void onProcessErrorUpdates();
    void onProcessOutputUpdates();
    // Kills a running program; processCancelled, never processFinished. Ends the wait.
    void cancelProcess(QAbstractButton *aButton = nullptr);

protected:
    // Ends in a path separator.
    virtual std::string programDirectory() = 0;
    virtual std::string programName() = 0;
    virtual bool preStart() { return true; }
    // After a successful exit; its answer is not used by the base.
    virtual bool postProcess() { return true; }
    virtual void onCancel() {}
    virtual bool isSuccessExitCode(int aExitCode) { return aExitCode == 0; }

private:
    void finish(bool aStatus);
    void forward(const QByteArray &aBytes);

    QProcess *process = nullptr;
    int exitCode = -1;
    QStringList arguments;
    bool showDetails = false;
    bool hideCancel = true;
    bool showDialog = false;
    QMessageBox *dialog = nullptr;
    QEventLoop *eventLoop = nullptr;
    bool detached = true;
    // processFinished once per run (an error and the finish both report).
    bool finished = false;
};

#endif
