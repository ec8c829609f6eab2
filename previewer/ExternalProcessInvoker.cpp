/*
 * Runs another program through QProcess and either waits for its end or leaves it running. run()
 * asks preStart(), starts the program and, unless detached, blocks in the message box or event
 * loop made by the constructor; Qt events still arrive there, so output and errors are handled
 * during the wait. A normal or failed end goes through finish(), whose processFinished signal
 * closes the box or quits the loop. Cancelling is a separate way out that emits processCancelled
 * instead.
 */
#include "ExternalProcessInvoker.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>

// Makes neither the box nor the loop, one of which run() needs when it is to wait.
ExternalProcessInvoker::ExternalProcessInvoker() = default;

ExternalProcessInvoker::ExternalProcessInvoker(const QString &aTitle, const QString &aText, bool aShowDialog,
                                               bool aShowDetails, bool aHideCancel)
    : showDetails(aShowDetails), hideCancel(aHideCancel), showDialog(aShowDialog), detached(false)
{
    if (showDialog) {
        dialog = new QMessageBox();
        dialog->setWindowModality(Qt::ApplicationModal);
        dialog->setIcon(QMessageBox::Information);
        dialog->setText(aText);
        dialog->setWindowTitle(aTitle);
        if (hideCancel) {
            dialog->setStandardButtons(QMessageBox::NoButton);
        } else {
            dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
            connect(dialog, &QMessageBox::buttonClicked, this, &ExternalProcessInvoker::cancelProcess);
        }
        // Connected once for the object's whole life, so the end of a run closes the box without a
        // click.
        connect(this, &ExternalProcessInvoker::processFinished, dialog, &QMessageBox::accept);
    } else {
        eventLoop = new QEventLoop();
        connect(this, &ExternalProcessInvoker::processFinished, eventLoop, &QEventLoop::quit);
    }
}

ExternalProcessInvoker::~ExternalProcessInvoker()
{
    delete dialog;
    delete eventLoop;
    // A detached program keeps running; its QProcess must not kill it on deletion.
    if (process) {
        process->disconnect(this);
        if (process->state() == QProcess::NotRunning) delete process;
    }
}

void ExternalProcessInvoker::setArguments(const std::vector<std::string> &aArguments)
{
    arguments.clear();
    // Bytes are read as Latin-1, one character each; other text belongs in the QStringList
    // overload.
    for (const std::string &argument : aArguments) arguments << QString::fromLatin1(argument.c_str());
}

void ExternalProcessInvoker::setArguments(const QStringList &aArguments)
{
    arguments = aArguments;
}

std::string ExternalProcessInvoker::applicationDirectory()
{
    return QCoreApplication::applicationDirPath().toUtf8().toStdString();
}

void ExternalProcessInvoker::appendDetails(const QString &aText)
{
    if (showDialog && showDetails && dialog) dialog->setDetailedText(dialog->detailedText() + aText);
}

bool ExternalProcessInvoker::run()
{
    if (!preStart()) {
        emit processFinished(false);
        return false;
    }
    if (process) {
        // The previous run's process: a finished one is freed, a running one killed first.
        process->disconnect(this);
        // Its signals are cut by now, so this kill is not taken for the end of the new run. A
        // detached program still running from an earlier run is ended here too.
        process->kill();
        process->waitForFinished(1000);
        delete process;
    }
    process = new QProcess();
    exitCode = -1;
    // Must be cleared for each run: finish() does nothing while it is set, and the wait would not
    // end.
    finished = false;
    appendDetails(QStringLiteral("Starting ") + QString::fromStdString(programName()) + QStringLiteral("..."));

    // The two parts are joined without a separator, so the directory has to end with one:
    // "/opt/app" and "tool" would give "/opt/apptool".
    const QString program = QString::fromUtf8(programDirectory().c_str()) + QString::fromLatin1(programName().c_str());
    // Nobody reads a detached program's pipes: it writes to ours and cannot block on them.
    if (detached) process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(program, arguments, QIODevice::ReadWrite);
    if (!process->waitForStarted(-1)) {
        emit processOutputUpdateAvailable(process->errorString());
        emit processFinished(false);
        return false;
    }
    if (detached) return true;

    // Connected only after a successful start, so a failed start is reported once, above, and not
    // again through errorOccurred.
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &ExternalProcessInvoker::onProcessComplete);
    connect(process, &QProcess::errorOccurred, this, &ExternalProcessInvoker::onProcessError);
    connect(process, &QProcess::readyReadStandardError, this, &ExternalProcessInvoker::onProcessErrorUpdates);
    connect(process, &QProcess::readyReadStandardOutput, this, &ExternalProcessInvoker::onProcessOutputUpdates);
    if (showDialog) dialog->exec();
    else eventLoop->exec();
    // True means that the program was started, not that it succeeded: a failing exit code or a
    // cancel during the wait also leads here. The outcome comes through the signals.
    return true;
}

void ExternalProcessInvoker::finish(bool aStatus)
{
    // QProcess can report both an error and an end for one run; only the first report gets
    // through.
    if (finished) return;
    finished = true;
    emit processFinished(aStatus);
}

void ExternalProcessInvoker::onProcessComplete(int aExitCode, QProcess::ExitStatus aExitStatus)
{
    exitCode = aExitCode;
    // Output still buffered when the program ended.
    onProcessOutputUpdates();
    onProcessErrorUpdates();
    if (aExitStatus == QProcess::CrashExit || !isSuccessExitCode(aExitCode)) {
        finish(false);
        return;
    }
    // Runs only after success and before processFinished, so receivers of that signal find its
    // work done.
    postProcess();
    finish(true);
}

void ExternalProcessInvoker::onProcessError(QProcess::ProcessError aError)
{
    // A crash is followed by the finished signal, which reports it.
    if (aError == QProcess::Crashed) return;
    // The signal ends the wait in run(), which would otherwise go on if no finished signal
    // followed.
    finish(false);
}

void ExternalProcessInvoker::forward(const QByteArray &aBytes)
{
    if (aBytes.isEmpty()) return;
    QString text = QString::fromUtf8(aBytes);
    // Carriage returns go first, so that a Windows line end leaves a plain newline to cut. Just
    // one is cut: "a\r\nb\r\n" becomes "a\nb", and a lone newline is sent on as an empty text.
    text.remove(QLatin1Char('\r'));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    appendDetails(text);
    emit processOutputUpdateAvailable(text);
}

void ExternalProcessInvoker::onProcessErrorUpdates()
{
    if (process) forward(process->readAllStandardError());
}

void ExternalProcessInvoker::onProcessOutputUpdates()
{
    if (process) forward(process->readAllStandardOutput());
}

void ExternalProcessInvoker::cancelProcess(QAbstractButton *)
{
    if (process && process->state() != QProcess::NotRunning) {
        // Silenced before the kill, because waitForFinished could otherwise deliver the end to
        // onProcessComplete and report a cancelled run as a failed one.
        process->blockSignals(true);
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
        // Deletion is left to the event loop, so the object is not destroyed in the middle of a
        // signal being handled.
        process->deleteLater();
    } else if (process) {
        process->disconnect(this);
        process->deleteLater();
    }
    // Cleared before onCancel() and the signal, so code called from there finds no process and can
    // start a new run.
    process = nullptr;
    onCancel();
    emit processCancelled();
    // The wait ends too when the cancel did not come from the box's own button.
    if (dialog && dialog->isVisible()) dialog->reject();
    if (eventLoop && eventLoop->isRunning()) eventLoop->quit();
}
