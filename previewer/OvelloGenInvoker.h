// The e-book generator "ovellogen.exe" (in the program's lib folder): compiles a source book
// beside its input, behind a modal box with its output and a Cancel button, then copies the
// result to the caller's target.
#ifndef PREVIEWER_OVELLOGENINVOKER_H
#define PREVIEWER_OVELLOGENINVOKER_H

#include <QString>

#include "ExternalProcessInvoker.h"

class OvelloGenInvoker : public ExternalProcessInvoker {
    Q_OBJECT

public:
    OvelloGenInvoker();

    // Arguments "-locale" "en" ["-<option>"] ["-o" <output name>] <input, native separators>.
    // False when the program cannot start; otherwise true once the box has closed: the
    // outcome is succeeded() (or processFinished).
    bool generate(const QString &aInputPath, const QString &aOutputName, const QString &aTargetPath,
                  const QString &aOption);

    // The last run exited with a success code and its result is at the target (or, without
    // a target, where the program wrote it). False after a cancel, a crash or a failed copy.
    bool succeeded() const { return success; }
    const QString &generatedPath() const { return generated; }
    const QString &targetPath() const { return target; }

    // The program: <application folder>/lib/ovellogen.exe unless its folder is set (an empty
    // text restores the default).
    static QString programPath();
    static void setProgramFolder(const QString &aFolder);

protected:
    std::string programDirectory() override;
    std::string programName() override;
    bool postProcess() override;
    bool isSuccessExitCode(int aExitCode) override { return aExitCode == 0 || aExitCode == 1; }

private:
    QString target;
    QString generated;
    bool copied = false;
    bool success = false;
};

#endif
