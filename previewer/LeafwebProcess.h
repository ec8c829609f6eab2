// The leafweb reader process: started on a thread of the global pool from lib/touchLibs, its
// loopback port read from the file "port" it writes there and handed to both command clients;
// closed by its worker after its lifetime or when stopped. OvelloPreviewProcessBuilder starts
// one program and logs its output and end.
#ifndef PREVIEWER_LEAFWEBPROCESS_H
#define PREVIEWER_LEAFWEBPROCESS_H

#include <memory>

#include <QObject>
#include <QProcess>
#include <QRunnable>
#include <QString>
#include <QStringList>

extern const QString kLeafwebFolder;   // "touchLibs"
extern const QString kPortFileName;    // "port"

class OvelloPreviewProcessBuilder : public QObject {
    Q_OBJECT

public:
    OvelloPreviewProcessBuilder(const QString &aProgram, const QStringList &aArguments, const QString &aWorkingDirectory);

    // The started (or failed) process, owned by the caller. Output and error output arrive
    // merged, so a program writing to either never blocks on a full pipe.
    QProcess *start();

public slots:
    void printOutputStream();
    void finishStatus();

private:
    QString program;
    QStringList arguments;
    QProcess *process = nullptr;
    QString workingDirectory;
};

struct LeafwebRun;

class LeafwebProcess : public QObject, public QRunnable {
    Q_OBJECT

public:
    explicit LeafwebProcess(std::shared_ptr<LeafwebRun> aRun);
    void run() override;

private:
    std::shared_ptr<LeafwebRun> state;
};

// Starts a reader unless one was started (the old port file removed first), then reads the port
// file and hands the port to HTMLRenderer and HTMLRendererFixedLayout.
void startLeafweb();
// Closes the started reader (waiting for its worker), forgets it and sets the port to -1;
// nothing without one. The command clients keep their ports.
void stopLeafweb();
void restartLeafweb();
// Waits for the port file (until it exists, the reader has ended or the wait limit has
// passed) and reads its first line: a port in 1..65535, else -1.
int readLeafwebPort();
int leafwebPort();
// Whether a reader was started and not stopped (it may have ended by itself).
bool leafwebStarted();
// The process id of the started reader while it runs; 0 otherwise.
qint64 leafwebProcessId();

// Settings: the longest wait for the port file (50 s), the reader's lifetime (30 s), and its
// folder (empty: lib/touchLibs resolved as library files are).
void setLeafwebPortWait(int aMilliseconds);
void setLeafwebLifetime(int aMilliseconds);
void setLeafwebFolder(const QString &aFolder);
QString leafwebFolder();
// The reader program in that folder.
QString leafwebProgram();

#endif
